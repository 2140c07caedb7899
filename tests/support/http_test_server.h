#pragma once
// Test servers on 127.0.0.1 for the HTTP client and the switch request: a small Python server
// (http_test_server.py beside this file) run as a child process. It stops by itself when the
// test lets go of it (its standard input closes) or after its lifetime, so a crashed test leaves
// nothing running. Also: a port that refuses connections, and a test CA made with openssl.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

/// A folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = std::filesystem::temp_directory_path() / ("sortie-http-" + std::to_string(seed()));
            if (std::filesystem::create_directory(path_)) return;
        }
        throw std::runtime_error("no temporary folder could be made");
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::filesystem::path server_script() {
    return std::filesystem::path(SORTIE_TEST_DIR) / "support" / "http_test_server.py";
}

/// Debian's interpreter when it is there (what deps/apt.txt installs), else the first on PATH.
inline std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

/// Runs a program to its end; its exit status, or -1 when it could not start.
inline int run_program(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// A test CA and two server certificates it signed, made once per test program.
struct TestCa {
    TempFolder folder;
    std::string ca;           ///< ca.pem
    std::string server_cert;  ///< for IP 127.0.0.1
    std::string server_key;
    std::string other_cert;  ///< for another host name
    std::string other_key;

    static const TestCa& get() {
        static const TestCa made;
        return made;
    }

private:
    TestCa() {
        const auto at = [this](const char* name) { return (folder.path() / name).string(); };
        if (run_program({python(), server_script().string(), "make-ca", folder.path().string()}) != 0) {
            throw std::runtime_error("openssl could not make the test CA");
        }
        ca = at("ca.pem");
        server_cert = at("server.pem");
        server_key = at("server.key");
        other_cert = at("other.pem");
        other_key = at("other.key");
    }
};

struct ServerOptions {
    std::string body{};  ///< the reply's body, as bytes
    int status = 200;
    double delay = 0;     ///< seconds before the reply
    bool silent = false;  ///< take the request, never answer
    std::string cert{};   ///< TLS when both are set
    std::string key{};
    double lifetime = 60;  ///< seconds before it stops by itself
};

class HttpTestServer {
public:
    explicit HttpTestServer(const ServerOptions& o) {
        const std::string body_file = (folder_.path() / "body").string();
        record_ = (folder_.path() / "requests").string();
        {
            std::ofstream out(body_file, std::ios::binary);
            out << o.body;
        }
        std::vector<std::string> words{python(),
                                       server_script().string(),
                                       "serve",
                                       "--body-file",
                                       body_file,
                                       "--status",
                                       std::to_string(o.status),
                                       "--record",
                                       record_,
                                       "--lifetime",
                                       std::to_string(o.lifetime)};
        if (o.delay > 0) words.insert(words.end(), {"--delay", std::to_string(o.delay)});
        if (o.silent) words.emplace_back("--silent");
        if (!o.cert.empty()) {
            words.insert(words.end(), {"--tls", o.cert, o.key});
            tls_ = true;
        }
        start(words);
    }
    ~HttpTestServer() { stop(); }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    /// "http://127.0.0.1:PORT" (https with TLS).
    [[nodiscard]] std::string base() const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    }
    /// One JSON line per request received so far: {"path", "content_type", "body"}.
    [[nodiscard]] std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    void stop() {
        if (pid_ <= 0) return;
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    void start(const std::vector<std::string>& words) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for the test server");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            throw std::runtime_error("the test server could not start");
        }
        std::string said;
        pollfd p{out[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            if (poll(&p, 1, 1000) <= 0) continue;
            char buf[64];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        if (said.rfind("port ", 0) != 0) {
            stop();
            throw std::runtime_error("the test server did not report its port: " + said);
        }
        port_ = std::stoi(said.substr(5));
    }

    TempFolder folder_;
    std::string record_;
    bool tls_ = false;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

/// A port of 127.0.0.1 that is bound but not listening: a connection to it is refused.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("no port to refuse on");
        }
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace test_support
