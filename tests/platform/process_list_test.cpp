// Tests of the /proc process list.
#include "platform/process_list.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

// A copy of sleep(1) under another name, running until the object goes away.
class RenamedSleeper {
public:
    RenamedSleeper(const std::filesystem::path& executable) {
        std::filesystem::copy_file("/bin/sleep", executable);
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string program = executable.string();
            ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the exec has happened, so /proc shows the new image.
        const std::string exeLink = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 500; ++i) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(exeLink, ignored).filename() == executable.filename()) {
                break;
            }
            ::usleep(10000);
        }
    }
    ~RenamedSleeper() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ProcProcessListerTest, ListsTheTestItself) {
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(Contains(*names, "platform_test"));
}

TEST(ProcProcessListerTest, ListsTheExecutableNameWithCaseAndExtension) {
    testing_support::TempDir dir;
    RenamedSleeper sleeper(dir / "MsnShell.EXE");
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(Contains(*names, "MsnShell.EXE"));
}

TEST(ProcProcessListerTest, OtherUsersProcessesAreListedByTheirCommandName) {
    testing_support::TempDir dir;
    RenamedSleeper sleeper(dir / "Foreign.EXE");
    // As another user the exe link of this root-owned process cannot be read; comm names it.
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::DropPrivileges();
        const auto names = platform::ProcProcessLister().ExecutableNames();
        std::exit(names && Contains(*names, "Foreign.EXE") ? 0 : 1);
    });
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST(ProcProcessListerTest, NameLongerThanCommIsComplete) {
    testing_support::TempDir dir;
    RenamedSleeper sleeper(dir / "a-very-long-program-name.exe");
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(Contains(*names, "a-very-long-program-name.exe"));
}

TEST(ProcProcessListerTest, RemovedExecutableKeepsItsName) {
    testing_support::TempDir dir;
    RenamedSleeper sleeper(dir / "gone.exe");
    std::filesystem::remove(dir / "gone.exe");
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(Contains(*names, "gone.exe"));
}

TEST(ProcProcessListerTest, TwoProcessesOfOneNameAreListedTwice) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "b");
    RenamedSleeper first(dir / "a" / "twin.exe");
    RenamedSleeper second(dir / "b" / "twin.exe");
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(std::count(names->begin(), names->end(), "twin.exe"), 2);
}

}  // namespace
