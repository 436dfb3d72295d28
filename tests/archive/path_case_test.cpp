// Case-insensitive resolution of extraction targets against existing files.
#include "platform/path_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

struct ResolveCase {
    const char* label;
    std::string relative;
    std::string expected;  // relative to the temporary directory
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& c) { return out << c.label; }

class ResolvePathCaseTest : public testing::TestWithParam<ResolveCase> {
protected:
    void SetUp() override {
        dir_.Write("release/data.pkq", "x");
        dir_.Write("release/Sub/file.txt", "x");
        dir_.Write("twin/Name", "x");
        dir_.Write("twin/name", "x");
        dir_.Write("twin/NAME2", "x");
        dir_.Write("twin/Name2", "x");
    }
    testing_support::TempDir dir_;
};

TEST_P(ResolvePathCaseTest, SpellsComponentsAsTheyExist) {
    const ResolveCase& c = GetParam();
    EXPECT_EQ(platform::ResolvePathCase(dir_.Path().string(), c.relative), (dir_.Path() / c.expected).string());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ResolvePathCaseTest,
    testing::Values(ResolveCase{"exact", "release/data.pkq", "release/data.pkq"},
                    ResolveCase{"other_case", "Release/Data.PKQ", "release/data.pkq"},
                    ResolveCase{"mixed_levels", "RELEASE/sub/FILE.txt", "release/Sub/file.txt"},
                    ResolveCase{"new_file_in_existing_dir", "Release/new.bin", "release/new.bin"},
                    ResolveCase{"new_dir_keeps_rest", "Release/NewDir/Data.pkq", "release/NewDir/Data.pkq"},
                    ResolveCase{"exact_match_wins", "twin/name", "twin/name"},
                    ResolveCase{"several_matches_first_in_byte_order", "twin/name2", "twin/NAME2"},
                    ResolveCase{"empty_components_dropped", "release//data.pkq", "release/data.pkq"}),
    archive_testing::CaseLabel());

// The same table through a resolver that has read every folder before: kept listings give the
// same spellings.
TEST_P(ResolvePathCaseTest, KeptListingsSpellAsTheFileSystemDoes) {
    const ResolveCase& c = GetParam();
    platform::PathCaseResolver paths;
    for (const char* warm : {"release/x/y", "release/sub/x", "twin/x", "x"}) paths.Resolve(dir_.Path().string(), warm);
    EXPECT_EQ(paths.Resolve(dir_.Path().string(), c.relative), (dir_.Path() / c.expected).string());
}

// What the owner creates and removes after a folder was read counts as if it was read again.
TEST(PathCaseResolverTest, NotedCreationsAndRemovalsAreSeen) {
    testing_support::TempDir dir;
    const std::string base = dir.Path().string();
    dir.Write("old/B.txt", "x");
    platform::PathCaseResolver paths;
    EXPECT_EQ(paths.Resolve(base, "new/a.txt"), base + "/new/a.txt");
    EXPECT_EQ(paths.Resolve(base, "old/b.TXT"), base + "/old/B.txt");

    std::filesystem::create_directory(dir / "New");
    paths.NoteCreated(base + "/New");
    dir.Write("old/b.Txt", "x");
    paths.NoteCreated(base + "/old/b.Txt");
    std::filesystem::remove(dir / "old/B.txt");
    paths.NoteRemoved(base + "/old/B.txt");

    EXPECT_EQ(paths.Resolve(base, "NEW/a.txt"), base + "/New/a.txt");
    EXPECT_EQ(paths.Resolve(base, "old/b.TXT"), base + "/old/b.Txt");
    EXPECT_EQ(paths.Resolve(base, "old/b.TXT"), platform::ResolvePathCase(base, "old/b.TXT"));
}

// Without a note, a kept listing is what the resolver goes by; Forget reads the folders again.
TEST(PathCaseResolverTest, ForgetReadsTheFoldersAgain) {
    testing_support::TempDir dir;
    const std::string base = dir.Path().string();
    platform::PathCaseResolver paths;
    EXPECT_EQ(paths.Resolve(base, "data.PKQ"), base + "/data.PKQ");
    dir.Write("Data.pkq", "x");
    EXPECT_EQ(paths.Resolve(base, "data.PKQ"), base + "/data.PKQ");
    paths.Forget();
    EXPECT_EQ(paths.Resolve(base, "data.PKQ"), base + "/Data.pkq");
}

// What the listings tell of a path: found, missing from a whole listing, or not known when the
// directory could not be read.
TEST(PathCaseResolverTest, PresenceFollowsTheListings) {
    testing_support::TempDir dir;
    const std::string base = dir.Path().string();
    dir.Write("Folder/File.txt", "x");
    using Presence = platform::PathCaseResolver::Presence;
    platform::PathCaseResolver paths;
    Presence presence = Presence::Unknown;
    paths.Resolve(base, "folder/file.TXT", &presence);
    EXPECT_EQ(presence, Presence::Found);
    paths.Resolve(base, "folder/other.txt", &presence);
    EXPECT_EQ(presence, Presence::Missing);
    paths.Resolve(base, "other/file.txt", &presence);
    EXPECT_EQ(presence, Presence::Missing);
    paths.Resolve(base, "Folder/File.txt/below", &presence);
    EXPECT_EQ(presence, Presence::Unknown);  // a file lists nothing
}

TEST(ResolvePathCaseTest, EmptyDirectoryMeansCurrent) {
    EXPECT_EQ(platform::ResolvePathCase("", "no-such-entry/x"), "./no-such-entry/x");
}

TEST(ResolvePathCaseTest, TrailingSlashOfDirectoryIsDropped) {
    testing_support::TempDir dir;
    dir.Write("A.txt", "x");
    EXPECT_EQ(platform::ResolvePathCase(dir.Path().string() + "/", "a.TXT"), (dir.Path() / "A.txt").string());
}

}  // namespace
