// Tests of the executable's directory and name.
#include "platform/module_path.h"
#include "tests/support/case_name.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct DirectoryCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class AsDirectoryPathTest : public testing::TestWithParam<DirectoryCase> {};

TEST_P(AsDirectoryPathTest, MakesAnAbsoluteSlashTerminatedPath) {
    ASSERT_EQ(::chdir("/tmp"), 0);
    EXPECT_EQ(platform::AsDirectoryPath(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsDirectoryPathTest,
    testing::Values(DirectoryCase{"absolute", "/opt/game", "/opt/game/"},
                    DirectoryCase{"absolute_with_slash", "/opt/game/", "/opt/game/"},
                    DirectoryCase{"several_slashes", "/opt/game//", "/opt/game/"},
                    DirectoryCase{"relative", "game", "/tmp/game/"},
                    DirectoryCase{"root", "/", "/"},
                    DirectoryCase{"backslash_is_a_name_byte", "/opt/\xB0\x5C", "/opt/\xB0\x5C/"}),
    testing_support::CaseName());

TEST(ModulePathTest, ExecutableDirectoryHoldsThisTest) {
    const std::string dir = platform::ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(dir + "platform_test"));
}

TEST(ModulePathTest, ApplicationNameIsTheExecutableName) {
    EXPECT_EQ(platform::ApplicationName(), "platform_test");
}

}  // namespace
