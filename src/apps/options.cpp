#include "apps/options.h"

#include <charconv>

namespace app {

Options parse_options(const std::vector<std::string>& words) {
    Options o;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= words.size()) {
                o.error = w + " needs a value";
                return;
            }
            into = words[++i];
        };
        if (w == "--help" || w == "-h") {
            o.help = true;
        } else if (w == "--check") {
            o.check = true;
        } else if (w == "--store") {
            value(o.store);
        } else if (w == "--log") {
            value(o.log);
        } else if (w == "--assets") {
            value(o.assets);
        } else if (w == "--seed") {
            std::optional<std::string> text;
            value(text);
            if (text) {
                std::uint64_t n = 0;
                const auto* end = text->data() + text->size();
                const auto [p, ec] = std::from_chars(text->data(), end, n);
                if (ec != std::errc() || p != end) {
                    o.error = "--seed takes a whole number, not \"" + *text + "\"";
                } else {
                    o.seed = n;
                }
            }
        } else if (w.size() > 2 && w.compare(0, 2, "--") == 0 && o.command != "script") {
            o.error = "unknown option " + w;
        } else if (o.command.empty()) {
            o.command = w;
        } else {
            o.args.push_back(w);
        }
        if (!o.error.empty()) break;
    }
    return o;
}

std::string usage() {
    return "usage: sortie [options] COMMAND [args]\n"
           "commands:\n"
           "  play              the game in a window\n"
           "  demo [--level NN] the whole game headless: the start-up, then a bot plays level NN\n"
           "                    (default 01); exits 0 when the bot wins\n"
           "  script FILE...    run scenario scripts headless\n"
           "  shot SCENE OUT    render a scene to a PNG picture\n"
           "options (before or after the command):\n"
           "  --store PATH      the progress store (\":memory:\" keeps nothing); scripts use a\n"
           "                    fresh store in memory for each file unless it is given\n"
           "  --seed N          seed of the random generator\n"
           "  --log PATH        write the log to a file instead of standard error\n"
           "  --assets DIR      the assets folder\n"
           "  --help            this text\n"
           "  play --check      exit 0 only when the window build is available\n";
}

}  // namespace app
