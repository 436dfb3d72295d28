// Tests of the atomic file replacement.
#include "platform/atomic_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/exception.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "tests/support/case_name.h"
#include "tests/support/entry_count.h"
#include "tests/support/forked_child.h"

namespace {

void Replace(const std::filesystem::path& path, const std::string& bytes) {
    platform::AtomicFileWriter writer(path.string());
    ASSERT_TRUE(writer.Open());
    writer.Write(bytes);
    writer.Commit();
}

struct ReplaceCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file yet
    std::string written;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class AtomicReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(AtomicReplaceTest, LeavesExactlyTheNewBytesAndNoTemporaryFile) {
    testing_support::TempDir dir;
    if (GetParam().before) dir.Write("f", *GetParam().before);
    Replace(dir / "f", GetParam().written);
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f"), GetParam().written);
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicReplaceTest,
    testing::Values(ReplaceCase{"creates_a_missing_file", std::nullopt, "7"},
                    ReplaceCase{"replaces_a_longer_file", std::string(5000, 'x'), "12"},
                    ReplaceCase{"replaces_with_empty", "old", ""},
                    ReplaceCase{"binary_bytes", "old", std::string("\r\r\n\0\xFF", 5)}),
    testing_support::CaseName());

// A FIFO or a symbolic link at the target's path is replaced by the new file itself; a link is
// never followed, so the file it leads to (made in another directory) stays as it was.
struct ReplacedEntryCase {
    const char* name;
    void (*make)(const std::filesystem::path& at, const testing_support::TempDir& outside);
};

void PrintTo(const ReplacedEntryCase& c, std::ostream* os) { *os << c.name; }

class AtomicReplaceEntryTest : public testing::TestWithParam<ReplacedEntryCase> {};

TEST_P(AtomicReplaceEntryTest, PutsARegularFileInItsPlace) {
    testing_support::TempDir dir;
    testing_support::TempDir outside;
    GetParam().make(dir / "f", outside);
    const int outsideEntries = testing_support::EntryCount(outside.Path());
    Replace(dir / "f", "new");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "f")));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f"), "new");
    // A new file's permissions, not those of what stood there or of a link's target.
    EXPECT_NE(std::filesystem::status(dir / "f").permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 1);
    EXPECT_EQ(testing_support::EntryCount(outside.Path()), outsideEntries);
    if (outsideEntries > 0) {
        EXPECT_EQ(testing_support::ReadFileBytes(outside / "target"), "outside");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicReplaceEntryTest,
    testing::Values(
        ReplacedEntryCase{"fifo",
                          [](const std::filesystem::path& at, const testing_support::TempDir&) {
                              ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
                          }},
        ReplacedEntryCase{"dangling_link",
                          [](const std::filesystem::path& at, const testing_support::TempDir& outside) {
                              std::filesystem::create_symlink(outside / "target", at);
                          }},
        ReplacedEntryCase{"link_to_a_file_outside",
                          [](const std::filesystem::path& at, const testing_support::TempDir& outside) {
                              std::filesystem::create_symlink(outside.Write("target", "outside"), at);
                          }},
        ReplacedEntryCase{"link_to_a_read_only_file_outside",
                          [](const std::filesystem::path& at, const testing_support::TempDir& outside) {
                              const auto target = outside.Write("target", "outside");
                              std::filesystem::permissions(target, std::filesystem::perms::owner_read);
                              std::filesystem::create_symlink(target, at);
                          }}),
    testing_support::CaseName());

TEST(AtomicFileWriterTest, DirectoryInPlaceFailsAtCommitAndStays) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / "f");
    dir.Write("f/kept", "kept");
    platform::AtomicFileWriter writer((dir / "f").string());
    ASSERT_TRUE(writer.Open());
    writer.Write("new");
    try {
        writer.Commit();
        ADD_FAILURE() << "committed";
    } catch (const platform::FileException& error) {
        EXPECT_EQ(error.OsError(), EISDIR);
        EXPECT_EQ(error.Path(), (dir / "f").string());
    }
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f/kept"), "kept");
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 1);
}

TEST(AtomicFileWriterTest, UnfinishedWriterLeavesTheOldFileAndRemovesItsTemporary) {
    testing_support::TempDir dir;
    dir.Write("f", "old");
    {
        platform::AtomicFileWriter writer((dir / "f").string());
        ASSERT_TRUE(writer.Open());
        writer.Write("new");
        EXPECT_EQ(testing_support::EntryCount(dir.Path()), 2);  // the temporary lies beside the target
    }
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f"), "old");
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 1);
}

