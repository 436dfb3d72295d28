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

TEST(ReadWriteFileTest, RefusesADirectory) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / "d");
    platform::ReadWriteFile file;
    EXPECT_FALSE(file.Open((dir / "d").string()));
}

TEST(ReadWriteFileTest, RefusesAFifoWithoutBlocking) {
    testing_support::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    platform::ReadWriteFile file;
    EXPECT_FALSE(file.Open((dir / "fifo").string()));
    EXPECT_EQ(errno, EINVAL);
}

TEST(ReadWriteFileTest, MissingDirectoryFails) {
    testing_support::TempDir dir;
    platform::ReadWriteFile file;
    EXPECT_FALSE(file.Open((dir / "no" / "f").string()));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
