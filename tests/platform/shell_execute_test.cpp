// Tests of starting programs and addresses: arguments, working directory, results, listener,
// no zombie and no inherited files.
#include "platform/shell_execute.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/await_file.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInheritedFd = 57;

// A script that writes its working directory, its arguments (one "<arg>" a line), where its
// stdin comes from and whether it got descriptor kInheritedFd, to `record` (renamed into place
// whole, so a reader never sees half of it).
std::string RecorderScript(const fs::path& record) {
    return "#!/bin/sh\n"
           "out='" + record.string() + "'\n"
           "{ pwd; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\n"
           "  echo \"stdin $(readlink /proc/$$/fd/0)\"\n"
           "  if [ -e /proc/$$/fd/" + std::to_string(kInheritedFd) + " ]; then echo inherited; fi\n"
           "} > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
}

fs::path WriteScript(const testing_support::TempDir& dir, const std::string& name, const std::string& text,
                     fs::perms permissions = fs::perms::owner_all) {
    const fs::path path = dir.Write(name, text);
    fs::permissions(path, permissions);
    return path;
}

std::string Expected(const fs::path& directory, const std::vector<std::string>& arguments) {
    std::string text = directory.string() + "\n";
    for (const std::string& a : arguments) text += "<" + a + ">\n";
    return text + "stdin /dev/null\n";
}

// Pids of this process's children, from /proc.
std::vector<int> Children() {
    std::vector<int> children;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self) children.push_back(std::stoi(name));
    }
    return children;
}

// Makes `directory` the current one while it lives; then goes back to the previous one when that
// still exists (an earlier test may have removed it), else to the root.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const fs::path& directory) {
        std::error_code error;
        before_ = fs::current_path(error);
        fs::current_path(directory);
    }
    ~CurrentDirectory() {
        std::error_code error;
        fs::current_path(before_, error);
        if (error) fs::current_path("/", error);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path before_;
};

struct Launch {
    std::string target;
    std::string parameters;
    std::string directory;
    int result;
};
bool operator==(const Launch& a, const Launch& b) {
    return a.target == b.target && a.parameters == b.parameters && a.directory == b.directory &&
           a.result == b.result;
}
void PrintTo(const Launch& l, std::ostream* os) {
    *os << l.target << " | " << l.parameters << " | " << l.directory << " | " << l.result;
}

class RecordingListener : public platform::LaunchListener {
public:
    RecordingListener() { platform::SetLaunchListener(this); }
    ~RecordingListener() override { platform::SetLaunchListener(nullptr); }
    void Launched(const platform::LaunchReport& launch) override {
        launches.push_back({launch.target, launch.parameters, launch.directory, launch.result});
    }
    std::vector<Launch> launches;
};

// ---- parameters ----

