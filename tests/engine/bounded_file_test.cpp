// Files from outside are read through one bounded door: regular files only, never past a limit.

#include "engine/internal/bounded_file.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

class BoundedRead : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    sortie_test::ScratchDir scratch_{"sortie-bounded"};
    fs::path dir_ = scratch_.root();
};

TEST_F(BoundedRead, TakesARegularFileUpToTheLimitByteForByte) {
    struct Case {
        std::string bytes;
        std::size_t limit;
    };
    // The limit is inclusive: 10 bytes pass a limit of 10, and an empty file passes even 0. The
    // explicit length 4 keeps the NUL byte inside the string; without it the text would end after
    // "a".
    for (const Case& c : {Case{"", 0}, Case{"", 10}, Case{"0123456789", 10}, Case{std::string("a\0b\n", 4), 4},
                          Case{std::string(100000, 'x'), 100000}}) {
        const std::string path = write("f", c.bytes);
        std::string text = "stale";
        std::string why;
        ASSERT_TRUE(engine::read_bounded_file(path, c.limit, text, why)) << why;
        EXPECT_EQ(text, c.bytes);
    }
}

TEST_F(BoundedRead, RefusesWhatIsNoRegularFileOrTooLarge) {
    struct Case {
        const char* name;
        std::function<std::string()> make;  ///< the path to read
        std::size_t limit;
        const char* why;
    };
    const Case cases[] = {
        {"one byte over", [&] { return write("f", "01234567890"); }, 10, "is larger than 10 bytes"},
        {"over a limit of MiB", [&] { return write("f", std::string((1 << 20) + 1, 'x')); }, 1 << 20,
         "is larger than 1 MiB"},
        // It reports a size of 0: the read itself has to stop.
        {"proc file past its size", [] { return std::string("/proc/self/status"); }, 16, "is larger than 16 bytes"},
        {"missing", [&] { return (dir_ / "missing").string(); }, 10, "cannot be read"},
        {"directory", [&] { return dir_.string(); }, 10, "is a directory, not a regular file"},
        {"fifo",
         [&] {
             const fs::path p = dir_ / "fifo";
             // Nobody opens this pipe for writing, so a plain blocking open for reading would hang
             // the test; the refusal has to come without waiting for a writer.
             EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
             return p.string();
         },
         10, "is a FIFO, not a regular file"},
        {"endless device", [] { return std::string("/dev/zero"); }, 10, "is a device, not a regular file"},
        {"empty device", [] { return std::string("/dev/null"); }, 10, "is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        std::string why;
        EXPECT_FALSE(engine::read_bounded_file(c.make(), c.limit, text, why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(text, "") << c.name;
        // Only the first two cases write this file; removing one that isn't there is no error.
        fs::remove(dir_ / "f");
    }
}

TEST(BoundedReadSize, NamesWholeMebibytesElseBytes) {
    EXPECT_EQ(engine::describe_size(1 << 20), "1 MiB");
    EXPECT_EQ(engine::describe_size(std::size_t{16} << 20), "16 MiB");
    EXPECT_EQ(engine::describe_size((1 << 20) + 1), "1048577 bytes");
    EXPECT_EQ(engine::describe_size(0), "0 bytes");
}

}  // namespace