TEST(AtomicFileWriterTest, KeepsTheFilePermissions) {
    testing_support::TempDir dir;
    const auto path = dir.Write("f", "old");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    Replace(path, "new");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST(AtomicFileWriterTest, NewFileGetsTheGivenPermissionsFromItsCreation) {
    testing_support::TempDir dir;
    platform::AtomicFileWriter writer((dir / "secret").string());
    ASSERT_TRUE(writer.Open(0600));
    // The temporary file already carries them before any byte is written.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    writer.Write("key");
    writer.Commit();
    EXPECT_EQ(std::filesystem::status(dir / "secret").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(AtomicFileWriterTest, CommitNewCreatesAMissingFile) {
    testing_support::TempDir dir;
    platform::AtomicFileWriter writer((dir / "f").string());
    ASSERT_TRUE(writer.Open());
    writer.Write("new");
    writer.CommitNew();
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f"), "new");
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 1);
}

// Whatever has the name by the commit stays as it was, and the temporary file goes.
struct ExistingEntryCase {
    const char* name;
    void (*make)(const std::filesystem::path& at);
};

void PrintTo(const ExistingEntryCase& c, std::ostream* os) { *os << c.name; }

class CommitNewTest : public testing::TestWithParam<ExistingEntryCase> {};

TEST_P(CommitNewTest, LeavesWhatHasTheNameAlone) {
    testing_support::TempDir dir;
    platform::AtomicFileWriter writer((dir / "f").string());
    ASSERT_TRUE(writer.Open());
    writer.Write("new");
    GetParam().make(dir / "f");
    try {
        writer.CommitNew();
        FAIL() << "replaced";
    } catch (const platform::FileException& error) {
        EXPECT_EQ(error.OsError(), EEXIST);
    }
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 1);
    EXPECT_NE(testing_support::ReadFileBytes(dir / "f"), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitNewTest,
    testing::Values(
        ExistingEntryCase{"file", [](const std::filesystem::path& at) { std::ofstream(at) << "old"; }},
        ExistingEntryCase{"dangling_link",
                          [](const std::filesystem::path& at) { std::filesystem::create_symlink("nowhere", at); }},
        ExistingEntryCase{"directory", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }}),
    testing_support::CaseName());

TEST(AtomicFileWriterTest, MissingDirectoryFailsToOpen) {
    testing_support::TempDir dir;
    platform::AtomicFileWriter writer((dir / "missing" / "f").string());
    EXPECT_FALSE(writer.Open());
    EXPECT_EQ(errno, ENOENT);
}

// Child bodies of the death tests: each ends the child with 0 when the case holds.
[[noreturn]] void OpenReadOnlyFileAsUnprivilegedUser(const std::filesystem::path& path) {
    testing_support::DropPrivileges();
    platform::AtomicFileWriter writer(path.string());
    std::exit(writer.Open() ? 1 : (errno == EACCES ? 0 : 2));
}

[[noreturn]] void ReplaceWithWritesFailing(const std::filesystem::path& path) {
    testing_support::FailEveryFileGrowth();
    platform::AtomicFileWriter writer(path.string());
    if (!writer.Open()) std::exit(3);
    try {
        writer.Write("new");
        writer.Commit();
    } catch (const platform::FileException& error) {
        std::exit(error.OsError() == EFBIG && error.Path() == path.string() ? 0 : 2);
    }
    std::exit(1);
}

TEST(AtomicFileWriterDeathTest, ReadOnlyFileFailsToOpenForAnUnprivilegedUser) {
    testing_support::TempDir dir;
    testing_support::GiveToUnprivilegedUser(dir.Path());
    const auto path = dir.Write("f", "old");
    testing_support::GiveToUnprivilegedUser(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EXIT(OpenReadOnlyFileAsUnprivilegedUser(path), testing::ExitedWithCode(0), "");
    EXPECT_EQ(testing_support::ReadFileBytes(path), "old");
}

TEST(AtomicFileWriterDeathTest, FailedWriteThrowsAndKeepsTheOldContent) {
    testing_support::TempDir dir;
    const auto path = dir.Write("f", "old content");
    EXPECT_EXIT(ReplaceWithWritesFailing(path), testing::ExitedWithCode(0), "");
    EXPECT_EQ(testing_support::ReadFileBytes(path), "old content");
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 1);
}

}  // namespace

TEST(AtomicFileWriterTest, TemporaryFilesOfKilledWritersAreRemovedByTheNextOpen) {
    testing_support::TempDir dir;
    const auto target = dir / "updater.revision.txt";
    // A writer killed between its write and its rename: its process is gone.
    const auto child = testing_support::RunInForkedChild([&target] {
        platform::AtomicFileWriter writer(target.string());
        if (!writer.Open()) std::_Exit(1);
        writer.Write("1201");
        std::_Exit(0);  // no destructor: the temporary file stays
    });
    ASSERT_EQ(child.exitCode, 0);
    ASSERT_EQ(testing_support::EntryCount(dir.Path()), 1);
    // Files that only look alike stay: another name, a live process, not a temporary.
    dir.Write("updater.revision.txt." + std::to_string(::getppid()) + ".0.tmp", "live");
    dir.Write("other.txt.99999999.0.tmp", "other");
    dir.Write("updater.revision.txt.notes", "notes");

    Replace(target, "1202");
    EXPECT_EQ(testing_support::ReadFileBytes(target), "1202");
    EXPECT_EQ(testing_support::EntryCount(dir.Path()), 4);  // the abandoned one is gone
}
