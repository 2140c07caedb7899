// The switch request against real servers on 127.0.0.1: what it sends, how each reply lands in
// the switches and the log, and what a missing, refusing, silent, slow or untrusted service
// does to the frame loop (nothing) and to the switches (nothing).

#include "game/ads/RemoteConfig.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/background.h"
#include "engine/session.h"
#include "engine/world.h"
#include "game/ads/Const.h"
#include "platform/net/module.h"
#include "support/http_test_server.h"
#include "support/session_rig.h"

namespace {

using game::Const;
using test_support::HttpTestServer;
using test_support::ServerOptions;
using test_support::TestCa;

// Splits the recorded log in two: refusals() counts the lines that begin with this prefix and
// step_lines() drops them, so a case can state its steps and its number of refusals separately.
constexpr std::string_view kRefusal = "RequestServer: ";

/// Every switch, for whole comparisons with a readable difference.
std::string Show(const Const::Switches& s) {
    // The tests compare switches only through this text, so a field of Const::Switches that is not
    // printed here can differ without failing a test. A new switch needs its own entry.
    std::ostringstream o;
    o << std::boolalpha << "adShow=" << s.adShow << " permanent_banner=" << s.permanent_banner
      << " inference_status=" << s.inference_status << " little_native_ad=" << s.little_native_ad
      << " box_status=" << s.box_status << " table_screen=" << s.table_screen
      << " table_screen_rate=" << s.table_screen_rate << " table_screen_rate1=" << s.table_screen_rate1
      << " interstitialRate=" << s.interstitialRate << " notchHeight=" << s.notchHeight
      << " forceToExit=" << s.forceToExit << " excludeForce=" << s.excludeForce << " autoVedio=" << s.autoVedio;
    return o.str();
}

/// The body the service sends: the reply object's text inside one JSON string.
std::string Wrapped(std::string_view reply_object) { return nlohmann::json(std::string(reply_object)).dump(); }

/// Owns the request's sequence, as the bridge does.
class Owner final : public engine::Component {
public:
    static constexpr std::string_view kType = "SwitchRequestOwner";
};

struct Rig : sortie_test::SessionRig {
    using Settings = std::map<std::string, std::string, std::less<>>;
    explicit Rig(Settings settings = Settings{})
        : SessionRig(std::array{engine::engine_module(), net::module()}, options(std::move(settings))),
          owner(world.create("AdsManagerInfo").add<Owner>()) {}

    // Static because the constructor calls it while the session, world and owner members do not
    // exist yet.
    static engine::SessionOptions options(Settings settings) {
        engine::SessionOptions o;
        o.log_sink = nullptr;
        // Needed by every log check here: lines() reads the recorded lines back from the session.
        o.record_log = true;
        o.settings = std::move(settings);
        return o;
    }

    // Has to come before start(), which reads the address at once. Both fields are overwritten, so
    // a call without a CA also clears one that came from the program settings.
    void use(const std::string& base, const std::string& ca = {}) {
        Const::service(world).base = base;
        Const::service(world).ca_file = ca;
    }

    // The first step runs inside this call, so the sequence may already have ended when the handle
    // is returned. The name given here is the one that stop_sequence() takes later.
    engine::SequenceHandle start() { return owner.start_sequence(game::RunSwitchRequest(owner), "RequestServer"); }

