// Tests of the single-instance lock.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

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

TEST(InstanceLockTest, LockFileIsPrivateWhateverTheUmask) {
    testing_support::TempDir dir;
    // Another user who could open the file could hold the lock and keep the updater from starting.
    const mode_t previous = ::umask(0);
    platform::InstanceLock lock;
    const Result result = lock.Acquire(DirOf(dir), kName);
    ::umask(previous);
    ASSERT_EQ(result, Result::Acquired);
    EXPECT_EQ(std::filesystem::status(dir / platform::InstanceLock::FileNameFor(kName)).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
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

// ---- what may stand at the lock's name in a shared folder ----
//
// A folder like /tmp (sticky, writable by all) in which another user (the test, as root) planted
// something at the lock's name; the updater runs as the unprivileged user. It must neither wait
// nor follow, and it takes its own per-user name when the shared one is not its lock file.

enum class Planted {
    Nothing,
    OwnFile,                // a lock file the user left, only the user may open
    OwnFileOthersMayOpen,   // the user's, but readable by all: others could hold it
    Fifo,
    Directory,
    LinkToAFileOfTheUser,   // a link to a private file of the user, elsewhere
    DanglingLink,
    Socket,
    ForeignFile,            // another user's regular file, readable by all
    ForeignPrivateFile,     // another user's regular file the user may not open
};

struct PlantedCase {
    const char* name;
    Planted planted;
    bool perUserName;  // the lock is taken at the per-user name, else at the shared one
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

void BindSocket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    ASSERT_LT(text.size(), sizeof address.sun_path);
    std::copy(text.begin(), text.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

void Plant(Planted planted, const testing_support::TempDir& dir, const testing_support::TempDir& elsewhere) {
    namespace fs = std::filesystem;
    const fs::path path = dir / platform::InstanceLock::FileNameFor(kName);
    const auto ownFile = [](const fs::path& file, fs::perms perms) {
        std::ofstream(file) << "left";
        testing_support::GiveToUnprivilegedUser(file);
        fs::permissions(file, perms);
    };
    switch (planted) {
        case Planted::Nothing: return;
        case Planted::OwnFile: return ownFile(path, fs::perms::owner_read | fs::perms::owner_write);
        case Planted::OwnFileOthersMayOpen: return ownFile(path, fs::perms::owner_read | fs::perms::others_read);
        case Planted::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); return;
        case Planted::Directory: fs::create_directory(path); return;
        case Planted::LinkToAFileOfTheUser:
            ownFile(elsewhere / "target", fs::perms::owner_read | fs::perms::owner_write);
            fs::create_symlink(elsewhere / "target", path);
            return;
        case Planted::DanglingLink: fs::create_symlink(elsewhere / "target", path); return;
        case Planted::Socket: BindSocket(path); return;
        case Planted::ForeignFile:
            std::ofstream(path) << "theirs";
            fs::permissions(path, fs::perms::owner_read | fs::perms::others_read);
            return;
        case Planted::ForeignPrivateFile:
            std::ofstream(path) << "theirs";
            fs::permissions(path, fs::perms::owner_read);
            return;
    }
}

// A folder anyone may create entries in, each removable only by its owner, as /tmp is.
void ShareLikeTmp(const testing_support::TempDir& dir) {
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
}

// Takes the lock in a child as the unprivileged user, which ends by a signal after 10 s of waiting;
// the child reports "<result> <file name held>".
testing_support::ChildOutcome AcquireAsUnprivilegedUser(const std::string& dir) {
    return testing_support::RunInForkedChild([&dir] {
        testing_support::DropPrivileges();
        ::alarm(10);
        platform::InstanceLock lock;
        const Result result = lock.Acquire(dir, kName);
        std::fprintf(stderr, "%d %s", static_cast<int>(result),
                     std::filesystem::path(lock.Path()).filename().c_str());
    });
}

std::string Reported(Result result, const std::string& file) {
    return std::to_string(static_cast<int>(result)) + " " + file;
}

class PlantedLockTest : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLockTest, NeverWaitsNorFollowsAndStartsOnItsOwnName) {
    const PlantedCase& c = GetParam();
    testing_support::TempDir dir;
    testing_support::TempDir elsewhere;
    ShareLikeTmp(dir);
    ShareLikeTmp(elsewhere);
    Plant(c.planted, dir, elsewhere);
    const auto before = std::filesystem::symlink_status(dir / platform::InstanceLock::FileNameFor(kName)).type();

    const auto outcome = AcquireAsUnprivilegedUser(DirOf(dir));

    const std::string file = c.perUserName
                                 ? platform::InstanceLock::FileNameFor(kName) + ".uid-" +
                                       std::to_string(testing_support::kUnprivilegedUid)
                                 : platform::InstanceLock::FileNameFor(kName);
    EXPECT_EQ(outcome.exitCode, 100);
    EXPECT_EQ(outcome.errorOutput, Reported(Result::Acquired, file));
    if (c.planted != Planted::Nothing) {
        // What was planted is left as it was.
        EXPECT_EQ(std::filesystem::symlink_status(dir / platform::InstanceLock::FileNameFor(kName)).type(), before);
    }
    if (c.planted == Planted::DanglingLink) {
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "target"));  // a followed link would create it
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLockTest,
    testing::Values(PlantedCase{"nothing", Planted::Nothing, false},
                    PlantedCase{"own_lock_file", Planted::OwnFile, false},
                    PlantedCase{"own_file_others_may_open", Planted::OwnFileOthersMayOpen, true},
                    PlantedCase{"fifo", Planted::Fifo, true},
                    PlantedCase{"directory", Planted::Directory, true},
                    PlantedCase{"link_to_a_file_of_the_user", Planted::LinkToAFileOfTheUser, true},
                    PlantedCase{"dangling_link", Planted::DanglingLink, true},
                    PlantedCase{"socket", Planted::Socket, true},
                    PlantedCase{"foreign_file", Planted::ForeignFile, true},
                    PlantedCase{"foreign_private_file", Planted::ForeignPrivateFile, true}),
    testing_support::CaseName());

TEST(InstanceLockTest, ForeignThingsAtBothNamesCannotCreateWithoutWaiting) {
    testing_support::TempDir dir;
    ShareLikeTmp(dir);
    const std::string perUser =
        platform::InstanceLock::FileNameFor(kName) + ".uid-" + std::to_string(testing_support::kUnprivilegedUid);
    ASSERT_EQ(::mkfifo((dir / platform::InstanceLock::FileNameFor(kName)).c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo((dir / perUser).c_str(), 0666), 0);
    const auto outcome = AcquireAsUnprivilegedUser(DirOf(dir));
    EXPECT_EQ(outcome.exitCode, 100);
    EXPECT_EQ(outcome.errorOutput, Reported(Result::CannotCreate, ""));
}

TEST(InstanceLockTest, PerUserNameStillAdmitsOneUpdater) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / platform::InstanceLock::FileNameFor(kName));
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(DirOf(dir), kName), Result::Acquired);
    EXPECT_EQ(lock.Path(), DirOf(dir) + platform::InstanceLock::PerUserFileNameFor(kName));
    EXPECT_EQ(AcquireInAnotherProcess(DirOf(dir)), Result::HeldElsewhere);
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
