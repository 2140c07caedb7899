#pragma once
// Files for the store's tests: a folder of its own per test, bytes in and out, plain SQLite
// beside the store, and another process that holds the file's lock.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_dir.h"

namespace store_test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Runs SQL on a file with plain SQLite, outside the store; the first row's first column, or
/// "" for none. Fails the test on an error.
inline std::string raw_sql(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string first;
    char* error = nullptr;
    const int rc = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
            auto& text = *static_cast<std::string*>(out);
            if (text.empty() && columns > 0 && values[0] != nullptr) text = values[0];
            return 0;
        },
        &first, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    EXPECT_EQ(rc, SQLITE_OK) << message;
    return first;
}

/// A folder of its own, removed afterwards.
class TempDir : public sortie_test::ScratchDir {
public:
    TempDir() : ScratchDir("sortie-store-test") {}
    [[nodiscard]] const fs::path& path() const { return root(); }
};

/// Another process that opens `path` with plain SQLite and holds an exclusive lock on it, so
/// that no other connection may even read it through the usual locks, until release().
class LockHolder {
public:
    explicit LockHolder(const fs::path& path) {
        int ready[2];
        int done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        // The caller has no SQLite connection open: connections must not cross a fork.
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            close(done[1]);
            sqlite3* db = nullptr;
            char answer = 'n';
            if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr,
                             nullptr) == SQLITE_OK) {
                answer = 'y';
            }
            if (write(ready[1], &answer, 1) != 1) _exit(3);
            char byte = 0;
            while (read(done[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);  // the lock goes with the process
        }
        close(ready[1]);
        close(done[0]);
        done_ = done[1];
        char answer = 0;
        ssize_t got = 0;
        do {
            got = read(ready[0], &answer, 1);
        } while (got < 0 && errno == EINTR);
        close(ready[0]);
        holding_ = got == 1 && answer == 'y';
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    [[nodiscard]] bool holding() const { return holding_; }
    void release() {
        if (child_ <= 0) return;
        close(done_);
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
        holding_ = false;
    }

private:
    pid_t child_ = -1;
    int done_ = -1;
    bool holding_ = false;
};

}  // namespace store_test