    /// Runs frames until the sequence ends; the frames it took. Real time only guards against a
    /// hang; nothing here measures speed.
    int run_to_end(engine::SequenceHandle h) {
        int frames = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (owner.is_running(h)) {
            if (std::chrono::steady_clock::now() > give_up) {
                ADD_FAILURE() << "the switch request did not end";
                break;
            }
            driver.frame();
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return frames;
    }

    /// Starts the request and runs it to its end.
    void request() { (void)run_to_end(start()); }

    [[nodiscard]] std::vector<std::string> lines() { return session.log().lines(); }
    [[nodiscard]] int refusals() {
        int n = 0;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test;
        // the same text further inside a line does not count.
        for (const std::string& l : lines()) n += l.rfind(kRefusal, 0) == 0 ? 1 : 0;
        return n;
    }
    /// The lines that the request's own steps write, without the refusals.
    [[nodiscard]] std::vector<std::string> step_lines() {
        std::vector<std::string> out;
        for (const std::string& l : lines()) {
            if (l.rfind(kRefusal, 0) != 0) out.push_back(l);
        }
        return out;
    }
    // A reference to the world's live switches, so a test can also set them through it before the
    // request starts.
    [[nodiscard]] Const::Switches& switches() { return Const::switches(world); }

    Owner& owner;
};

// ---- what a reply does ----

struct ReplyCase {
    // Also becomes the test's name with each character other than a letter or digit turned into
    // '_', so two names must still differ after that; gtest rejects duplicates.
    const char* name;
    std::string body;                          ///< as the service sends it
    Const::Switches before;                    ///< the switches when the request starts
    Const::Switches after;                     ///< and when it has ended
    std::vector<std::string> steps;            ///< the log after the body line, refusals left out
    int refusals = 0;                          ///< lines that say why a reply was refused
    std::optional<std::string> logged_body{};  ///< how the body line shows it, when not as sent
};

// Changes a default set of switches, not the case's own starting set. A case that starts from
// other values must therefore repeat those it expects to survive. Being a plain function pointer,
// the parameter takes only lambdas without captures.
Const::Switches With(void (*change)(Const::Switches&)) {
    Const::Switches s;
    change(s);
    return s;
}

std::vector<ReplyCase> ReplyCases() {
    const Const::Switches start;
    // Switches that some cases set beforehand, to show that a reply leaves them alone.
    const Const::Switches preset = With([](Const::Switches& s) {
        s.table_screen = true;
        s.table_screen_rate1 = 7;
        s.table_screen_rate = 3;
    });
    return {
        {"status 0 changes nothing, adShow included",
         Wrapped(R"({"status":"0","data":{"1002":{"status":"1"},"1011":{"status":"1"}}})"),
         start,
         start,
         {}},
        {"status 1 without data sets adShow only",
         Wrapped(R"({"status":"1"})"),
         start,
         With([](Const::Switches& s) { s.adShow = true; }),
         {}},
        {"entry 1006 off with rate 50",
         Wrapped(R"({"status":"1","data":{"1006":{"status":"0","rate":"50"}}})"),
         preset,
         With([](Const::Switches& s) {
             s.table_screen_rate = 3;
             s.adShow = true;
             s.table_screen = false;
             s.table_screen_rate1 = 50;
         }),
         {"statusStr2222222 ============0", "table_screen_rate1 ============50"}},
        {"entry 1006 on",
         Wrapped(R"({"status":"1","data":{"1006":{"status":"1","rate":"99"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.table_screen = true;
             s.table_screen_rate1 = 99;
         }),
         {"statusStr2222222 ============1", "statusStr222222222 ============1", "table_screen_rate1 ============99"}},
        {"entry 1014 on with rate 20 leaves table_screen and its rate",
         Wrapped(R"({"status":"1","data":{"1014":{"status":"1","rate":"20"}}})"),
         preset,
         With([](Const::Switches& s) {
             s.table_screen = true;
             s.table_screen_rate1 = 7;
             s.adShow = true;
             s.table_screen_rate = 20;
             s.autoVedio = true;
         }),
         {"statusStr ========1", "table_screen_rate ============20"}},
        {"the number 1 in place of \"1\" ends before any switch",
         Wrapped(R"({"status":1,"data":{"1002":{"status":"1"}}})"),
         start,
         start,
         {},
         1},
        {"the reply object without its outer string is refused",
         R"({"status":"1","data":{"1002":{"status":"1"}}})",
         start,
         start,
         {},
         1},
        {"a string that holds no object is refused", Wrapped("[1]"), start, start, {}, 1},
        {"a body that is not JSON is refused", "<html>busy</html>", start, start, {}, 1},
        {"no status is refused", Wrapped(R"({"data":{"1002":{"status":"1"}}})"), start, start, {}, 1},
        {"an unknown switch code is ignored",
         Wrapped(R"({"status":"1","data":{"9999":{"status":"1","rate":"5"},"1002":{"status":"1"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.permanent_banner = true;
         }),
         {}},
        {"entry 1011 after the bridge started sets forceToExit and nothing else",
         Wrapped(R"({"status":"1","data":{"1011":{"status":"1"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.forceToExit = true;
         }),
         {}},
        {"entries apply in their fixed order whatever the reply's order",
         Wrapped(R"({"status":"1","data":{"1006":{"status":"1","rate":"4"},"1014":{"status":"0","rate":"9"},)"
                 R"("1011":{"status":"0"},"1002":{"status":"1"}}})"),
         With([](Const::Switches& s) {
             s.forceToExit = true;
             s.autoVedio = true;
         }),
         With([](Const::Switches& s) {
             s.adShow = true;
             s.permanent_banner = true;
             s.forceToExit = false;
             s.table_screen_rate = 9;
             s.autoVedio = false;
             s.table_screen = true;
             s.table_screen_rate1 = 4;
         }),
         {"statusStr ========0", "table_screen_rate ============9", "statusStr2222222 ============1",
          "statusStr222222222 ============1", "table_screen_rate1 ============4"}},
        {"a bad status in 1014 keeps its new rate and stops before 1006",
         Wrapped(R"({"status":"1","data":{"1014":{"status":"on","rate":"20"},"1006":{"status":"1","rate":"5"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.table_screen_rate = 20;
         }),
         {"statusStr ========on", "table_screen_rate ============20"},
         1},
        {"a missing rate in 1006 keeps its new table_screen",
         Wrapped(R"({"status":"1","data":{"1002":{"status":"1"},"1006":{"status":"1"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.permanent_banner = true;
             s.table_screen = true;
         }),
         {"statusStr2222222 ============1", "statusStr222222222 ============1"},
         1},
        {"a bad 1011 stops before 1014",
         Wrapped(
             R"({"status":"1","data":{"1002":{"status":"1"},"1011":{"status":1},"1014":{"status":"1","rate":"2"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.permanent_banner = true;
         }),
         {},
         1},
        {"an entry that is not an object stops the run there",
         Wrapped(R"({"status":"1","data":{"1002":"1","1011":{"status":"1"}}})"),
         start,
         With([](Const::Switches& s) { s.adShow = true; }),
         {},
         1},
        {"data that is not an object leaves adShow set",
         Wrapped(R"({"status":"1","data":"1002"})"),
         start,
         With([](Const::Switches& s) { s.adShow = true; }),
         {},
         1},
        {"a rate beyond 32 bits is malformed",
         Wrapped(R"({"status":"1","data":{"1006":{"status":"0","rate":"2147483648"}}})"),
         preset,
         With([](Const::Switches& s) {
             s.table_screen_rate = 3;
             s.table_screen_rate1 = 7;
             s.adShow = true;
         }),
         {"statusStr2222222 ============0"},
         1},
        {"signed rates are read",
         Wrapped(R"({"status":"+1","data":{"1006":{"status":"0","rate":"-1"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.table_screen_rate1 = -1;
         }),
         {"statusStr2222222 ============0", "table_screen_rate1 ============-1"}},
        {"line breaks after the reply are blanks, and the body line shows them escaped",
         Wrapped(R"({"status":"1"})") + "\r\n",
         start,
         With([](Const::Switches& s) { s.adShow = true; }),
         {},
         0,
         Wrapped(R"({"status":"1"})") + "\\x0d\\x0a"},
        {"a line break in the reply cannot forge a log line",
         Wrapped(R"({"status":"1","data":{"1014":{"status":"x\ntable_screen_rate ============99","rate":"1"}}})"),
         start,
         With([](Const::Switches& s) {
             s.adShow = true;
             s.table_screen_rate = 1;
         }),
         {"statusStr ========x\\x0atable_screen_rate ============99", "table_screen_rate ============1"},
         1},
    };
}

class SwitchReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SwitchReply, LandsInTheSwitchesAndTheLog) {
    const ReplyCase& c = GetParam();
    // Declared before the rig and so destroyed after it: the server is still there while the world
    // and its client go away.
    HttpTestServer server(ServerOptions{.body = c.body});
    Rig rig;
    rig.use(server.base());
    // Set after the rig exists and before the request, because the request writes into these same
    // switches.
    rig.switches() = c.before;
    rig.request();

    EXPECT_EQ(Show(rig.switches()), Show(c.after));
    const std::vector<std::string> lines = rig.step_lines();
    // Guards front() and begin() + 1 below, which need at least one line.
    ASSERT_FALSE(lines.empty());
    // The body line comes first even when the reply is refused, and shows the body as sent unless
    // the case gives another form.
    EXPECT_EQ(lines.front(), "===================" + c.logged_body.value_or(c.body));
    // Compares the whole rest of the log, so an extra, missing or reordered line fails as well.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.steps);
    EXPECT_EQ(rig.refusals(), c.refusals);
}

INSTANTIATE_TEST_SUITE_P(Replies, SwitchReply, ::testing::ValuesIn(ReplyCases()),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             // gtest allows only letters, digits and underscores here. "status 0
                             // changes nothing, adShow included" becomes
                             // "status_0_changes_nothing__adShow_included", where the comma and
                             // the space after it give two underscores.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // value, which a plain char can hold.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
                             }
                             return name;
                         });

