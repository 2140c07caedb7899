// The HTTP client: the form it sends, the addresses it refuses, the bounds of a transfer, and
// how a POST in flight is given up, against servers on 127.0.0.1.

#include "platform/net/http.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/background.h"
#include "engine/session.h"
#include "engine/world.h"
#include "platform/net/module.h"
#include "support/http_test_server.h"

namespace {

using namespace std::chrono_literals;
using test_support::HttpTestServer;
using test_support::ServerOptions;

/// Polls until the POST is done; real time only guards against a hang.
bool WaitDone(net::Post& post) {
    // A steady clock, so a change of the system time cannot shorten or stretch the limit. On false
    // the callers' ASSERT_TRUE stops the test before the response is read.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!post.done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(EncodeForm, WritesFieldsInOrderAndEscapesWhatIsNotUnreserved) {
    struct Case {
        net::Form form;
        std::string encoded;
    };
    // Order is kept, so b stays ahead of a. A space becomes '+', other bytes become '%' and two
    // capital hex digits, and names are escaped like values. Escaping works byte by byte: the
    // two-byte character gives %C3%A9. No fields at all give "", but one empty field still gives
    // "=".
    const std::vector<Case> cases{
        {{}, ""},
        {{{"gameid", "1117"}, {"platid", "104"}, {"versionnumber", "1100"}},
         "gameid=1117&platid=104&versionnumber=1100"},
        {{{"b", "2"}, {"a", "1"}}, "b=2&a=1"},
        {{{"a b", "x&y=z"}}, "a+b=x%26y%3Dz"},
        {{{"k", "-._~+%/"}}, "k=-._~%2B%25%2F"},
        {{{"k", "\xC3\xA9\n"}}, "k=%C3%A9%0A"},
        {{{"", ""}}, "="},
    };
    for (const Case& c : cases) EXPECT_EQ(net::encode_form(c.form), c.encoded);
}

TEST(RefuseUrl, AllowsHttpsAnywhereAndPlainHttpOnlyOnThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // The host is judged as a whole, not by how it begins, so 127.0.0.1.example.com is refused
    // although it starts like a loopback address. All of 127.x.x.x counts as this machine, as do
    // localhost and [::1]. Letter case in the scheme or host makes no difference, and an address
    // without a scheme is refused.
    const std::vector<Case> cases{
        {"https://config.example.com/s/SwitchingState.aspx", true},
        {"HTTPS://config.example.com", true},
        {"http://127.0.0.1:8080/s/SwitchingState.aspx", true},
        {"http://127.255.0.9/", true},
        {"http://localhost:1/", true},
        {"http://LocalHost/", true},
        {"http://[::1]:8080/", true},
        {"http://config.example.com/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1:8080", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The answer is the reason for refusing, so an empty string means allowed.
        const std::string why = net::refuse_url(c.url);
        EXPECT_EQ(why.empty(), c.allowed) << c.url << ": " << why;
    }
}

TEST(HttpClient, PostsTheFormAndHandsTheBodyBack) {
    HttpTestServer server(ServerOptions{.body = "the reply"});
    net::HttpClient client;
    net::Post post = client.post_form(server.base() + "/path", {{"a", "1"}, {"b", "x y"}});
    // The call returns while the POST still counts as pending; that ends once done() has answered
    // true.
    EXPECT_TRUE(client.pending());
    ASSERT_TRUE(WaitDone(post));
    EXPECT_FALSE(client.pending());
    EXPECT_EQ(post.response().error, "");
    EXPECT_EQ(post.response().status, 200);
    EXPECT_EQ(post.response().body, "the reply");

    const std::vector<std::string> requests = server.requests();
    // Exactly one, so a form that was sent twice would be noticed.
    ASSERT_EQ(requests.size(), 1u);
    // The server keeps each request as a JSON text, from which path, content type and the still
    // encoded body are read.
    const nlohmann::json r = nlohmann::json::parse(requests[0]);
    EXPECT_EQ(r["path"], "/path");
    EXPECT_EQ(r["content_type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(r["body"], "a=1&b=x+y");
}

TEST(HttpClient, ARefusedAddressIsDoneAtOnceWithoutAWord) {
    net::HttpClient client;
    net::Post post = client.post_form("http://config.example.com/", {{"a", "1"}});
    // Checked without WaitDone: the refusal has to be there when post_form returns, and the caller
    // finds it in the response like any other error.
    EXPECT_TRUE(post.done());
    EXPECT_FALSE(client.pending());
    EXPECT_NE(post.response().error.find("refused"), std::string::npos) << post.response().error;
}

TEST(HttpClient, ATransferEndsWithAnErrorAtItsBounds) {
    test_support::RefusingPort refusing;
    struct Case {
        // Each case either succeeds with the full body or fails with a telling part of the message
        // and no body.
        const char* name;
        ServerOptions server;
        net::PostOptions options;
        std::string in_error;  ///< "" for success
        std::string url{};     ///< "" for the server's own
    };
    net::PostOptions small;
    // The limit is inclusive: 100 bytes pass and 101 fail. Cases with default options fall under a
    // limit of 1048576 bytes, which the body of 2 << 20 = 2097152 exceeds.
    small.max_response_bytes = 100;
    net::PostOptions quick;
    quick.total_timeout = 300ms;
    // The last entry looks for "onnect" so that the message may begin with either a capital or a
    // small c.
    const std::vector<Case> cases{
        {"a body at the limit", ServerOptions{.body = std::string(100, 'x')}, small, ""},
        {"a body past the limit", ServerOptions{.body = std::string(101, 'x')}, small, "larger than 100 bytes"},
        {"two MiB past the default limit", ServerOptions{.body = std::string(2 << 20, 'x')}, {}, "larger than 1048576"},
        {"an HTTP failure", ServerOptions{.body = "gone", .status = 404}, {}, "HTTP status 404"},
        {"a server that never answers", ServerOptions{.silent = true}, quick, "timed out"},
        {"a refused connection", {}, {}, "onnect", refusing.base()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left empty when the case brings its own address, as the refused connection needs a port
        // where nothing answers.
        std::optional<HttpTestServer> server;
        if (c.url.empty()) server.emplace(c.server);
        net::HttpClient client;
        net::Post post = client.post_form(c.url.empty() ? server->base() : c.url, {{"a", "1"}}, c.options);
        ASSERT_TRUE(WaitDone(post));
        const net::Response& r = post.response();
        if (c.in_error.empty()) {
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(r.body, c.server.body);
        } else {
            EXPECT_NE(r.error.find(c.in_error), std::string::npos) << r.error;
            // A failed transfer hands over no body, neither the part received before the limit was
            // passed nor the text that came with the 404.
            EXPECT_EQ(r.body, "");
        }
    }
}

TEST(HttpClient, RunsSeveralPostsAtOnce) {
    // The delay holds the replies back, so that the five POSTs overlap instead of finishing one by
    // one.
    HttpTestServer server(ServerOptions{.body = "ok", .delay = 0.2});
    net::HttpClient client;
    std::vector<net::Post> posts;
    for (int i = 0; i < 5; ++i) posts.push_back(client.post_form(server.base(), {{"n", std::to_string(i)}}));
    // Waiting in sending order is enough even if replies arrive in another, since each POST keeps
    // its own response.
    for (net::Post& p : posts) {
        ASSERT_TRUE(WaitDone(p));
        EXPECT_EQ(p.response().body, "ok");
    }
    EXPECT_EQ(server.requests().size(), 5u);
    EXPECT_FALSE(client.pending());
}

TEST(HttpClient, AGivenUpPostIsNoLongerPendingAndNeverDone) {
    HttpTestServer server(ServerOptions{.silent = true, .lifetime = 3600});
    net::PostOptions patient;
    // With a silent server and an hour's timeout, nothing but giving up can end these transfers
    // while the test runs.
    patient.total_timeout = std::chrono::hours(1);
    net::HttpClient client;

    net::Post cancelled = client.post_form(server.base(), {{"a", "1"}}, patient);
    cancelled.cancel();
    // done() stays false after a cancel, so a loop that waits for done() alone would not end for a
    // POST that was given up.
    EXPECT_FALSE(cancelled.done());
    EXPECT_FALSE(client.pending());

    // Moving another POST over one in flight gives the first up too.
    net::Post replaced = client.post_form(server.base(), {{"a", "2"}}, patient);
    // The new address is refused at once and leaves nothing pending itself, so the check on
    // pending() below speaks for the POST that was replaced.
    replaced = client.post_form("http://config.example.com/", {});
    EXPECT_TRUE(replaced.done());
    EXPECT_FALSE(client.pending());

    { net::Post dropped = client.post_form(server.base(), {{"a", "3"}}, patient); }
    // Letting a Post go out of scope is the third way to give it up, besides cancelling and moving
    // over it; a caller that wants the reply has to keep the object.
    EXPECT_FALSE(client.pending());
}

TEST(HttpClient, GoesWithoutWaitingForATransferThatNeverEnds) {
    HttpTestServer server(ServerOptions{.silent = true, .lifetime = 3600});
    net::PostOptions patient;
    patient.total_timeout = std::chrono::hours(1);
    // On the heap so that the client can be destroyed while the Post is still in scope.
    auto client = std::make_unique<net::HttpClient>();
    net::Post post = client->post_form(server.base(), {{"a", "1"}}, patient);
    // Waits until the request has reached the server, so that the client is destroyed with a
    // transfer really under way and not one that has yet to start.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (server.requests().empty() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server.requests().size(), 1u);

    client.reset();  // cancels and joins; a transfer that held it would hold this test for an hour
    // The Post outlives its client here, so its methods must not depend on the client still being
    // there.
    EXPECT_FALSE(post.done());
    post.cancel();  // harmless once the client has gone
}

TEST(HttpClient, EachWorldHasOneClientWithOneHttpProbe) {
    const std::array modules{engine::engine_module(), net::module()};
    engine::SessionOptions o;
    o.log_sink = nullptr;
    engine::Session session(modules, o);
    engine::World& world = session.world();
    // The first call for this world; the next line asks again and has to get the same object, not
    // a second client.
    net::HttpClient& client = net::HttpClient::of(world);
    EXPECT_EQ(&net::HttpClient::of(world), &client);

    HttpTestServer server(ServerOptions{.body = "ok"});
    net::Post post = client.post_form(server.base(), {});
    // Read before the POST has been waited for. The list must hold "http" exactly once, although
    // the client has been asked for twice.
    EXPECT_EQ(engine::BackgroundWork::of(world).pending_names(), std::vector<std::string>{"http"});
    ASSERT_TRUE(WaitDone(post));
    // The probe follows the client: once the POST is done, the world's background work is no
    // longer pending either.
    EXPECT_FALSE(engine::BackgroundWork::of(world).pending());
}

}  // namespace
