// Tests of the binary file: open modes, positions and explicit offsets past 4 GiB, failures.
#include "platform/binary_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/exception.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::BinaryFile;
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// What Open makes of an existing file "abc", per mode.
struct ModeCase {
    const char* name;
    BinaryFile::Mode mode;
    std::string contentAfterOpen;
    bool readable;
    std::optional<std::string> contentAfterWritingZ;  // nothing: writing is refused
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class BinaryFileModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(BinaryFileModeTest, KeepsOrTruncatesAndAllowsItsAccess) {
    const ModeCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string path = dir.Write("f", "abc").string();
    BinaryFile file;
    ASSERT_TRUE(file.Open(path, c.mode));
    EXPECT_EQ(file.LastError(), 0);
    EXPECT_EQ(file.Size(), c.contentAfterOpen.size());
    char byte = 0;
    if (c.readable) {
        EXPECT_EQ(file.ReadAt(&byte, 1, 0), c.contentAfterOpen.empty() ? 0u : 1u);
    } else {
        EXPECT_THROW(file.ReadAt(&byte, 1, 0), platform::FileException);
    }
    if (c.contentAfterWritingZ) {
        file.WriteAt("Z", 1, 0);
        file.Close();
        EXPECT_EQ(testing_support::ReadFileBytes(path), *c.contentAfterWritingZ);
    } else {
        EXPECT_THROW(file.WriteAt("Z", 1, 0), platform::FileException);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BinaryFileModeTest,
    testing::Values(ModeCase{"read", BinaryFile::Mode::Read, "abc", true, std::nullopt},
                    ModeCase{"read_write", BinaryFile::Mode::ReadWrite, "abc", true, "Zbc"},
                    ModeCase{"create_truncates", BinaryFile::Mode::Create, "", true, "Z"},
                    ModeCase{"write_keep", BinaryFile::Mode::WriteKeep, "abc", false, "Zbc"},
                    ModeCase{"write_truncate", BinaryFile::Mode::WriteTruncate, "", false, "Z"},
                    ModeCase{"read_sole", BinaryFile::Mode::ReadSole, "abc", true, std::nullopt},
                    ModeCase{"write_sole", BinaryFile::Mode::WriteSole, "abc", false, "Zbc"}),
    testing_support::CaseName());

TEST(BinaryFileTest, ModesThatCreateMakeAMissingFile) {
    testing_support::TempDir dir;
    for (const auto mode : {BinaryFile::Mode::Create, BinaryFile::Mode::WriteKeep, BinaryFile::Mode::WriteTruncate,
                            BinaryFile::Mode::CreateExclusive}) {
        const std::string path = (dir / ("new" + std::to_string(static_cast<int>(mode)))).string();
        BinaryFile file;
        ASSERT_TRUE(file.Open(path, mode)) << path;
        EXPECT_EQ(file.Size(), 0u);
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
}

TEST(BinaryFileTest, ReadsAndWritesAtTheCurrentPosition) {
    testing_support::TempDir dir;
    BinaryFile file;
    ASSERT_TRUE(file.Open((dir / "f").string(), BinaryFile::Mode::Create));
    file.Write("hello world", 11);
    EXPECT_EQ(file.Seek(6, BinaryFile::Origin::Begin), 6u);
    char word[8] = {};
    EXPECT_EQ(file.Read(word, sizeof word), 5u);  // fewer only at the end
    EXPECT_EQ(std::string(word, 5), "world");
    EXPECT_EQ(file.Seek(-5, BinaryFile::Origin::End), 6u);
    file.Write("WORLD", 5);
    EXPECT_EQ(file.Seek(0, BinaryFile::Origin::Current), 11u);
    // Explicit offsets leave the position alone.
    char first[5] = {};
    EXPECT_EQ(file.ReadAt(first, sizeof first, 0), 5u);
    EXPECT_EQ(std::string(first, 5), "hello");
    EXPECT_EQ(file.Seek(0, BinaryFile::Origin::Current), 11u);
    file.Truncate(5);
    EXPECT_EQ(file.Size(), 5u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f"), "hello");
}

// A sparse file: nothing but the written bytes takes room on the disk.
TEST(BinaryFileTest, OffsetsAndSizesPastFourGibibytes) {
    testing_support::TempDir dir;
    BinaryFile file;
    ASSERT_TRUE(file.Open((dir / "sparse").string(), BinaryFile::Mode::Create));
    const std::uint64_t far = 5 * kGiB + 3;
    file.WriteAt("far", 3, far);
    EXPECT_EQ(file.Size(), far + 3);
    char back[3] = {};
    EXPECT_EQ(file.ReadAt(back, 3, far), 3u);
    EXPECT_EQ(std::string(back, 3), "far");
    // The hole reads as zeros; a read across the end stops there.
    char hole[4] = {1, 1, 1, 1};
    EXPECT_EQ(file.ReadAt(hole, 4, 4 * kGiB), 4u);
    EXPECT_EQ(std::string(hole, 4), std::string(4, '\0'));
    EXPECT_EQ(file.ReadAt(back, 3, far + 1), 2u);
    // Positions too.
    EXPECT_EQ(file.Seek(static_cast<std::int64_t>(far), BinaryFile::Origin::Begin), far);
    EXPECT_EQ(file.Read(back, 3), 3u);
    EXPECT_EQ(std::string(back, 3), "far");
    EXPECT_EQ(file.Seek(0, BinaryFile::Origin::End), far + 3);
    file.Write("!", 1);
    EXPECT_EQ(file.Size(), far + 4);
    file.Truncate(4 * kGiB + 1);
    EXPECT_EQ(file.Size(), 4 * kGiB + 1);
}

TEST(BinaryFileTest, ReservedSpaceTakesBlocksButNotSize) {
    testing_support::TempDir dir;
    BinaryFile file;
    ASSERT_TRUE(file.Open((dir / "reserved").string(), BinaryFile::Mode::Create));
    file.Write("abc", 3);
    file.ReserveSpace(4 << 20);
    EXPECT_EQ(file.Size(), 3u);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "reserved").c_str(), &status), 0);
    // Where the file system cannot reserve, the hint does nothing at all.
    if (status.st_blocks * 512 < (4 << 20)) GTEST_SKIP() << "no fallocate on this file system";
    // The writes that follow land in the reserved room as in any file.
    file.WriteAt("xyz", 3, 1 << 20);
    EXPECT_EQ(file.Size(), (1u << 20) + 3);
    char back[3] = {};
    EXPECT_EQ(file.ReadAt(back, 3, 0), 3u);
    EXPECT_EQ(std::string(back, 3), "abc");
}

// Failures of Open: false with the system's error number, the path kept.
struct OpenFailureCase {
    const char* name;
    std::string path;  // inside the test directory, which holds a directory "d" and a file "f"
    BinaryFile::Mode mode;
    int error;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class BinaryFileOpenFailureTest : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(BinaryFileOpenFailureTest, ReportsErrnoAndKeepsThePath) {
    const OpenFailureCase& c = GetParam();
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir / "d");
    dir.Write("f", "file");
    const std::string path = (dir / c.path).string();
    BinaryFile file;
    EXPECT_FALSE(file.Open(path, c.mode));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.LastError(), c.error);
    EXPECT_EQ(file.Path(), path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryFileOpenFailureTest,
    testing::Values(OpenFailureCase{"missing_file", "missing", BinaryFile::Mode::Read, ENOENT},
                    OpenFailureCase{"missing_for_update", "missing", BinaryFile::Mode::ReadWrite, ENOENT},
                    OpenFailureCase{"missing_folder", "nowhere/f", BinaryFile::Mode::Create, ENOENT},
                    OpenFailureCase{"below_a_file", "f/x", BinaryFile::Mode::Create, ENOTDIR},
                    OpenFailureCase{"directory_for_reading", "d", BinaryFile::Mode::Read, EISDIR},
                    OpenFailureCase{"directory_for_writing", "d", BinaryFile::Mode::WriteKeep, EISDIR}),
    testing_support::CaseName());

// The modes for files the program owns take nothing but a regular file with one name (or, to
// create, nothing at all): what a link leads to is never opened, created or changed, and a FIFO
// is not waited for.
struct SoleCase {
    const char* name;
    const char* path;  // in a folder with "f", hard link "hard" and "other" to one file, link
                       // "link" to "elsewhere", dangling link "dangling", FIFO "fifo", folder "d"
    BinaryFile::Mode mode;
    int error;
};

void PrintTo(const SoleCase& c, std::ostream* os) { *os << c.name; }

class BinaryFileSoleTest : public testing::TestWithParam<SoleCase> {};

TEST_P(BinaryFileSoleTest, RefusesWhatIsNotAFileOfItsOwn) {
    const SoleCase& c = GetParam();
    testing_support::TempDir dir;
    dir.Write("f", "file");
    dir.Write("other", "other");
    std::filesystem::create_hard_link(dir / "other", dir / "hard");
    const std::string elsewhere = dir.Write("elsewhere", "elsewhere").string();
    std::filesystem::create_symlink(elsewhere, dir / "link");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "d");

