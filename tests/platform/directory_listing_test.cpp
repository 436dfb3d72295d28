// Tests of directory listings, the wildcard patterns that select from them, and entering
// subdirectories without following links.
#include "platform/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "platform/current_directory.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// name -> isDirectory of a listing.
std::map<std::string, bool> Listed(const std::vector<platform::DirectoryEntry>& entries) {
    std::map<std::string, bool> listed;
    for (const auto& entry : entries) listed[entry.name] = entry.isDirectory;
    return listed;
}

TEST(DirectoryListingTest, ListsEveryNameAndTellsDirectoriesWithoutFollowingLinks) {
    testing_support::TempDir dir;
    dir.Write("tree/File.TXT", "x");
    dir.Write("tree/sub/inner.txt", "x");
    fs::create_directory_symlink(dir / "tree/sub", dir / "tree/link_to_sub");
    std::vector<platform::DirectoryEntry> entries{{"stale", true}};
    ASSERT_EQ(platform::ListDirectory((dir / "tree").string(), entries), platform::ListingResult::Listed);
    const std::map<std::string, bool> expected{
        {".", true}, {"..", true}, {"File.TXT", false}, {"sub", true}, {"link_to_sub", false}};
    EXPECT_EQ(Listed(entries), expected);
    EXPECT_EQ(entries.size(), 5u);
}

struct ListingFailureCase {
    const char* name;
    std::string path;
    platform::ListingResult result;
    int error;
};

void PrintTo(const ListingFailureCase& c, std::ostream* os) { *os << c.name; }

class DirectoryListingFailureTest : public testing::TestWithParam<ListingFailureCase> {};

TEST_P(DirectoryListingFailureTest, TellsMissingFromFailed) {
    testing_support::TempDir dir;
    dir.Write("file", "x");
    std::vector<platform::DirectoryEntry> entries;
    errno = 0;
    EXPECT_EQ(platform::ListDirectory((dir / GetParam().path).string(), entries), GetParam().result);
    EXPECT_EQ(errno, GetParam().error);
    EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryListingFailureTest,
    testing::Values(ListingFailureCase{"missing", "missing", platform::ListingResult::Missing, ENOENT},
                    ListingFailureCase{"below_a_file", "file/x", platform::ListingResult::Missing, ENOTDIR},
                    ListingFailureCase{"a_file", "file", platform::ListingResult::Missing, ENOTDIR},
                    ListingFailureCase{"name_too_long", std::string(300, 'n'), platform::ListingResult::Failed,
                                       ENAMETOOLONG}),
    testing_support::CaseName());

struct PatternCase {
    const char* name;
    std::string fileName;
    std::string pattern;
    bool matches;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class FilePatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(FilePatternTest, MatchesWithoutRegardToCase) {
    EXPECT_EQ(platform::MatchesFilePattern(GetParam().fileName, GetParam().pattern), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilePatternTest,
    testing::Values(PatternCase{"star_dot_star_takes_a_name_without_a_dot", "README", "*.*", true},
                    PatternCase{"star_dot_star_takes_the_dot_entries", "..", "*.*", true},
                    PatternCase{"star_takes_everything", "a.b.c", "*", true},
                    PatternCase{"extension_in_other_case", "DATA.PKQ", "*.pkq", true},
                    PatternCase{"pattern_in_other_case", "data.pkq", "*.PKQ", true},
                    PatternCase{"other_extension", "data.pkq.backup", "*.pkq", false},
                    PatternCase{"question_mark_is_one_character", "A1.txt", "a?.TXT", true},
                    PatternCase{"question_mark_needs_a_character", "a.txt", "a?.txt", false},
                    PatternCase{"bracket_set", "v2.dat", "v[0-9].DAT", true},
                    PatternCase{"infix_star", "Release.backup.1", "*.BACKUP*", true},
                    PatternCase{"plain_name_in_other_case", "Vy.Exe", "vy.exe", true},
                    PatternCase{"plain_name_differs", "vy.exe", "vz.exe", false}),
    testing_support::CaseName());

// Walks change the process's current directory; each test gives it back.
class CurrentDirectoryTest : public testing::Test {
protected:
    ~CurrentDirectoryTest() override { fs::current_path(start_); }
    const fs::path start_ = fs::current_path();
    testing_support::TempDir dir_;
};

TEST_F(CurrentDirectoryTest, EntersSubdirectoriesAndComesBack) {
    dir_.Write("top/sub/marker", "x");
    ASSERT_TRUE(platform::SetCurrentDirectory((dir_ / "top").string()));
    ASSERT_TRUE(platform::EnterSubdirectory("sub"));
    EXPECT_TRUE(fs::exists("marker"));
    ASSERT_TRUE(platform::SetCurrentDirectory(".."));
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_ / "top"));
}

TEST_F(CurrentDirectoryTest, ALinkInPlaceOfASubdirectoryIsNotEntered) {
    dir_.Write("outside/secret", "x");
    fs::create_directories(dir_ / "top");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "top/sub");
    ASSERT_TRUE(platform::SetCurrentDirectory((dir_ / "top").string()));
    errno = 0;
    EXPECT_FALSE(platform::EnterSubdirectory("sub"));
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_ / "top"));
}

TEST_F(CurrentDirectoryTest, FailuresReportErrno) {
    dir_.Write("file", "x");
    errno = 0;
    EXPECT_FALSE(platform::SetCurrentDirectory((dir_ / "missing").string()));
    EXPECT_EQ(errno, ENOENT);
    ASSERT_TRUE(platform::SetCurrentDirectory(dir_.Path().string()));
    errno = 0;
    EXPECT_FALSE(platform::EnterSubdirectory("file"));
    EXPECT_EQ(errno, ENOTDIR);
}

}  // namespace
