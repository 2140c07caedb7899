// Scene files: any bytes, loaded as a scene the way the game loads one (read, parsed, built with
// every module's components, woken) and run for a few frames, give a scene or one message;
// never a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/session.h"
#include "fuzz/fuzz_dir.h"
#include "game/modules.h"

namespace {

namespace fs = std::filesystem;

// The game's own assets, with a scenes folder of its own whose Fuzz.json each input replaces: the
// templates and scenes a fuzzed file names are the real ones.
const fs::path& assets() {
    static const fs::path dir = [] {
        const fs::path source = SORTIE_SOURCE_ASSETS;
        const fs::path made = fuzz::scratch_dir() / "assets";
        fs::create_directories(made / "scenes");
        for (const auto& entry : fs::directory_iterator(source)) {
            if (entry.path().filename() != "scenes")
                fs::create_directory_symlink(entry.path(), made / entry.path().filename());
        }
        for (const auto& entry : fs::directory_iterator(source / "scenes")) {
            fs::create_symlink(entry.path(), made / "scenes" / entry.path().filename());
        }
        return made;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(assets() / "scenes" / "Fuzz.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::SessionOptions options;
    options.assets = assets();
    engine::Session session(game::modules(), options);
    engine::World& world = session.world();
    if (world.load_scene_now("Fuzz").empty()) {
        session.driver().run(3);
    }
    return 0;
}
