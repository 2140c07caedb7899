#include "platform/net/http.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/background.h"
#include "engine/check.h"
#include "engine/world.h"
#include "platform/net/http_rules.h"

namespace net {

namespace {

// libcurl's global set-up is not safe to race with anything else it does; a function-local
// static runs it exactly once, before the first handle of any world.
void ensure_curl() {
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)ready;
}

// The scheme and host are meant for use only when error is empty.
struct UrlParts {
    std::string error;
    std::string scheme;
    std::string host;
};

UrlParts split_url(std::string_view url) {
    ensure_curl();
    UrlParts out;
    CURLU* u = curl_url();
    if (u == nullptr) {
        out.error = "out of memory reading a URL";
        return out;
    }
    const std::string text(url);
    // With no flags set, curl refuses a text without a scheme instead of guessing one.
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        out.error = "not an absolute URL";
    } else {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part != nullptr) out.scheme = part;
        curl_free(part);
        // Cleared so that a failed second call cannot leave the pointer just freed to be freed
        // again.
        part = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr) out.host = part;
        curl_free(part);
        if (out.host.empty()) out.error = "a URL without a host";
    }
    curl_url_cleanup(u);
    return out;
}

}  // namespace

std::string refuse_url(std::string_view url) {
    const UrlParts parts = split_url(url);
    if (!parts.error.empty()) return parts.error;
    return refuse_scheme_host(parts.scheme, parts.host);
}

// ---- the shared state ----

namespace detail {

struct Shared;

// One POST, owned jointly by the main thread's Post and the worker, so it lives until both let go.
// The first group of fields needs no lock of its own: the queue's lock passes it to the worker.
struct Job {
    std::shared_ptr<Shared> shared;

    // Written by the main thread before the job is queued; read-only afterwards.
    std::string url;
    // curl keeps a pointer to this text, not a copy, so it must not change until the transfer's
    // handle is cleaned up.
    std::string body;
    PostOptions options;
    bool https_only = true;
    bool loopback = false;

    // The hand-over between the two threads.
    std::mutex m;
    // The main thread sets cancelled and the worker reads it; finished and response normally
    // travel the other way.
    bool cancelled = false;
    bool finished = false;
    Response response;

    // Main thread only.
    bool counted = false;

    // Worker only.
    CURL* easy = nullptr;
    std::string received;
    // Lets outcome tell a transfer that on_body stopped from any other write error.
    bool too_large = false;
    char error_text[CURL_ERROR_SIZE] = {};
};

// Each job holds this as well as the client, so a Post that outlives its client can still count
// down and call wake, which then finds multi null.
struct Shared {
    std::mutex m;
    std::vector<std::shared_ptr<detail::Job>> incoming;  ///< posted, not yet seen by the worker
    bool stop = false;
    /// Owned by the worker once it runs; null before it starts and once it has let go, so that a
    /// wake never reaches a freed handle.
    CURLM* multi = nullptr;

    /// Main thread only.
    int outstanding = 0;
    // joinable() doubles as the sign that the worker has been started.
    std::thread worker;

    void wake() {
        // The lock keeps the worker from clearing multi and freeing the handle between the test
        // and the call. Callers must have released m first, as it is not recursive.
        const std::lock_guard lock(m);
        if (multi != nullptr) curl_multi_wakeup(multi);
    }
};

}  // namespace detail

namespace {

using detail::Job;
using detail::Shared;

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const std::size_t n = size * count;
    // curl may call this many times for one reply. With a limit of 100 and 90 bytes held, a chunk
    // of 10 fits and a chunk of 20 is refused whole. It catches replies that announce no length,
    // which curl cannot refuse in advance.
    if (job->received.size() + n > job->options.max_response_bytes) {
        job->too_large = true;
        return 0;  // anything short of n ends the transfer with an error
    }
    job->received.append(data, n);
    return n;
}

void finish(Job& job, Response response) {
    // Both fields change under one lock, so done() cannot see finished without its response.
    const std::lock_guard lock(job.m);
    job.finished = true;
    job.response = std::move(response);
}

std::string too_large_text(const Job& job) {
    return "the reply is larger than " + std::to_string(job.options.max_response_bytes) + " bytes";
}

