// Case-insensitive resolution of extraction targets against existing files.
#include "platform/path_case.h"

#include <gtest/gtest.h>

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

TEST(ResolvePathCaseTest, EmptyDirectoryMeansCurrent) {
    EXPECT_EQ(platform::ResolvePathCase("", "no-such-entry/x"), "./no-such-entry/x");
}

TEST(ResolvePathCaseTest, TrailingSlashOfDirectoryIsDropped) {
    testing_support::TempDir dir;
    dir.Write("A.txt", "x");
    EXPECT_EQ(platform::ResolvePathCase(dir.Path().string() + "/", "a.TXT"), (dir.Path() / "A.txt").string());
}

}  // namespace