// ---- what it sends ----

TEST(SwitchRequest, PostsTheThreeFieldsInOrderToTheEndpointWhicheverFormTheServiceIsGivenIn) {
    // The base, the base with a slash (not doubled), the whole endpoint (used as it is).
    for (const char* tail : {"", "/", "/s/SwitchingState.aspx"}) {
        SCOPED_TRACE(tail);
        HttpTestServer server(ServerOptions{.body = Wrapped(R"({"status":"0"})")});
        Rig rig;
        rig.use(server.base() + tail);
        rig.request();

        const std::vector<std::string> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const nlohmann::json r = nlohmann::json::parse(requests[0]);
        EXPECT_EQ(r["path"], "/s/SwitchingState.aspx");
        EXPECT_EQ(r["content_type"], "application/x-www-form-urlencoded");
        EXPECT_EQ(r["body"], "gameid=1117&platid=104&versionnumber=1100");
    }
}

TEST(SwitchRequest, TakesTheServiceFromTheProgramSettings) {
    HttpTestServer server(ServerOptions{.body = Wrapped(R"({"status":"1"})")});
    // The address goes in through the session's settings alone; a call of use() would overwrite
    // it.
    Rig rig(Rig::Settings{{std::string(game::kConfigUrlSetting), server.base()}});
    rig.request();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(rig.switches().adShow);
}

TEST(SwitchRequest, WithNoServiceSetLogsOnceAndEndsAtOnce) {
    Rig rig;
    const engine::SequenceHandle h = rig.start();
    // No frame has run yet: the request ended inside start().
    EXPECT_FALSE(rig.owner.is_running(h));
    EXPECT_EQ(rig.lines(),
              (std::vector<std::string>{"RequestServer: no configuration service is set (--config-url URL or "
                                        "SORTIE_CONFIG_URL); the switches are unchanged"}));
    EXPECT_EQ(Show(rig.switches()), Show(Const::Switches{}));
    EXPECT_FALSE(engine::BackgroundWork::of(rig.world).pending());
}

// ---- a service that fails ----

struct FailureCase {
    const char* name;
    std::string base;  ///< "" for the server's own
    ServerOptions server;
    std::string in_error;  ///< a part of the logged error
};