    BinaryFile file;
    EXPECT_FALSE(file.Open((dir / c.path).string(), c.mode));
    EXPECT_EQ(file.LastError(), c.error);
    EXPECT_EQ(testing_support::ReadFileBytes(elsewhere), "elsewhere");
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "other"), "other");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryFileSoleTest,
    testing::Values(SoleCase{"read_through_a_link", "link", BinaryFile::Mode::ReadSole, ELOOP},
                    SoleCase{"write_through_a_link", "link", BinaryFile::Mode::WriteSole, ELOOP},
                    SoleCase{"write_through_a_dangling_link", "dangling", BinaryFile::Mode::WriteSole, ELOOP},
                    SoleCase{"read_a_hard_link", "hard", BinaryFile::Mode::ReadSole, EMLINK},
                    SoleCase{"write_a_hard_link", "hard", BinaryFile::Mode::WriteSole, EMLINK},
                    SoleCase{"read_a_fifo", "fifo", BinaryFile::Mode::ReadSole, EINVAL},
                    SoleCase{"write_a_fifo_without_reader", "fifo", BinaryFile::Mode::WriteSole, ENXIO},
                    SoleCase{"read_a_directory", "d", BinaryFile::Mode::ReadSole, EISDIR},
                    SoleCase{"write_a_missing_file", "missing", BinaryFile::Mode::WriteSole, ENOENT},
                    SoleCase{"create_over_a_file", "f", BinaryFile::Mode::CreateExclusive, EEXIST},
                    SoleCase{"create_through_a_link", "link", BinaryFile::Mode::CreateExclusive, EEXIST},
                    SoleCase{"create_through_a_dangling_link", "dangling", BinaryFile::Mode::CreateExclusive,
                             EEXIST},
                    SoleCase{"create_over_a_fifo", "fifo", BinaryFile::Mode::CreateExclusive, EEXIST}),
    testing_support::CaseName());

