// The progress store: any bytes as the store file open to a store (a damaged file is moved aside
// and a fresh one started) that reads, writes and commits; never a crash or a leak.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "engine/store.h"
#include "fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& dir = fuzz::scratch_dir();
    fuzz::clear(dir);
    const std::string path = (dir / "progress.db").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::Log log(engine::Log::null_sink());
    const auto store = engine::Store::open(path, log);
    if (store == nullptr) return 0;
    const std::int32_t cash = store->get_int("GameCash", 0);
    (void)store->get_string("LevelToPlay", "01");
    (void)store->get_int("LevelCompleteByUser", 0);
    (void)store->get_string("", "");
    store->set_int("GameCash", cash == INT32_MAX ? 0 : cash + 1);
    (void)store->commit();
    return 0;
}
