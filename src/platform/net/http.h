#pragma once
// The HTTP client: a form POST that completes across frames.
//
// One worker thread per client runs every transfer (libcurl); the main thread only posts,
// polls and cancels, and never waits on the network. TLS is always verified, peer and host
// name; plain HTTP is refused except to a loopback address, which is what tests use.
//
//   net::Post post = net::HttpClient::of(world).post_form(url, {{"a", "1"}});
//   while (!post.done()) co_await engine::next_frame();
//   if (!post.response().error.empty()) ...
//
// Lifetime: a Post cancels its transfer when it goes before the transfer ends; a client cancels
// every transfer and joins its worker when it goes (with its world), so a request that never
// completes keeps neither a frame nor the program's exit waiting.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
}

namespace net {

/// One field of a URL-encoded form; fields are sent in the order given.
struct FormField {
    std::string name;
    std::string value;
};
using Form = std::vector<FormField>;

/// `application/x-www-form-urlencoded`: letters, digits and "-._~" as they are, a blank as "+",
/// every other byte as "%XX"; fields joined by "&" in order.
[[nodiscard]] std::string encode_form(const Form& form);

/// Why the client refuses to send to `url`, or "" when it may: the scheme must be https, or
/// http with a loopback host (127.0.0.0/8, [::1], localhost).
[[nodiscard]] std::string refuse_url(std::string_view url);

struct PostOptions {
    /// A file of CA certificates (PEM) to verify the peer against instead of the system's; for
    /// tests. "" keeps the system's.
    std::string ca_file;
    /// Bounds of one transfer: a host that takes a connection and never answers fails once
    /// `total_timeout` has passed.
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
    /// A longer body fails the transfer, so a peer cannot fill the memory.
    std::size_t max_response_bytes = std::size_t{1} << 20;
};

/// What a finished POST brought: an error text, or the body. A reply whose HTTP status is not
/// 2xx counts as an error.
struct Response {
    std::string error;  ///< "" on success
    long status = 0;    ///< the HTTP status, 0 when no reply came
    std::string body;   ///< the reply's body on success
};

namespace detail {
struct Job;
struct Shared;
}  // namespace detail

/// One POST on its way. Move-only; main thread only.
class Post {
public:
    Post() = default;
    Post(Post&& other) noexcept;
    Post& operator=(Post&& other) noexcept;
    Post(const Post&) = delete;
    Post& operator=(const Post&) = delete;
    /// Cancels the transfer if it has not ended.
    ~Post();

    /// True once the response has reached this thread; it never changes after that. Never blocks.
    [[nodiscard]] bool done();
    /// The response; only after done() returned true (checked).
    [[nodiscard]] const Response& response() const;
    /// Gives the transfer up; done() stays false. Nothing happens when it has ended.
    void cancel();

private:
    friend class HttpClient;
    explicit Post(std::shared_ptr<detail::Job> job);
    void let_go();
    std::shared_ptr<detail::Job> job_;
    Response response_;
    bool done_ = false;
};

class HttpClient {
public:
    HttpClient();
    /// Cancels every transfer and joins the worker.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a POST of `form` to `url`. A URL that refuse_url refuses gives a Post that is done
    /// at once, with the reason as its error. Main thread only.
    [[nodiscard]] Post post_form(std::string_view url, const Form& form, const PostOptions& options = {});

    /// Whether a POST started here has a response that has not reached its Post yet (what the
    /// "http" probe of BackgroundWork reports). Main thread only.
    [[nodiscard]] bool pending() const;

    /// The world's client, made on first use with its "http" probe registered.
    [[nodiscard]] static HttpClient& of(engine::World& world);

private:
    std::shared_ptr<detail::Shared> shared_;
};

}  // namespace net