// Each case ends with one logged line and default switches, whether the connection failed, the
// server answered with an error or the address itself was refused.
TEST(SwitchRequest, AFailedRequestLogsItsErrorAndChangesNothing) {
    // Lives through the whole loop, since the first case uses its address.
    test_support::RefusingPort refusing;
    const std::vector<FailureCase> cases{
        {"refused connection", refusing.base(), {}, "127.0.0.1"},
        {"HTTP failure", "", ServerOptions{.body = Wrapped(R"({"status":"1"})"), .status = 500}, "HTTP status 500"},
        {"plain http off this machine", "http://example.invalid", {}, "refused"},
        {"a scheme other than http", "ftp://127.0.0.1", {}, "refused"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled only for a case without an address of its own. It is declared outside the branch
        // and before the rig so that it lasts until the rig is gone.
        std::optional<HttpTestServer> server;
        if (c.base.empty()) server.emplace(c.server);
        Rig rig;
        rig.use(c.base.empty() ? server->base() : c.base);
        rig.request();
        // The 500 reply carries a body that would set adShow, so this also shows that the HTTP
        // status decides before the body is looked at.
        EXPECT_EQ(Show(rig.switches()), Show(Const::Switches{}));
        // One line in all means that no body line was written either; the check also guards the
        // index below.
        ASSERT_EQ(rig.lines().size(), 1u);
        EXPECT_NE(rig.lines()[0].find(c.in_error), std::string::npos) << rig.lines()[0];
        EXPECT_FALSE(engine::BackgroundWork::of(rig.world).pending());
    }
}

TEST(SwitchRequest, AServiceThatNeverAnswersNeverHoldsAFrame) {
    HttpTestServer server(ServerOptions{.silent = true});
    Rig rig;
    rig.use(server.base());
    const engine::SequenceHandle h = rig.start();
    const std::uint64_t first = rig.world.time().frame;
    for (int i = 0; i < 200; ++i) {
        rig.driver.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rig.world.time().frame, first + 200);
    EXPECT_TRUE(rig.owner.is_running(h));
    EXPECT_EQ(engine::BackgroundWork::of(rig.world).pending_names(), std::vector<std::string>{"http"});
    EXPECT_EQ(Show(rig.switches()), Show(Const::Switches{}));

    // Stopping the sequence gives the request up: nothing is pending any more.
    rig.owner.stop_sequence("RequestServer");
    EXPECT_FALSE(engine::BackgroundWork::of(rig.world).pending());
    EXPECT_EQ(rig.lines().size(), 0u);
}

TEST(SwitchRequest, AWorldThatEndsWithTheRequestInFlightDoesNotWaitForIt) {
    HttpTestServer server(ServerOptions{.silent = true, .lifetime = 3600});
    {
        Rig rig;
        rig.use(server.base());
        (void)rig.start();
        for (int i = 0; i < 30; ++i) rig.driver.frame();
        // Wait for the server to have the request, so that the transfer is surely under way.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.requests().empty() && std::chrono::steady_clock::now() < give_up) {
            rig.driver.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(server.requests().size(), 1u);
    }  // the world goes: the sequence, then the client, which cancels and joins its worker
    SUCCEED();
}

TEST(SwitchRequest, ASlowReplyIsAppliedWhenItComesWhileFramesRun) {
    HttpTestServer server(ServerOptions{.body = Wrapped(R"({"status":"1"})"), .delay = 0.5});
    Rig rig;
    rig.use(server.base());
    const int frames = rig.run_to_end(rig.start());
    // A reply held back for half a second has to arrive across several frames; a count of 0 or 1
    // would mean that the start or a single tick had waited for it.
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(rig.switches().adShow);
}

// ---- TLS ----

TEST(SwitchRequest, TlsIsTrustedOnlyThroughTheGivenCaAndForTheRightHost) {
    const TestCa& ca = TestCa::get();
    const std::string body = Wrapped(R"({"status":"1","data":{"1002":{"status":"1"}}})");
    // cert and key go to the server and ca to the client, so each case can pair a server with a CA
    // that does or does not vouch for it.
    struct Case {
        const char* name;
        std::string cert, key, ca;
        bool applied;
    };
    const std::vector<Case> cases{
        {"the test CA given", ca.server_cert, ca.server_key, ca.ca, true},
        {"no CA given: the system's do not know it", ca.server_cert, ca.server_key, "", false},
        {"a certificate for another host", ca.other_cert, ca.other_key, ca.ca, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server(ServerOptions{.body = body, .cert = c.cert, .key = c.key});
        Rig rig;
        // An empty CA here is the same as giving none.
        rig.use(server.base(), c.ca);
        rig.request();
        // The body sets both switches, so a connection that is turned down must leave both off.
        EXPECT_EQ(rig.switches().adShow, c.applied);
        EXPECT_EQ(rig.switches().permanent_banner, c.applied);
        if (!c.applied) {
            // Only the certificate error is logged. A body line would mean that the reply had been
            // read in spite of it.
            ASSERT_EQ(rig.lines().size(), 1u);
            EXPECT_NE(rig.lines()[0].find("certificate"), std::string::npos) << rig.lines()[0];
        }
    }
}

TEST(SwitchRequest, TheCaFileComesFromTheProgramSettingsToo) {
    const TestCa& ca = TestCa::get();
    HttpTestServer server(
        ServerOptions{.body = Wrapped(R"({"status":"1"})"), .cert = ca.server_cert, .key = ca.server_key});
    // Nothing calls use() here, as it would clear the CA again. The case above without a CA fails
    // against this same certificate, so adShow can turn on only if both settings were read.
    Rig rig(Rig::Settings{{std::string(game::kConfigUrlSetting), server.base()},
                          {std::string(game::kConfigCaSetting), ca.ca}});
    rig.request();
    EXPECT_TRUE(rig.switches().adShow);
}

}  // namespace
