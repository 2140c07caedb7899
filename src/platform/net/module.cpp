#include "platform/net/module.h"

#include "platform/net/http.h"

namespace net {

namespace {

// Made with the world rather than on first use, so that `settle` sees the "http" probe from the
// first frame; a client costs no thread until its first POST.
void on_world(engine::World& world) { (void)HttpClient::of(world); }

}  // namespace

const engine::Module& module() {
    static const engine::Module m{
        .name = "net",
        .components = nullptr,
        .script_commands = nullptr,
        .on_world = on_world,
        .keys = nullptr,
    };
    return m;
}

}  // namespace net
