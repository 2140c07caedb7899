// The scenario-script commands that steer the advert mediation stand-in and check what it was
// asked for. Every file's world starts with the package as configured for this system (a consent
// counts as recorded) and with the default advert policies (videos ready and watched to the end,
// interstitials shown, each advert ending on the next frame, the debug switch off), whatever the
// settings in the environment say, so that a script means the same on every machine.

#include <span>
#include <string>

#include "engine/script.h"
#include "platform/mediation/package.h"

namespace mediation {

namespace {

using namespace engine::script_api;

CommandResult bad_word(std::string_view expected, const engine::Word& word) {
    return CommandResult::fail("expected " + std::string(expected) + ", not " +
                               (word.quoted ? quote(word.text) : word.text));
}

// A command that sets one advert policy from one word, read as its setting reads it.
template <class Parse, class Apply>
engine::ScriptCommands::Command policy_command(std::string name, std::string usage, std::string expected, Parse parse,
                                               Apply apply) {
    return {std::move(name), usage, Kind::action, [parse, apply, expected](ScriptRun& run, Args a, const ScriptLine&) {
                const auto value = parse(a[0].text);
                if (!value) return bad_word(expected, a[0]);
                apply(Package::get(run.world()).ad_policies(), *value);
                return CommandResult::pass();
            }};
}

}  // namespace

void add_script_commands(engine::ScriptCommands& c) {
    c.add_setup([](ScriptRun& run) {
        Package& package = Package::get(run.world());
        package.set_consent_policy(ConsentPolicy::configured_yes);
        package.ad_policies() = AdPolicies{};
        package.record_requests(true);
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

    c.add(policy_command("ads rewarded", "ready|none", "ready or none", parse_rewarded_setting,
                         [](AdPolicies& p, RewardedPolicy v) { p.rewarded = v; }));
    c.add(policy_command("ads video", "completed|skipped", "completed or skipped", parse_video_setting,
                         [](AdPolicies& p, VideoPolicy v) { p.video = v; }));
    c.add(policy_command("ads interstitial", "shown|none", "shown or none", parse_interstitial_setting,
                         [](AdPolicies& p, InterstitialPolicy v) { p.interstitial = v; }));
    c.add(policy_command("ads delay", "FRAMES|SECONDSs",
                         "a number of frames (1 to 1000000) or of seconds (0s to 3600s)", parse_delay_setting,
                         [](AdPolicies& p, AdDelay v) { p.delay = v; }));
    c.add(policy_command("ads debug", "on|off", "on or off", parse_debug_setting,
                         [](AdPolicies& p, bool v) { p.debug = v; }));

    // The next request the package received since the last one a check took.
    c.add({"expect-ads", "WORDS...", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::string wanted;
               for (const engine::Word& w : a) wanted += (wanted.empty() ? "" : " ") + w.text;
               const std::optional<AdRequest> next = Package::get(run.world()).take_request();
               if (!next) return CommandResult::fail("expected " + quote(wanted) + ", found no request");
               if (words(*next) != wanted) {
                   return CommandResult::fail("expected " + quote(wanted) + ", found " + quote(words(*next)));
               }
               return CommandResult::pass();
           }});
    c.add({"expect-ads-none", "", Kind::check, [](ScriptRun& run, Args, const ScriptLine&) {
               const std::optional<AdRequest> next = Package::get(run.world()).take_request();
               if (next) return CommandResult::fail("expected no request, found " + quote(words(*next)));
               return CommandResult::pass();
           }});
}

}  // namespace mediation
