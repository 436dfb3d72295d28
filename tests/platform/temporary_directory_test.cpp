// Tests of the private scratch directory.
#include "platform/temporary_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

// Points TMPDIR somewhere for one test.
class TmpdirIn {
public:
    explicit TmpdirIn(const std::filesystem::path& path) { ::setenv("TMPDIR", path.c_str(), 1); }
    ~TmpdirIn() { ::unsetenv("TMPDIR"); }
};

TEST(TemporaryDirectoryTest, MakesAnOwnerOnlyDirectoryInTmpdir) {
    testing_support::TempDir base;
    const TmpdirIn tmpdir(base.Path());
    const auto first = platform::MakeTemporaryDirectory("scratch-");
    const auto second = platform::MakeTemporaryDirectory("scratch-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const std::filesystem::path path(*first);
    EXPECT_EQ(path.parent_path(), base.Path());
    EXPECT_TRUE(path.filename().string().starts_with("scratch-"));
    EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::directory);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(TemporaryDirectoryTest, MissingTmpdirFails) {
    testing_support::TempDir base;
    const TmpdirIn tmpdir(base / "missing");
    errno = 0;
    EXPECT_FALSE(platform::MakeTemporaryDirectory("scratch-"));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