/// Sets up the job's transfer; "" on success, else why not.
std::string prepare(Job& job) {
    CURL* e = curl_easy_init();
    if (e == nullptr) return "could not make a transfer";
    // Stored before any option is set, so that run_worker can clean the handle up when a later
    // step fails.
    job.easy = e;
    CURLcode rc = CURLE_OK;
    // The first failure stays in rc and turns the remaining calls into no-ops, so one check at the
    // end is enough. curl_easy_setopt is variadic and converts nothing, hence the exact types of
    // the values below.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_ERRORBUFFER, job.error_text);
    set(CURLOPT_URL, job.url.c_str());
    // Checked once more here, so that nothing but what refuse_url let through is ever spoken.
    set(CURLOPT_PROTOCOLS_STR, job.https_only ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    set(CURLOPT_POSTFIELDS, job.body.c_str());
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&job));
    // Signals are the process's, and this runs on a worker thread.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(job.options.connect_timeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(job.options.total_timeout.count()));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file named, curl keeps its default certificate authorities.
    if (!job.options.ca_file.empty()) set(CURLOPT_CAINFO, job.options.ca_file.c_str());
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.options.max_response_bytes));
    // A proxy from the environment must not stand between us and this machine.
    if (job.loopback) set(CURLOPT_NOPROXY, "*");
    if (rc != CURLE_OK) return std::string("could not set up the transfer: ") + curl_easy_strerror(rc);
    return {};
}

Response outcome(Job& job, CURLcode code) {
    Response r;
    if (code != CURLE_OK) {
        // An announced length over the limit is refused by curl itself; an unannounced one is
        // stopped by on_body and reaches here as a write error.
        if (job.too_large || code == CURLE_FILESIZE_EXCEEDED) {
            r.error = too_large_text(job);
        } else {
            r.error = job.error_text[0] != '\0' ? std::string(job.error_text) : std::string(curl_easy_strerror(code));
        }
        return r;
    }
    long status = 0;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    // Redirects are not followed, so a 302 ends here as an error too. The status is kept and the
    // body is not passed on.
    if (status < 200 || status > 299) {
        r.error = "HTTP status " + std::to_string(status);
        return r;
    }
    r.body = std::move(job.received);
    return r;
}

void run_worker(Shared& shared, CURLM* multi) {
    // A peer that closes mid-write raises SIGPIPE in the writing thread, and curl is told to leave
    // signals alone: blocked here, it stays pending on this thread instead of ending the game.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    // curl reports a finished transfer by its handle, hence the key. The shared pointer keeps the
    // buffers that curl points into alive, even after the Post is gone.
    std::map<CURL*, std::shared_ptr<Job>> active;
    auto drop = [&](std::map<CURL*, std::shared_ptr<Job>>::iterator it) {
        // The handle must leave the multi before it is cleaned up, and the job goes last because
        // curl may use its buffers until then.
        curl_multi_remove_handle(multi, it->first);
        curl_easy_cleanup(it->first);
        it->second->easy = nullptr;
        return active.erase(it);
    };
    for (;;) {
        std::vector<std::shared_ptr<Job>> fresh;
        {
            const std::lock_guard lock(shared.m);
            if (shared.stop) break;
            // Taking the whole queue in one swap keeps the lock short, so post_form does not wait
            // while transfers are being set up.
            fresh.swap(shared.incoming);
        }
        for (std::shared_ptr<Job>& job : fresh) {
            if (std::string why = prepare(*job); !why.empty()) {
                if (job->easy != nullptr) curl_easy_cleanup(job->easy);
                job->easy = nullptr;
                finish(*job, Response{std::move(why), 0, {}});
                continue;
            }
            if (curl_multi_add_handle(multi, job->easy) != CURLM_OK) {
                curl_easy_cleanup(job->easy);
                job->easy = nullptr;
                finish(*job, Response{"could not start the transfer", 0, {}});
                continue;
            }
            active.emplace(job->easy, std::move(job));
        }
        // A job cancelled while still queued was added just above, and is dropped here before
        // curl_multi_perform can send anything for it.
        for (auto it = active.begin(); it != active.end();) {
            bool cancelled = false;
            {
                const std::lock_guard lock(it->second->m);
                cancelled = it->second->cancelled;
            }
            it = cancelled ? drop(it) : std::next(it);
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            const auto it = active.find(msg->easy_handle);
            if (it == active.end()) continue;
            // The result must be read before drop, because removing the handle invalidates msg and
            // outcome still queries the handle.
            finish(*it->second, outcome(*it->second, msg->data.result));
            drop(it);
        }
        // Returns early on socket activity, on curl's own timers and on a wake from the main
        // thread (a new job, a cancel, the stop).
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    while (!active.empty()) drop(active.begin());
    {
        const std::lock_guard lock(shared.m);
        // Cleared before the cleanup below, so that a late wake finds null. Emptying the queue
        // also breaks the ownership circle in which Shared holds jobs that hold Shared.
        shared.multi = nullptr;
        shared.incoming.clear();
    }
    curl_multi_cleanup(multi);
}

}  // namespace

