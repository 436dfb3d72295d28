// Tests of the /proc process list.
#include "platform/process_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/forked_child.h"
#include "tests/support/renamed_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {


bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ProcProcessListerTest, ListsTheTestItself) {
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(Contains(*names, "platform_test"));
}

// The executable's whole name: letter case and extension kept, and longer than the 15 bytes that
// comm holds. Not the blocked name of the test configuration: updaters started by tests running
// beside this one would warn about it.
TEST(ProcProcessListerTest, ListsTheExecutableNameWhole) {
    for (const char* name : {"MixedCase.EXE", "a-very-long-program-name.exe"}) {
        SCOPED_TRACE(name);
        testing_support::TempDir dir;
        testing_support::RenamedProcess sleeper(dir / name);
        const auto names = platform::ProcProcessLister().ExecutableNames();
        ASSERT_TRUE(names);
        EXPECT_TRUE(Contains(*names, name));
    }
}

TEST(ProcProcessListerTest, OtherUsersProcessesAreListedByTheirCommandName) {
    testing_support::TempDir dir;
    testing_support::RenamedProcess sleeper(dir / "Foreign.EXE");
    // As another user the exe link of this root-owned process cannot be read; comm names it.
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::DropPrivileges();
        const auto names = platform::ProcProcessLister().ExecutableNames();
        std::exit(names && Contains(*names, "Foreign.EXE") ? 0 : 1);
    });
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST(ProcProcessListerTest, RemovedExecutableKeepsItsName) {
    testing_support::TempDir dir;
    testing_support::RenamedProcess sleeper(dir / "gone.exe");
    std::filesystem::remove(dir / "gone.exe");
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(Contains(*names, "gone.exe"));
}

TEST(ProcProcessListerTest, TwoProcessesOfOneNameAreListedTwice) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "b");
    testing_support::RenamedProcess first(dir / "a" / "twin.exe");
    testing_support::RenamedProcess second(dir / "b" / "twin.exe");
    const auto names = platform::ProcProcessLister().ExecutableNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(std::count(names->begin(), names->end(), "twin.exe"), 2);
}

}  // namespace
