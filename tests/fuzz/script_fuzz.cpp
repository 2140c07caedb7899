// Scenario scripts: any bytes, run as a script against the whole game on a store in memory, give
// result lines; never a crash, a leak or a long run (a small frame budget bounds every input).

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "engine/script.h"
#include "game/modules.h"

namespace {

// Result lines are not looked at: only what running them does.
class Discard final : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The runner refuses larger files before it reads them.
    if (size > engine::kMaxScriptBytes) return 0;
    static const engine::ScriptCommands commands = engine::script_commands(game::modules());
    engine::ScriptOptions options;
    options.modules = game::modules();
    options.frame_budget = 240;  // four simulated seconds: enough for a mission's timed steps
    Discard discard;
    std::ostream out(&discard);
    (void)engine::run_script("fuzz.sortie", std::string_view(reinterpret_cast<const char*>(data), size), options,
                             commands, out);
    return 0;
}
