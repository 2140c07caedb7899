// The scenario-script commands that steer the advert mediation stand-in. Every file's world starts
// with the package as configured for this system (a consent counts as recorded), whatever
// SORTIE_CONSENT says, so that a script means the same on every machine.

#include <span>

#include "engine/script.h"
#include "platform/mediation/package.h"

namespace mediation {

namespace {

using engine::CommandResult;
using engine::ScriptRun;
using engine::ScriptLine;
using engine::quote;
using Kind = engine::ScriptCommands::Kind;
using Args = std::span<const engine::Word>;

}  // namespace

void add_script_commands(engine::ScriptCommands& c) {
    c.add_setup([](ScriptRun& run) {
        Package::get(run.world()).set_consent_policy(ConsentPolicy::configured_yes);
    });
    // recorded: the package answers that a consent is recorded, as configured for this system.
    // none: it answers from the store, so with no "UserConsent" stored the start-up asks.
    c.add({"consent", "recorded|none", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const auto policy = parse_consent_setting(a[0].text);
               if (!policy) {
                   return CommandResult::fail("expected recorded or none, not " +
                                              (a[0].quoted ? quote(a[0].text) : a[0].text));
               }
               Package::get(run.world()).set_consent_policy(*policy);
               return CommandResult::pass();
           }});
}

}  // namespace mediation
