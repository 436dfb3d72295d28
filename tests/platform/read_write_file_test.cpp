// Tests of the in-place read-write file.
#include "platform/read_write_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/exception.h"
#include "tests/support/temp_dir.h"
#include "tests/support/case_name.h"

namespace {

struct FirstLineCase {
    const char* name;
    std::string content;
    std::optional<std::string> expected;
};

void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

class ReadFirstLineTest : public testing::TestWithParam<FirstLineCase> {};

TEST_P(ReadFirstLineTest, ReadsTheFirstLine) {
    testing_support::TempDir dir;
    dir.Write("f", GetParam().content);
    platform::ReadWriteFile file;
    ASSERT_TRUE(file.Open((dir / "f").string()));
    EXPECT_EQ(file.ReadFirstLine(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFirstLineTest,
    testing::Values(FirstLineCase{"empty_file_has_no_line", "", std::nullopt},
                    FirstLineCase{"digits", "1234", "1234"},
                    FirstLineCase{"lf_then_more", "1234\nmore text", "1234"},
                    FirstLineCase{"crlf", "77\r\n", "77"},
                    FirstLineCase{"only_a_line_end", "\n", ""},
                    FirstLineCase{"line_longer_than_a_buffer", std::string(10000, '9') + "\nx",
                                  std::string(10000, '9')},
                    FirstLineCase{"nul_inside", std::string("1\0002", 3), std::string("1\0002", 3)}),
    testing_support::CaseName());

TEST(ReadWriteFileTest, CreatesAMissingFile) {
    testing_support::TempDir dir;
    platform::ReadWriteFile file;
    ASSERT_TRUE(file.Open((dir / "new").string()));
    EXPECT_TRUE(std::filesystem::exists(dir / "new"));
    EXPECT_EQ(file.ReadFirstLine(), std::nullopt);
}

TEST(ReadWriteFileTest, WritesAtThePositionAfterReading) {
    testing_support::TempDir dir;
    dir.Write("f", "ab\ncd");
    {
        platform::ReadWriteFile file;
        ASSERT_TRUE(file.Open((dir / "f").string()));
        ASSERT_EQ(file.ReadFirstLine(), "ab");
        file.Write("XY");
    }
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f"), "ab\nXY");
}

TEST(ReadWriteFileTest, NeverTruncates) {
    testing_support::TempDir dir;
    dir.Write("f", "keep me");
    {
        platform::ReadWriteFile file;
        ASSERT_TRUE(file.Open((dir / "f").string()));
    }
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "f"), "keep me");
}

// What stands at the path `at` instead of a regular file; a link leads to "target" in another
// directory, `outside`.
struct NotRegularCase {
    const char* name;
    void (*make)(const std::filesystem::path& at, const testing_support::TempDir& outside);
    int error;
};

void PrintTo(const NotRegularCase& c, std::ostream* os) { *os << c.name; }

class NotRegularFileTest : public testing::TestWithParam<NotRegularCase> {};

TEST_P(NotRegularFileTest, IsRefusedWithAFileErrorAndLeftAlone) {
    testing_support::TempDir dir;
    testing_support::TempDir outsideDir;
    const auto at = dir / "f";
    const auto outside = outsideDir / "target";
    GetParam().make(at, outsideDir);
    const bool outsideExisted = std::filesystem::exists(outside);
    platform::ReadWriteFile file;
    try {
        file.Open(at.string());
        ADD_FAILURE() << "opened";
    } catch (const platform::FileException& error) {
        EXPECT_EQ(error.OsError(), GetParam().error);
        EXPECT_EQ(error.Path(), at.string());
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(at)));
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at)));
    EXPECT_EQ(std::filesystem::exists(outside), outsideExisted);
    if (outsideExisted) {
        EXPECT_EQ(testing_support::ReadFileBytes(outside), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotRegularFileTest,
    testing::Values(
        NotRegularCase{"directory",
                       [](const std::filesystem::path& at, const testing_support::TempDir&) {
                           std::filesystem::create_directory(at);
                       },
                       EISDIR},
        NotRegularCase{"fifo_without_blocking",
                       [](const std::filesystem::path& at, const testing_support::TempDir&) {
                           ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
                       },
                       EINVAL},
        NotRegularCase{"dangling_link_creates_nothing",
                       [](const std::filesystem::path& at, const testing_support::TempDir& outside) {
                           std::filesystem::create_symlink(outside / "target", at);
                       },
                       ELOOP},
        NotRegularCase{"link_to_an_empty_file_outside",
                       [](const std::filesystem::path& at, const testing_support::TempDir& outside) {
                           std::filesystem::create_symlink(outside.Write("target", ""), at);
                       },
                       ELOOP}),
    testing_support::CaseName());

TEST(ReadWriteFileTest, MissingDirectoryFails) {
    testing_support::TempDir dir;
    platform::ReadWriteFile file;
    EXPECT_FALSE(file.Open((dir / "no" / "f").string()));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
