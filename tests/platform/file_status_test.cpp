// Tests of file status: kinds, links followed or not, permissions, times, sizes of regular files.
#include "platform/file_status.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::FileKind;

// A tree of every kind: file "f" (5 bytes), directory "d", link "lf" to f, link "ld" to d,
// dangling link "dangling", FIFO "fifo".
class FileStatusTree {
public:
    FileStatusTree() {
        dir_.Write("f", "12345");
        fs::create_directories(dir_ / "d");
        fs::create_symlink(dir_ / "f", dir_ / "lf");
        fs::create_directory_symlink(dir_ / "d", dir_ / "ld");
        fs::create_symlink(dir_ / "missing", dir_ / "dangling");
        ::mkfifo((dir_ / "fifo").c_str(), 0600);
    }
    std::string operator/(const char* name) const { return (dir_ / name).string(); }

private:
    testing_support::TempDir dir_;
};

// What each query answers for a name of the tree: a kind, or the error number.
struct StatusCase {
    const char* name;
    const char* path;
    std::optional<FileKind> followed;  // GetFileStatus
    int followedError;
    std::optional<FileKind> itself;    // GetLinkStatus
    int itselfError;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class FileStatusKindTest : public testing::TestWithParam<StatusCase> {};

TEST_P(FileStatusKindTest, FollowsLinksOnlyWhenAsked) {
    const StatusCase& c = GetParam();
    const FileStatusTree tree;
    errno = 0;
    const auto followed = platform::GetFileStatus(tree / c.path);
    if (c.followed) {
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->kind, *c.followed);
    } else {
        EXPECT_FALSE(followed);
        EXPECT_EQ(errno, c.followedError);
    }
    errno = 0;
    const auto itself = platform::GetLinkStatus(tree / c.path);
    if (c.itself) {
        ASSERT_TRUE(itself);
        EXPECT_EQ(itself->kind, *c.itself);
    } else {
        EXPECT_FALSE(itself);
        EXPECT_EQ(errno, c.itselfError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileStatusKindTest,
    testing::Values(StatusCase{"file", "f", FileKind::Regular, 0, FileKind::Regular, 0},
                    StatusCase{"directory", "d", FileKind::Directory, 0, FileKind::Directory, 0},
                    StatusCase{"link_to_a_file", "lf", FileKind::Regular, 0, FileKind::SymbolicLink, 0},
                    StatusCase{"link_to_a_directory", "ld", FileKind::Directory, 0, FileKind::SymbolicLink, 0},
                    StatusCase{"dangling_link", "dangling", std::nullopt, ENOENT, FileKind::SymbolicLink, 0},
                    StatusCase{"fifo", "fifo", FileKind::Other, 0, FileKind::Other, 0},
                    StatusCase{"missing", "missing", std::nullopt, ENOENT, std::nullopt, ENOENT},
                    StatusCase{"below_a_file", "f/x", std::nullopt, ENOTDIR, std::nullopt, ENOTDIR}),
    testing_support::CaseName());

TEST(FileStatusTest, ReportsSizePermissionsAndTimeOfTheLinkOrItsTarget) {
    const FileStatusTree tree;
    ASSERT_TRUE(platform::SetPermissions(tree / "f", 0640));
    ASSERT_TRUE(platform::SetModificationTime(tree / "f", 1592224210));
    const auto target = platform::GetFileStatus(tree / "lf");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->size, 5u);
    EXPECT_EQ(target->permissions, 0640u);
    EXPECT_EQ(target->modifiedSeconds, 1592224210);
    const auto link = platform::GetLinkStatus(tree / "lf");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->size, (tree / "f").size());  // a link's size is the length of what it holds
    EXPECT_EQ(link->permissions, 0777u);
}

TEST(FileStatusTest, SettingTheModificationTimeMakesTheAccessTimeNow) {
    const FileStatusTree tree;
    ASSERT_TRUE(platform::SetModificationTime(tree / "f", 86400));
    struct stat info {};
    ASSERT_EQ(::stat((tree / "f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 86400);
    EXPECT_GT(info.st_atime, 1700000000);
}

TEST(FileStatusTest, SettersReportErrnoForAMissingPath) {
    const FileStatusTree tree;
    errno = 0;
    EXPECT_FALSE(platform::SetPermissions(tree / "missing", 0644));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(platform::SetModificationTime(tree / "missing", 0));
    EXPECT_EQ(errno, ENOENT);
}

// SoleRegularFileError looks at the entry itself and accepts only a regular file with one name,
// or nothing at all.
struct SoleCase {
    const char* name;
    const char* path;
    int error;
};

void PrintTo(const SoleCase& c, std::ostream* os) { *os << c.name; }

class SoleRegularFileErrorTest : public testing::TestWithParam<SoleCase> {};

TEST_P(SoleRegularFileErrorTest, NamesWhatIsNotAFileOfItsOwn) {
    const SoleCase& c = GetParam();
    const FileStatusTree tree;
    testing_support::TempDir links;
    links.Write("one", "1");
    fs::create_hard_link(links / "one", links / "two");
    const std::string path = std::string(c.path) == "two" ? (links / "two").string() : tree / c.path;
    EXPECT_EQ(platform::SoleRegularFileError(path), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoleRegularFileErrorTest,
    testing::Values(SoleCase{"file", "f", 0}, SoleCase{"nothing", "missing", 0},
                    SoleCase{"link_to_a_file", "lf", ELOOP}, SoleCase{"dangling_link", "dangling", ELOOP},
                    SoleCase{"directory", "d", EISDIR}, SoleCase{"fifo", "fifo", EINVAL},
                    SoleCase{"file_with_a_second_name", "two", EMLINK},
                    SoleCase{"below_a_file", "f/x", ENOTDIR}),
    testing_support::CaseName());

}  // namespace
