// Texts from outside, as a hostile host, save or user would write them: line breaks, escape
// sequences, BEL, NUL, invalid UTF-8 and a megabyte, put into stored values, host lines, switch
// replies, scene names and options. Whatever the program does with them, no line of the log file
// starts with forged text, none is longer than the log's cap, and no byte a terminal acts on
// reaches the log or the program's own output.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/program.h"
#include "engine/log.h"
#include "engine/store.h"
#include "engine/store_test_files.h"
#include "engine/text.h"
#include "support/http_test_server.h"

namespace {

namespace fs = std::filesystem;

struct Hostile {
    const char* name;
    std::string text;
};

// Each forges a line that starts with "forged" where it can.
std::vector<Hostile> hostile_texts() {
    return {
        {"line break", "01\nforged: progress: 3 frames of writes could not be saved"},
        {"carriage return", "01\rforged"},
        {"escape sequences", "\x1b]0;owned\x07\x1b[2J\x1b[Hforged"},
        {"BEL", "\x07\x07forged"},
        {"NUL", std::string("01\0\nforged", 10)},
        {"C1 control", "\xc2\x9b"
                       "2Jforged"},
        {"invalid UTF-8", "\xff\xfe\xc0\xaf\n\xed\xa0\x80"
                          "forged"},
        {"a megabyte", std::string(1024 * 1024, 'A') + "\nforged"},
    };
}

struct Ran {
    int status = 0;
    std::string out, err, log;
};

// Every byte a terminal would act on, and every line that starts with forged text.
void expect_safe(const std::string& text, const std::string& what) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind("forged", 0), 0u) << what << ": a line starts with forged text";
        EXPECT_LE(line.size(), engine::Log::kMaxLineBytes + 64) << what;
        EXPECT_TRUE(engine::valid_utf8(line)) << what << ": " << engine::log_excerpt(line, 120);
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool c1 = c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0;
            if (c < 0x20 || c == 0x7F || c1) {
                ADD_FAILURE() << what << ": a raw control byte " << static_cast<int>(c) << " in "
                              << engine::log_excerpt(line, 120);
                break;
            }
        }
    }
}

class HostileText : public ::testing::Test {
protected:
    Ran sortie(std::vector<std::string> words) {
        const fs::path log = dir_.path() / "game.log";
        fs::remove(log);
        words.insert(words.begin(), {"--log", log.string()});
        std::ostringstream out, err;
        Ran r;
        r.status = app::run_program(words, {}, out, err);
        r.out = out.str();
        r.err = err.str();
        r.log = fs::exists(log) ? store_test::read_bytes(log) : std::string();
        return r;
    }
    void expect_all_safe(const Ran& r, const std::string& what) {
        expect_safe(r.out, what + " (standard output)");
        expect_safe(r.err, what + " (standard error)");
        expect_safe(r.log, what + " (log)");
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    store_test::TempDir dir_;
};

TEST_F(HostileText, StoredValuesForgeNoLine) {
    for (const Hostile& h : hostile_texts()) {
        SCOPED_TRACE(h.name);
        const fs::path store = dir_.path() / "progress.db";
        fs::remove(store);
        {
            engine::Log quiet(engine::Log::null_sink());
            const auto s = engine::Store::open(store.string(), quiet);
            ASSERT_NE(s, nullptr);
            for (const char* key : {"LevelToPlay", "UserConsent", "GameCash", "LevelCompleteByUser"})
                s->set_string(key, h.text);
            (void)s->commit();
        }
        const Ran r = sortie({"--store", store.string(), "demo"});
        ASSERT_FALSE(r.log.empty());
        expect_all_safe(r, h.name);
    }
}

TEST_F(HostileText, HostLinesAndSwitchRepliesForgeNoLine) {
    for (const Hostile& h : hostile_texts()) {
        SCOPED_TRACE(h.name);
        // The host's output is the text, a line of its own and inside a result message.
        const fs::path lines = file("host.txt", h.text + "\n{\"cmd\":\"8\",\"flag\":\"" + h.text + "\"}\n");
        // A reply past the client's 1 MiB is refused unread: this one is just under it.
        const std::string reply = h.text.size() < 4096 ? h.text : std::string(1000 * 1000, 'A') + "\nforged";
        test_support::HttpTestServer server(test_support::ServerOptions{.body = reply});
        const Ran r = sortie({"--store", ":memory:", "--host-command", "cat " + lines.string(), "--config-url",
                              server.base(), "demo"});
        ASSERT_FALSE(r.log.empty());
        expect_all_safe(r, h.name);
    }
}

TEST_F(HostileText, SceneNamesAndOptionsForgeNoLine) {
    for (const Hostile& h : hostile_texts()) {
        SCOPED_TRACE(h.name);
        const fs::path assets = dir_.path() / "assets";
        fs::create_directories(assets);
        std::ofstream(assets / "game.json", std::ios::binary)
            << "{\"first_scene\": " << nlohmann::json(h.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            << "}";
        const std::vector<std::vector<std::string>> runs = {
            {"--assets", assets.string(), "demo"},
            {"--store", ":memory:", "shot", h.text, (dir_.path() / "out.png").string()},
            {"--level", h.text, "demo"},
            {"--press", h.text, "shot", "Menu", "x.png"},
            {"--host-command", h.text, "--store", ":memory:", "demo"},
            // Paths are outside text too: the demo names its store, messages name the assets.
            {"--store", (dir_.path() / ("s" + h.text + ".db")).string(), "demo"},
            {"--assets", (dir_.path() / ("a" + h.text)).string(), "demo"},
            {h.text},
            {"--" + h.text},
        };
        for (const auto& words : runs) expect_all_safe(sortie(words), std::string(h.name) + ": " + words[0]);
    }
}

}  // namespace
