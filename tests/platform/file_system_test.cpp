// Tests of the file-system names: removing, renaming, making directories, real paths, free space.
#include "platform/file_system.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FileSystemTest, RemovingALinkLeavesItsTarget) {
    testing_support::TempDir dir;
    dir.Write("target", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    ASSERT_TRUE(platform::RemoveFile((dir / "link").string()));
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "target"), "kept");
}

TEST(FileSystemTest, RenamingReplacesTheFileOfTheNewName) {
    testing_support::TempDir dir;
    dir.Write("new", "new bytes");
    dir.Write("old", "old bytes");
    ASSERT_TRUE(platform::RenamePath((dir / "new").string(), (dir / "old").string()));
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "old"), "new bytes");
}

TEST(FileSystemTest, MadeDirectoriesAreOpenToWhatTheMaskAllows) {
    testing_support::TempDir dir;
    const mode_t mask = ::umask(022);
    const bool made = platform::MakeDirectory((dir / "d").string());
    ::umask(mask);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "d").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST(FileSystemTest, RealPathResolvesLinksAndDots) {
    testing_support::TempDir dir;
    fs::create_directories(dir / "real/inner");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const auto resolved = platform::RealPath((dir / "link/inner/../inner").string());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, fs::canonical(dir / "real/inner").string());
}

TEST(FileSystemTest, AvailableSpaceIsWhatTheFileSystemReports) {
    testing_support::TempDir dir;
    const auto available = platform::AvailableSpace(dir.Path().string());
    ASSERT_TRUE(available);
    const fs::space_info space = fs::space(dir.Path());
    // Other writers on the machine move the figure a little between the two questions.
    const auto difference = *available > space.available ? *available - space.available : space.available - *available;
    EXPECT_LT(difference, 64u * 1024 * 1024);
    EXPECT_GT(*available, 0u);
}

// Every failure: false (or nothing) with the system's error number.
struct FailureCase {
    const char* name;
    std::function<bool(const testing_support::TempDir&)> call;
    int error;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FileSystemFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FileSystemFailureTest, ReportsErrno) {
    testing_support::TempDir dir;
    dir.Write("f", "file");
    fs::create_directories(dir / "d");
    errno = 0;
    EXPECT_FALSE(GetParam().call(dir));
    EXPECT_EQ(errno, GetParam().error);
}

std::string In(const testing_support::TempDir& dir, const char* name) { return (dir / name).string(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSystemFailureTest,
    testing::Values(
        FailureCase{"remove_missing", [](const auto& d) { return platform::RemoveFile(In(d, "missing")); }, ENOENT},
        FailureCase{"remove_a_directory", [](const auto& d) { return platform::RemoveFile(In(d, "d")); }, EISDIR},
        FailureCase{"rename_missing",
                    [](const auto& d) { return platform::RenamePath(In(d, "missing"), In(d, "x")); }, ENOENT},
        FailureCase{"rename_a_file_over_a_directory",
                    [](const auto& d) { return platform::RenamePath(In(d, "f"), In(d, "d")); }, EISDIR},
        FailureCase{"make_an_existing_name", [](const auto& d) { return platform::MakeDirectory(In(d, "f")); }, EEXIST},
        FailureCase{"make_without_a_parent",
                    [](const auto& d) { return platform::MakeDirectory(In(d, "no/such")); }, ENOENT},
        FailureCase{"real_path_of_a_missing_name",
                    [](const auto& d) { return platform::RealPath(In(d, "missing")).has_value(); }, ENOENT},
        FailureCase{"available_space_of_a_missing_name",
                    [](const auto& d) { return platform::AvailableSpace(In(d, "missing")).has_value(); }, ENOENT}),
    testing_support::CaseName());

}  // namespace