bool Post::done() {
    if (done_ || !job_) return done_;
    {
        const std::lock_guard lock(job_->m);
        if (!job_->finished) return false;
        response_ = std::move(job_->response);
    }
    done_ = true;
    // The count falls when the main thread collects the answer, not when the worker finishes, so
    // pending() stays true until someone has asked.
    let_go();
    return true;
}

const Response& Post::response() const {
    SORTIE_CHECK(done_, "Post::response: the POST has not finished; ask done() first");
    return response_;
}

void Post::cancel() {
    if (!job_) return;
    {
        const std::lock_guard lock(job_->m);
        job_->cancelled = true;
    }
    // Shared is reached through the job, which let_go releases, so a reference is taken first.
    const std::shared_ptr<Shared> shared = job_->shared;
    let_go();
    // Without the wake, the worker could sleep for up to a second before it notices the flag.
    shared->wake();
}

// ---- HttpClient ----

HttpClient::HttpClient() : shared_(std::make_shared<detail::Shared>()) {}

HttpClient::~HttpClient() {
    {
        const std::lock_guard lock(shared_->m);
        shared_->stop = true;
    }
    shared_->wake();
    // The thread works on a plain pointer to Shared, so it must end before shared_ is released.
    // Running transfers are dropped, not waited for; with nothing ever queued there is no thread
    // to join.
    if (shared_->worker.joinable()) shared_->worker.join();
}

Post HttpClient::post_form(std::string_view url, const Form& form, const PostOptions& options) {
    if (std::string why = refuse_url(url); !why.empty()) {
        // A refusal comes back as a Post that is already done, so callers handle it like any
        // failed request. It has no job and does not count as pending.
        Post refused;
        refused.response_.error = std::move(why);
        refused.done_ = true;
        return refused;
    }
    const UrlParts parts = split_url(url);
    auto job = std::make_shared<detail::Job>();
    job->shared = shared_;
    job->url = std::string(url);
    job->body = encode_form(form);
    job->options = options;
    job->https_only = ascii_iequal(parts.scheme, "https");
    job->loopback = loopback_host(parts.host);
    job->counted = true;
    ++shared_->outstanding;

    if (!shared_->worker.joinable()) {
        CURLM* multi = curl_multi_init();
        if (multi == nullptr) {
            // This Post holds the counted job, so its first done() collects the error and takes
            // the count back. The worker is still not joinable, so the next POST tries to start it
            // again.
            Post failed(job);
            finish(*job, Response{"could not start the HTTP worker", 0, {}});
            return failed;
        }
        {
            const std::lock_guard lock(shared_->m);
            shared_->multi = multi;
        }
        shared_->worker = std::thread([s = shared_.get(), multi] { run_worker(*s, multi); });
    }
    {
        const std::lock_guard lock(shared_->m);
        shared_->incoming.push_back(job);
    }
    // A wake sent before the worker reaches its poll is not lost: curl makes the next poll return
    // at once.
    shared_->wake();
    return Post(std::move(job));
}

bool HttpClient::pending() const { return shared_->outstanding > 0; }

HttpClient& HttpClient::of(engine::World& world) {
    if (HttpClient* found = world.context().find<HttpClient>()) return *found;
    HttpClient& client = world.context().emplace<HttpClient>();
    // Registered once, when the world's client is made. The lambda keeps a reference, so it must
    // not be called after the client is gone.
    engine::BackgroundWork::of(world).add("http", [&client] { return client.pending(); });
    return client;
}

}  // namespace net

// The members of Post that both clients share, now that detail::Job is known.
#include "platform/net/http_post_members.h"
