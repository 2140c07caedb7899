// The browser build's HTTP client: the page's (or Node's) fetch does the transfer while the
// game's frames go on, and done() looks for its result, so the main thread never waits, as with
// libcurl's worker natively. The same URL rules, form and error texts as the native client.

#include <emscripten/emscripten.h>

#include <utility>

#include "engine/background.h"
#include "engine/check.h"
#include "engine/world.h"
#include "platform/net/http.h"
#include "platform/net/http_rules.h"

// ---- the JavaScript side ----
// Transfers live in Module.sortieHttp by number until their result is taken or they are
// cancelled. Node's own fetch is kept by the loader's prelude (web/pre.js) under sortieFetch.

// clang-format off
EM_JS(int, sortie_http_split, (const char* url, char* scheme, char* host, int room), {
    let parsed;
    try { parsed = new URL(UTF8ToString(url)); } catch (e) { return 0; }
    stringToUTF8(parsed.protocol.slice(0, -1), scheme, room);
    stringToUTF8(parsed.hostname, host, room);
    return 1;
});

EM_JS(void, sortie_http_start, (int id, const char* url, const char* body, int timeout_ms, int max_bytes), {
    const table = Module.sortieHttp || (Module.sortieHttp = new Map());
    const job = {done: false, status: 0, error: "", body: null, abort: new AbortController()};
    table.set(id, job);
    const fetcher = Module.sortieFetch || globalThis.fetch;
    const end = (error, status, bytes) => {
        if (!table.has(id)) return;
        clearTimeout(job.timer);
        job.done = true; job.error = error; job.status = status; job.body = bytes;
    };
    if (typeof fetcher !== "function") { end("this page has no fetch", 0, null); return; }
    // A limit of 0 is none, as libcurl takes it natively: the request waits for the service.
    if (timeout_ms > 0) job.timer = setTimeout(() => { job.abort.abort(); end("the transfer timed out after " + timeout_ms + " ms", 0, null); }, timeout_ms);
    (async () => {
        const reply = await fetcher(UTF8ToString(url), {
            method: "POST", body: UTF8ToString(body), redirect: "manual", signal: job.abort.signal,
            headers: {"Content-Type": "application/x-www-form-urlencoded"}});
        const parts = [];
        let size = 0;
        if (reply.body) {
            const reader = reply.body.getReader();
            for (;;) {
                const {done, value} = await reader.read();
                if (done) break;
                size += value.length;
                if (size > max_bytes) { job.abort.abort(); end("the reply is larger than " + max_bytes + " bytes", 0, null); return; }
                parts.push(value);
            }
        }
        const bytes = new Uint8Array(size);
        let at = 0;
        for (const p of parts) { bytes.set(p, at); at += p.length; }
        if (reply.status < 200 || reply.status > 299) { end("HTTP status " + reply.status, reply.status, null); return; }
        end("", reply.status, bytes);
    })().catch((e) => end(String(e && e.message || e), 0, null));
});

EM_JS(int, sortie_http_done, (int id), {
    const job = Module.sortieHttp && Module.sortieHttp.get(id);
    return job && job.done ? 1 : 0;
});

EM_JS(int, sortie_http_status, (int id), { return Module.sortieHttp.get(id).status; });
EM_JS(int, sortie_http_error_bytes, (int id), { return lengthBytesUTF8(Module.sortieHttp.get(id).error) + 1; });
EM_JS(void, sortie_http_error, (int id, char* out, int room), { stringToUTF8(Module.sortieHttp.get(id).error, out, room); });
EM_JS(int, sortie_http_body_bytes, (int id), { const b = Module.sortieHttp.get(id).body; return b ? b.length : 0; });
EM_JS(void, sortie_http_body, (int id, char* out), { const b = Module.sortieHttp.get(id).body; if (b) HEAPU8.set(b, out); });

EM_JS(void, sortie_http_forget, (int id, int abort), {
    const job = Module.sortieHttp && Module.sortieHttp.get(id);
    if (!job) return;
    if (abort && !job.done) job.abort.abort();
    clearTimeout(job.timer);
    Module.sortieHttp.delete(id);
});
// clang-format on

namespace net {

namespace detail {

struct Shared {
    int outstanding = 0;
    int next_id = 1;
};

struct Job {
    std::shared_ptr<Shared> shared;
    int id = 0;
    bool counted = false;
};

}  // namespace detail

namespace {

struct UrlParts {
    std::string error;
    std::string scheme;
    std::string host;
};

UrlParts split_url(std::string_view url) {
    UrlParts out;
    char scheme[256] = {};
    char host[256] = {};
    const std::string text(url);
    if (sortie_http_split(text.c_str(), scheme, host, sizeof scheme) == 0) {
        out.error = "not an absolute URL";
        return out;
    }
    out.scheme = scheme;
    out.host = host;
    // The page's parser gives an address of IPv6 without its brackets.
    if (out.host.find(':') != std::string::npos) out.host = "[" + out.host + "]";
    if (out.host.empty()) out.error = "a URL without a host";
    return out;
}

Response take(int id) {
    Response r;
    r.status = sortie_http_status(id);
    std::string error(static_cast<std::size_t>(sortie_http_error_bytes(id)), '\0');
    sortie_http_error(id, error.data(), static_cast<int>(error.size()));
    error.resize(error.find('\0'));
    r.error = std::move(error);
    if (r.error.empty()) {
        r.body.resize(static_cast<std::size_t>(sortie_http_body_bytes(id)));
        sortie_http_body(id, r.body.data());
    }
    return r;
}

}  // namespace

std::string refuse_url(std::string_view url) {
    const UrlParts parts = split_url(url);
    if (!parts.error.empty()) return parts.error;
    return refuse_scheme_host(parts.scheme, parts.host);
}

bool Post::done() {
    if (done_ || !job_) return done_;
    if (sortie_http_done(job_->id) == 0) return false;
    response_ = take(job_->id);
    sortie_http_forget(job_->id, 0);
    done_ = true;
    let_go();
    return true;
}

const Response& Post::response() const {
    SORTIE_CHECK(done_, "Post::response: the POST has not finished; ask done() first");
    return response_;
}

void Post::cancel() {
    if (!job_) return;
    sortie_http_forget(job_->id, 1);
    let_go();
}

HttpClient::HttpClient() : shared_(std::make_shared<detail::Shared>()) {}

// A transfer still under way belongs to its Post, which ends it.
HttpClient::~HttpClient() = default;

Post HttpClient::post_form(std::string_view url, const Form& form, const PostOptions& options) {
    if (std::string why = refuse_url(url); !why.empty()) {
        Post refused;
        refused.response_.error = std::move(why);
        refused.done_ = true;
        return refused;
    }
    auto job = std::make_shared<detail::Job>();
    job->shared = shared_;
    job->id = shared_->next_id++;
    job->counted = true;
    ++shared_->outstanding;
    const std::string text(url);
    sortie_http_start(job->id, text.c_str(), encode_form(form).c_str(),
                      static_cast<int>(options.total_timeout.count()),
                      static_cast<int>(options.max_response_bytes));
    return Post(std::move(job));
}

bool HttpClient::pending() const { return shared_->outstanding > 0; }

HttpClient& HttpClient::of(engine::World& world) {
    if (HttpClient* found = world.context().find<HttpClient>()) return *found;
    HttpClient& client = world.context().emplace<HttpClient>();
    engine::BackgroundWork::of(world).add("http", [&client] { return client.pending(); });
    return client;
}

}  // namespace net

// The members of Post that both clients share, now that detail::Job is known.
#include "platform/net/http_post_members.h"
