// Tests of the single-instance lock.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "tests/support/case_name.h"

namespace {

using Result = platform::InstanceLock::Result;
constexpr const char* kName = "urScoryhb$%&%%^@&^*($#";

std::string DirOf(const testing_support::TempDir& dir) { return dir.Path().string() + "/"; }

// Tries the lock in a forked child and returns what the child got.
Result AcquireInAnotherProcess(const std::string& dir) {
    const pid_t child = ::fork();
    if (child == 0) {
        platform::InstanceLock lock;
        ::_exit(static_cast<int>(lock.Acquire(dir, kName)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<Result>(WEXITSTATUS(status));
}

struct NameCase {
    const char* name;
    std::string lockName;
    std::string fileName;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class LockFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(LockFileNameTest, EscapesEveryByteOutsideThePlainSet) {
    EXPECT_EQ(platform::InstanceLock::FileNameFor(GetParam().lockName), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFileNameTest,
    testing::Values(
        NameCase{"updater_mutex", kName, "urScoryhb%24%25%26%25%25%5E%40%26%5E%2A%28%24%23"},
        NameCase{"plain_bytes_stay", "Az09._-", "Az09._-"},
        NameCase{"slash_cannot_leave_the_directory", "../x", "..%2Fx"},
        NameCase{"high_bytes", "\xED\x95\x9C", "%ED%95%9C"},
        NameCase{"blank", "a b", "a%20b"}),
    testing_support::CaseName());

struct DirectoryCase {
    const char* name;
    const char* runtimeDir;  // nullptr: unset
    std::string expected;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class LockDirectoryTest : public testing::TestWithParam<DirectoryCase> {};

TEST_P(LockDirectoryTest, UsesTheRuntimeDirectoryElseTmp) {
    if (GetParam().runtimeDir == nullptr) {
        ::unsetenv("XDG_RUNTIME_DIR");
    } else {
        ::setenv("XDG_RUNTIME_DIR", GetParam().runtimeDir, 1);
    }
    EXPECT_EQ(platform::InstanceLock::DefaultDirectory(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockDirectoryTest,
    testing::Values(DirectoryCase{"unset", nullptr, "/tmp/"}, DirectoryCase{"empty", "", "/tmp/"},
                    DirectoryCase{"relative_is_ignored", "run/user", "/tmp/"},
                    DirectoryCase{"absolute", "/run/user/1000", "/run/user/1000/"},
                    DirectoryCase{"absolute_with_slash", "/run/user/1000/", "/run/user/1000/"}),
    testing_support::CaseName());

TEST(InstanceLockTest, FirstAcquireSucceedsAndCreatesTheLockFile) {
    testing_support::TempDir dir;
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(DirOf(dir), kName), Result::Acquired);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(std::filesystem::exists(dir / platform::InstanceLock::FileNameFor(kName)));
}

TEST(InstanceLockTest, AnotherProcessFindsItHeld) {
    testing_support::TempDir dir;
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(DirOf(dir), kName), Result::Acquired);
    EXPECT_EQ(AcquireInAnotherProcess(DirOf(dir)), Result::HeldElsewhere);
}

TEST(InstanceLockTest, ReleasedLockCanBeTakenAgain) {
    testing_support::TempDir dir;
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(DirOf(dir), kName), Result::Acquired);
    lock.Release();
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(AcquireInAnotherProcess(DirOf(dir)), Result::Acquired);
}

TEST(InstanceLockTest, LockOfAKilledProcessIsFree) {
    testing_support::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        platform::InstanceLock lock;
        const char got = lock.Acquire(DirOf(dir), kName) == Result::Acquired ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &got, 1);
        ::pause();
        ::_exit(0);
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'y');
    EXPECT_EQ(AcquireInAnotherProcess(DirOf(dir)), Result::HeldElsewhere);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(AcquireInAnotherProcess(DirOf(dir)), Result::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLockTest, StaleLockFileLeftOnDiskDoesNotBlock) {
    testing_support::TempDir dir;
    dir.Write(platform::InstanceLock::FileNameFor(kName), "left by a crashed updater");
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(DirOf(dir), kName), Result::Acquired);
}

TEST(InstanceLockTest, LockFileIsReadableByAllWhateverTheUmask) {
    testing_support::TempDir dir;
    const mode_t previous = ::umask(077);
    platform::InstanceLock lock;
    const Result result = lock.Acquire(DirOf(dir), kName);
    ::umask(previous);
    ASSERT_EQ(result, Result::Acquired);
    EXPECT_EQ(std::filesystem::status(dir / platform::InstanceLock::FileNameFor(kName)).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST(InstanceLockTest, LockFileLeftByAnotherUserCanStillBeTaken) {
    testing_support::TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    {
        platform::InstanceLock lock;
        ASSERT_EQ(lock.Acquire(DirOf(dir), kName), Result::Acquired);
    }
    const auto outcome = testing_support::RunInForkedChild([&] {
        testing_support::DropPrivileges();
        platform::InstanceLock lock;
        std::exit(lock.Acquire(DirOf(dir), kName) == Result::Acquired ? 0 : 1);
    });
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST(InstanceLockTest, MissingDirectoryCannotCreate) {
    testing_support::TempDir dir;
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(DirOf(dir) + "missing/", kName), Result::CannotCreate);
    EXPECT_FALSE(lock.Held());
}

TEST(InstanceLockTest, SymlinkInPlaceOfTheLockFileCannotCreate) {
    testing_support::TempDir dir;
    std::filesystem::create_symlink(dir / "elsewhere",
                                    dir / platform::InstanceLock::FileNameFor(kName));
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(DirOf(dir), kName), Result::CannotCreate);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(InstanceLockTest, ProgramsStartedLaterDoNotInheritTheLock) {
    testing_support::TempDir dir;
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(DirOf(dir), kName), Result::Acquired);
    // A started program (the game) that outlives the updater must not keep the lock, so the
    // descriptor holding it is close-on-exec.
    const std::string lockFile = (dir / platform::InstanceLock::FileNameFor(kName)).string();
    int fdCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == lockFile) {
            const int fd = std::stoi(entry.path().filename().string());
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ++fdCount;
        }
    }
    EXPECT_EQ(fdCount, 1);
}

}  // namespace