// Failures of the operations on an open file: FileException with errno and the file's path.
struct OperationFailureCase {
    const char* name;
    BinaryFile::Mode mode;
    std::function<void(BinaryFile&)> operation;
    int error;
};

void PrintTo(const OperationFailureCase& c, std::ostream* os) { *os << c.name; }

class BinaryFileOperationFailureTest : public testing::TestWithParam<OperationFailureCase> {};

TEST_P(BinaryFileOperationFailureTest, RaisesErrnoWithThePath) {
    const OperationFailureCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string path = dir.Write("f", "content").string();
    BinaryFile file;
    ASSERT_TRUE(file.Open(path, c.mode));
    try {
        c.operation(file);
        FAIL() << "no exception";
    } catch (const platform::FileException& failure) {
        EXPECT_EQ(failure.OsError(), c.error);
        EXPECT_EQ(failure.Path(), path);
    }
}

char buffer[16];

INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryFileOperationFailureTest,
    testing::Values(
        OperationFailureCase{"write_to_a_file_opened_for_reading", BinaryFile::Mode::Read,
                             [](BinaryFile& f) { f.Write("x", 1); }, EBADF},
        OperationFailureCase{"read_from_a_file_opened_for_writing", BinaryFile::Mode::WriteKeep,
                             [](BinaryFile& f) { f.Read(buffer, sizeof buffer); }, EBADF},
        OperationFailureCase{"truncate_a_file_opened_for_reading", BinaryFile::Mode::Read,
                             [](BinaryFile& f) { f.Truncate(0); }, EINVAL},
        OperationFailureCase{"seek_before_the_start", BinaryFile::Mode::Read,
                             [](BinaryFile& f) { f.Seek(-1, BinaryFile::Origin::Begin); }, EINVAL}),
    testing_support::CaseName());

TEST(BinaryFileTest, MovingHandsTheOpenFileOver) {
    testing_support::TempDir dir;
    BinaryFile first;
    ASSERT_TRUE(first.Open(dir.Write("f", "abc").string(), BinaryFile::Mode::Read));
    BinaryFile second = std::move(first);
    EXPECT_TRUE(second.IsOpen());
    EXPECT_EQ(second.Path(), (dir / "f").string());
    EXPECT_EQ(second.Size(), 3u);
    second = BinaryFile();
    EXPECT_FALSE(second.IsOpen());
}

}  // namespace
