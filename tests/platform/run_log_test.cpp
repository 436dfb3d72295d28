// The run log: its lines, its bounds, and what it refuses to open.
#include "platform/run_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The text of a line after its timestamp.
std::string Text(const std::string& line) { return line.size() > 20 ? line.substr(20) : ""; }

class RunLogTest : public testing::Test {
protected:
    ~RunLogTest() override { platform::CloseRunLog(); }
    std::string Path() const { return (dir_ / "updater.log").string(); }
    TempDir dir_;
};

TEST_F(RunLogTest, LinesCarryALocalTimestampAndIndentTheirContinuations) {
    ASSERT_TRUE(platform::OpenRunLog(Path()));
    platform::LogLine("box: first line\n\nthird line (798)");
    platform::CloseRunLog();
    platform::LogLine("after closing");

    const auto lines = Lines(ReadFileBytes(dir_ / "updater.log"));
    ASSERT_EQ(lines.size(), 4u);
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .*)");
    EXPECT_TRUE(std::regex_match(lines[0], stamp)) << lines[0];
    EXPECT_EQ(Text(lines[0]), platform::kRunLogStart);
    EXPECT_TRUE(std::regex_match(lines[1], stamp)) << lines[1];
    EXPECT_EQ(Text(lines[1]), "box: first line");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "    third line (798)");
    struct stat status {};
    ASSERT_EQ(::stat(Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644 & ~static_cast<unsigned>(umask(umask(0))));
}

// Older runs go whole once one more run might not fit; the newest ones stay, and a run that
// would write beyond its share ends with one line saying so.
TEST_F(RunLogTest, OlderRunsAreDroppedWholeAndARunIsBounded) {
    const platform::RunLogLimits limits{4000, 1000};
    const std::string line(80, 'x');
    for (int run = 0; run < 12; ++run) {
        ASSERT_TRUE(platform::OpenRunLog(Path(), limits));
        platform::LogLine("run " + std::to_string(run));
        for (int i = 0; i < 30; ++i) platform::LogLine(line);
        platform::CloseRunLog();
    }
    const std::string text = ReadFileBytes(dir_ / "updater.log");
    EXPECT_LE(text.size(), limits.keptBytes);
    const auto lines = Lines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Text(lines.front()), platform::kRunLogStart);
    EXPECT_EQ(Text(lines.back()), platform::kRunLogTruncated);
    int runs = 0;
    int truncated = 0;
    for (const std::string& l : lines) {
        if (Text(l) == platform::kRunLogStart) ++runs;
        if (Text(l) == platform::kRunLogTruncated) ++truncated;
    }
    EXPECT_GE(runs, 3);
    EXPECT_EQ(truncated, runs);
    EXPECT_NE(text.find("run 11\n"), std::string::npos);
    EXPECT_EQ(text.find("run 0\n"), std::string::npos);
    // Every kept run is whole: each starts with its first line and ends with its last.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (Text(lines[i + 1]) == platform::kRunLogStart) {
            EXPECT_EQ(Text(lines[i]), platform::kRunLogTruncated);
        }
    }
}

// What stands at the log's name other than our file is left as it is, and nothing is written
// where it leads.
TEST_F(RunLogTest, PlantedEntriesAreNotOpened) {
    struct Case {
        const char* name;
        void (*plant)(const TempDir& dir, const std::string& path);
        int error;
    };
    const Case cases[] = {
        {"a symbolic link", [](const TempDir& dir, const std::string& path) {
             dir.Write("target", "victim");
             ASSERT_EQ(::symlink((dir / "target").c_str(), path.c_str()), 0);
         }, ELOOP},
        {"a dangling symbolic link", [](const TempDir& dir, const std::string& path) {
             ASSERT_EQ(::symlink((dir / "target").c_str(), path.c_str()), 0);
         }, ELOOP},
        {"a hard link", [](const TempDir& dir, const std::string& path) {
             dir.Write("target", "victim");
             ASSERT_EQ(::link((dir / "target").c_str(), path.c_str()), 0);
         }, EMLINK},
        {"a FIFO", [](const TempDir&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         EINVAL},
        {"a directory", [](const TempDir&, const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
         EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = (dir / "updater.log").string();
        c.plant(dir, path);
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);

        EXPECT_FALSE(platform::OpenRunLog(path, {100, 50}));
        EXPECT_EQ(errno, c.error);
        platform::LogLine("nothing");

        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (std::filesystem::exists(dir / "target")) {
            EXPECT_EQ(ReadFileBytes(dir / "target"), "victim");
        }
    }
}

// A log that cannot be created reports it and logging goes on as nothing.
TEST_F(RunLogTest, UnwritableDirectoryFailsToOpenQuietly) {
    testing_support::GiveToUnprivilegedUser(dir_.Path());
    ::chmod(dir_.Path().c_str(), 0555);
    const auto outcome = testing_support::RunInForkedChild([this] {
        testing_support::DropPrivileges();
        const bool opened = platform::OpenRunLog(Path());
        const int error = errno;
        platform::LogLine("dropped");
        std::_Exit(!opened && error == EACCES ? 0 : 1);
    });
    ::chmod(dir_.Path().c_str(), 0755);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errorOutput;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "updater.log"));
}

TEST_F(RunLogTest, LinesOfThreadsNeverMix) {
    ASSERT_TRUE(platform::OpenRunLog(Path(), {1 << 22, 1 << 21}));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) platform::LogLine(std::string(100, static_cast<char>('a' + t)));
        });
    }
    for (auto& thread : threads) thread.join();
    platform::CloseRunLog();
    const auto lines = Lines(ReadFileBytes(dir_ / "updater.log"));
    ASSERT_EQ(lines.size(), 2001u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string text = Text(lines[i]);
        ASSERT_EQ(text.size(), 100u) << lines[i];
        EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos) << lines[i];
    }
}

// A holder keeps its own thread's lines, while it lives, and only those; the owner writes them.
TEST_F(RunLogTest, HeldLinesStayOffTheLogUntilTheirOwnerWritesThem) {
    ASSERT_TRUE(platform::OpenRunLog(Path()));
    std::vector<std::string> held;
    std::thread helper([&held] {
        {
            platform::HeldLogLines holder;
            platform::LogLine("GET one");
            {
                platform::HeldLogLines inner;
                platform::LogLine("inner");
                EXPECT_EQ(inner.Take(), std::vector<std::string>{"inner"});
            }
            platform::LogLine("GET two");
            held = holder.Take();
            EXPECT_TRUE(holder.Take().empty());
        }
        platform::LogLine("helper after its holder");
    });
    helper.join();
    platform::LogLine("owner");
    for (const std::string& line : held) platform::LogLine("ahead: " + line);
    platform::CloseRunLog();
    const auto lines = Lines(ReadFileBytes(dir_ / "updater.log"));
    std::vector<std::string> texts;
    for (std::size_t i = 1; i < lines.size(); ++i) texts.push_back(Text(lines[i]));
    EXPECT_EQ(texts, (std::vector<std::string>{"helper after its holder", "owner", "ahead: GET one", "ahead: GET two"}));
}

}  // namespace