struct SplitCase {
    const char* name;
    std::string parameters;
    std::vector<std::string> arguments;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ShellExecuteSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(ShellExecuteSplitTest, StartsTheFileWithTheSplitParametersInTheDirectory) {
    const testing_support::TempDir dir;
    fs::create_directories(dir / "work dir");
    const fs::path script = WriteScript(dir, "game.exe", RecorderScript(dir / "record"));

    const int result = platform::ShellExecute(script.string(), GetParam().parameters, (dir / "work dir").string());

    EXPECT_GT(result, 32);
    EXPECT_EQ(testing_support::AwaitFile(dir / "record"), Expected(dir / "work dir", GetParam().arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellExecuteSplitTest,
    testing::Values(
        SplitCase{"game_switches", "-SERVICE -WINDOWMODE 1", {"-SERVICE", "-WINDOWMODE", "1"}},
        SplitCase{"none", "", {}},
        SplitCase{"only_blanks", " \t ", {}},
        SplitCase{"runs_of_blanks_and_tabs", "  a \t b  ", {"a", "b"}},
        SplitCase{"quotes_group_blanks", "\"two words\" x\"y z\"w", {"two words", "xy zw"}},
        SplitCase{"empty_quotes_are_an_argument", "a \"\" b", {"a", "", "b"}},
        SplitCase{"doubled_quote_inside_quotes", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
        SplitCase{"escaped_quote", "a\\\"b", {"a\"b"}},
        SplitCase{"even_backslashes_before_a_quote", "\"a\\\\\" b", {"a\\", "b"}},
        SplitCase{"backslashes_elsewhere_literal", "C:\\game\\vy.exe \\\\x", {"C:\\game\\vy.exe", "\\\\x"}},
        SplitCase{"unclosed_quote_runs_to_the_end", "\"a b", {"a b"}},
        SplitCase{"shell_characters_are_plain", "$HOME;`x`|*", {"$HOME;`x`|*"}}),
    testing_support::CaseName());

// ---- results ----

struct ResultCase {
    const char* name;
    int expected;
    // Makes the target in dir and gives its path and the working directory.
    std::string (*target)(const testing_support::TempDir& dir);
    const char* directory;  // inside dir; "" for none
};
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class ShellExecuteResultTest : public testing::TestWithParam<ResultCase> {};

TEST_P(ShellExecuteResultTest, GivesTheResult) {
    const testing_support::TempDir dir;
    fs::create_directories(dir / "work");
    const std::string target = GetParam().target(dir);
    const std::string directory =
        *GetParam().directory == '\0' ? std::string() : (dir / GetParam().directory).string();
    RecordingListener listener;

    EXPECT_EQ(platform::ShellExecute(target, "a b", directory), GetParam().expected);

    EXPECT_EQ(listener.launches, (std::vector<Launch>{{target, "a b", directory, GetParam().expected}}));
    if (GetParam().expected > 32) {
        EXPECT_TRUE(testing_support::AwaitFile(dir / "record"));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(fs::exists(dir / "record"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellExecuteResultTest,
    testing::Values(
        ResultCase{"started", 42,
                   [](const testing_support::TempDir& d) {
                       return WriteScript(d, "vy.exe", RecorderScript(d / "record")).string();
                   },
                   "work"},
        ResultCase{"started_without_a_directory", 42,
                   [](const testing_support::TempDir& d) {
                       return WriteScript(d, "vy.exe", RecorderScript(d / "record")).string();
                   },
                   ""},
        ResultCase{"missing_file", 2, [](const testing_support::TempDir& d) { return (d / "vy.exe").string(); },
                   "work"},
        ResultCase{"missing_folder_on_the_way", 2,
                   [](const testing_support::TempDir& d) { return (d / "release/vy.exe").string(); }, "work"},
        ResultCase{"empty_target", 2, [](const testing_support::TempDir&) { return std::string(); }, "work"},
        ResultCase{"not_executable", 5,
                   [](const testing_support::TempDir& d) {
                       return WriteScript(d, "vy.exe", RecorderScript(d / "record"),
                                          fs::perms::owner_read | fs::perms::owner_write)
                           .string();
                   },
                   "work"},
        ResultCase{"missing_working_directory", 2,
                   [](const testing_support::TempDir& d) {
                       return WriteScript(d, "vy.exe", RecorderScript(d / "record")).string();
                   },
                   "gone"},
        ResultCase{"executable_of_unknown_format", 31,
                   [](const testing_support::TempDir& d) {
                       return WriteScript(d, "vy.exe", std::string("MZ\x90\0\3\0\0\0", 8)).string();
                   },
                   "work"},
        ResultCase{"fifo", 31,
                   [](const testing_support::TempDir& d) {
                       const std::string path = (d / "vy.exe").string();
                       ::mkfifo(path.c_str(), 0700);
                       return path;
                   },
                   "work"}),
    testing_support::CaseName());

// ---- process hygiene ----

TEST(ShellExecuteTest, LeavesNoChildAndHandsOnNoDescriptor) {
    const testing_support::TempDir dir;
    const fs::path script = WriteScript(dir, "vy.exe", RecorderScript(dir / "record") + "sleep 1\n");
    const int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(::dup2(leaked, kInheritedFd), kInheritedFd);
    ::close(leaked);

    EXPECT_GT(platform::ShellExecute(script.string(), "x", dir.Path().string()), 32);

    // The program is not this process's child even while it runs, so it can never be a zombie.
    EXPECT_EQ(Children(), std::vector<int>{});
    EXPECT_EQ(testing_support::AwaitFile(dir / "record"), Expected(dir.Path(), {"x"}));
    ::close(kInheritedFd);
}

TEST(ShellExecuteTest, RelativeFileIsNamedFromTheCurrentDirectory) {
    const testing_support::TempDir dir;
    fs::create_directories(dir / "work");
    WriteScript(dir, "vy.exe", RecorderScript(dir / "record"));
    int result = 0;
    {
        const CurrentDirectory here(dir.Path());
        result = platform::ShellExecute("./vy.exe", "", (dir / "work").string());
    }

    EXPECT_GT(result, 32);
    EXPECT_EQ(testing_support::AwaitFile(dir / "record"), Expected(dir / "work", {}));
}

// ---- runners ----

// A runner starts instead of the file: its own words, then the file and the parameters, in the
// directory, with its variables over this process's environment; the file only has to exist.
TEST(ShellExecuteTest, RunnerStartsTheFileWithItsWordsAndEnvironment) {
    const testing_support::TempDir dir;
    fs::create_directories(dir / "work");
    const fs::path runner = WriteScript(dir, "runner",
                                        "#!/bin/sh\n{ printf '%s|%s|' \"$KEPT\" \"$SET\"; } > '" +
                                            (dir / "env").string() + ".part' && mv '" + (dir / "env").string() +
                                            ".part' '" + (dir / "env").string() + "'\n" +
                                            RecorderScript(dir / "record"));
    const fs::path game = dir.Write("game.exe", "not executable");
    ::setenv("KEPT", "kept", 1);
    ::setenv("SET", "old", 1);
    RecordingListener listener;
    const platform::Runner with{{runner.string(), "--flag"}, {{"SET", "new"}}};

    EXPECT_GT(platform::ShellExecute(game.string(), "a \"b c\"", (dir / "work").string(), with), 32);

    EXPECT_EQ(testing_support::AwaitFile(dir / "record"), Expected(dir / "work", {"--flag", game.string(), "a", "b c"}));
    EXPECT_EQ(testing_support::AwaitFile(dir / "env"), "kept|new|");
    ASSERT_EQ(listener.launches.size(), 1u);
    EXPECT_EQ(listener.launches[0].target, game.string());
    ::unsetenv("KEPT");
    ::unsetenv("SET");
}

TEST(ShellExecuteTest, RunnerOrFileMissingIsFileNotFound) {
    const testing_support::TempDir dir;
    const fs::path game = dir.Write("game.exe", "x");
    EXPECT_EQ(platform::ShellExecute(game.string(), "", "", {{(dir / "no-runner").string()}, {}}), 2);
    EXPECT_EQ(platform::ShellExecute(game.string(), "", "", {{"no-such-runner-on-path"}, {}}), 2);
    const fs::path runner = WriteScript(dir, "runner", "#!/bin/sh\n");
    EXPECT_EQ(platform::ShellExecute((dir / "missing.exe").string(), "", "", {{runner.string()}, {}}), 2);
}

// A runner named without a folder is found in PATH's absolute folders only: a relative entry
// would make a file of the current folder the runner.
TEST(ShellExecuteTest, RunnerNamedWithoutAFolderIsNotTakenFromARelativePathEntry) {
    const testing_support::TempDir dir;
    const fs::path game = dir.Write("game.exe", "x");
    fs::create_directories(dir / "here/bin");
    WriteScript(dir, "here/bin/planted-runner", RecorderScript(dir / "record"));
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const fs::path savedHere = fs::current_path();
    fs::current_path(dir / "here");
    ::setenv("PATH", "bin:/usr/bin:/bin", 1);
    const int result = platform::ShellExecute(game.string(), "", "", {{"planted-runner"}, {}});
    ::setenv("PATH", ((dir / "here/bin").string() + ":/usr/bin:/bin").c_str(), 1);
    const int found = platform::ShellExecute(game.string(), "", "", {{"planted-runner"}, {}});
    ::setenv("PATH", savedPath.c_str(), 1);
    fs::current_path(savedHere);
    EXPECT_EQ(result, 2);
    EXPECT_GT(found, 32);
    EXPECT_EQ(testing_support::AwaitFile(dir / "record"), Expected(dir / "here", {game.string()}));
}

// ---- addresses and folders: handed to xdg-open ----

class ShellExecuteOpenerTest : public testing::Test {
protected:
    ShellExecuteOpenerTest() : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        fs::create_directories(bin_ / "bin");
        fs::create_directories(bin_ / "empty");
    }
    ~ShellExecuteOpenerTest() override { ::setenv("PATH", path_.c_str(), 1); }

    // Puts a recording xdg-open first in PATH.
    void UseRecordingOpener() {
        WriteScript(bin_, "bin/xdg-open", RecorderScript(bin_ / "record"));
        ::setenv("PATH", ((bin_ / "bin").string() + ":" + path_).c_str(), 1);
    }

    testing_support::TempDir bin_;
    std::string path_;
};

TEST_F(ShellExecuteOpenerTest, AddressesAndFoldersGoToTheOpener) {
    UseRecordingOpener();
    struct Row {
        std::string target;
        std::string directory;
        fs::path expectedDirectory;
    };
    const CurrentDirectory here(bin_ / "empty");
    const std::vector<Row> rows = {{"http://www.tesmarel.example/", "", bin_ / "empty"},
                                   {"https://a.example/x y", (bin_ / "bin").string(), bin_ / "bin"},
                                   {bin_.Path().string(), "", bin_ / "empty"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        fs::remove(bin_ / "record");
        EXPECT_EQ(platform::ShellExecute(row.target, "ignored", row.directory), 42);
        EXPECT_EQ(testing_support::AwaitFile(bin_ / "record"), Expected(row.expectedDirectory, {row.target}));
    }
    EXPECT_EQ(Children(), std::vector<int>{});
}

TEST_F(ShellExecuteOpenerTest, NoOpenerIsNoProgram) {
    ::setenv("PATH", (bin_ / "empty").string().c_str(), 1);
    RecordingListener listener;
    EXPECT_EQ(platform::ShellExecute("http://www.tesmarel.example/", "", ""), 31);
    EXPECT_EQ(listener.launches, (std::vector<Launch>{{"http://www.tesmarel.example/", "", "", 31}}));
}

}  // namespace
