// Tests of text-mode reading and writing and of reading whole regular files.
#include "platform/text_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/temp_dir.h"
#include "tests/support/case_name.h"

namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class JoinTextLinesTest : public testing::TestWithParam<TextCase> {};

TEST_P(JoinTextLinesTest, JoinsLinesWithoutSeparators) {
    EXPECT_EQ(platform::JoinTextLines(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinTextLinesTest,
    testing::Values(TextCase{"empty", "", ""}, TextCase{"one_line_no_end", "abc", "abc"},
                    TextCase{"lf_ends", "a\nb\n", "ab"}, TextCase{"crlf_ends", "a\r\nb\r\n", "ab"},
                    TextCase{"lone_cr_stays", "a\rb\r\nc", "a\rbc"},
                    TextCase{"cr_cr_lf_keeps_one_cr", "\r\r\n<x/>", "\r<x/>"},
                    TextCase{"blank_lines_vanish", "\n\n\r\n", ""},
                    TextCase{"final_cr_without_lf_stays", "a\r", "a\r"},
                    TextCase{"nul_bytes_kept", std::string("a\0b\nc", 5), std::string("a\0bc", 4)},
                    TextCase{"value_over_two_lines", "<a v=\"x\r\ny\"/>", "<a v=\"xy\"/>"}),
    testing_support::CaseName());

struct PositionCase {
    const char* name;
    std::string input;
    std::size_t offset;  // into the joined text
    std::size_t line;
    std::size_t column;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class JoinedTextPositionTest : public testing::TestWithParam<PositionCase> {};

TEST_P(JoinedTextPositionTest, FindsTheLineAndColumnInTheFile) {
    const auto position = platform::JoinedTextPosition(GetParam().input, GetParam().offset);
    EXPECT_EQ(position.line, GetParam().line);
    EXPECT_EQ(position.column, GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinedTextPositionTest,
    testing::Values(PositionCase{"first_byte", "abc", 0, 1, 1},
                    PositionCase{"inside_the_first_line", "abc\ndef", 2, 1, 3},
                    PositionCase{"start_of_the_second_line", "abc\ndef", 3, 2, 1},
                    PositionCase{"crlf_takes_no_column", "ab\r\ncd\r\nef", 5, 3, 2},
                    PositionCase{"blank_lines_are_counted", "a\n\n\r\nbc", 2, 4, 2},
                    PositionCase{"lone_cr_is_a_byte_of_its_line", "a\rb\nc", 2, 1, 3},
                    PositionCase{"end_of_the_text", "abc\nde", 5, 2, 3},
                    PositionCase{"past_the_end", "abc", 10, 1, 4},
                    PositionCase{"end_after_a_final_line_end", "abc\n", 3, 2, 1},
                    PositionCase{"empty_text", "", 0, 1, 1}),
    testing_support::CaseName());

class FirstTextLineTest : public testing::TestWithParam<TextCase> {};

TEST_P(FirstTextLineTest, TakesTheFirstLineWithoutItsEnd) {
    EXPECT_EQ(platform::FirstTextLine(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstTextLineTest,
    testing::Values(TextCase{"empty", "", ""}, TextCase{"no_end", "1234", "1234"},
                    TextCase{"lf", "1234\nmore", "1234"}, TextCase{"crlf", "12\r\nmore", "12"},
                    TextCase{"empty_first_line", "\nx", ""}),
    testing_support::CaseName());

class ToTextModeTest : public testing::TestWithParam<TextCase> {};

TEST_P(ToTextModeTest, TurnsEveryLfIntoCrLf) {
    EXPECT_EQ(platform::ToTextMode(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToTextModeTest,
    testing::Values(TextCase{"empty", "", ""}, TextCase{"no_lf", "abc", "abc"},
                    TextCase{"lf", "a\nb", "a\r\nb"},
                    TextCase{"crlf_gets_a_second_cr", "\r\n<Option/>", "\r\r\n<Option/>"},
                    TextCase{"two_lfs", "\n\n", "\r\n\r\n"}),
    testing_support::CaseName());

TEST(ReadRegularFileTest, ReadsEveryByte) {
    testing_support::TempDir dir;
    const std::string bytes("a\r\n\0\xFF z", 7);
    dir.Write("f", bytes);
    const auto read = platform::ReadRegularFile((dir / "f").string());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
}

TEST(ReadRegularFileTest, ReadsAnEmptyFile) {
    testing_support::TempDir dir;
    dir.Write("f", "");
    const auto read = platform::ReadRegularFile((dir / "f").string());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "");
}

TEST(ReadRegularFileTest, ReadsALargeFile) {
    testing_support::TempDir dir;
    const std::string bytes(3 * 1024 * 1024 + 17, 'x');
    dir.Write("f", bytes);
    const auto read = platform::ReadRegularFile((dir / "f").string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), bytes.size());
}

TEST(ReadRegularFileTest, MissingFileFailsWithEnoent) {
    testing_support::TempDir dir;
    errno = 0;
    EXPECT_FALSE(platform::ReadRegularFile((dir / "missing").string()));
    EXPECT_EQ(errno, ENOENT);
}

TEST(ReadRegularFileTest, DirectoryIsRefused) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / "d");
    EXPECT_FALSE(platform::ReadRegularFile((dir / "d").string()));
    EXPECT_EQ(errno, EISDIR);
}

TEST(ReadRegularFileTest, FifoIsRefusedWithoutWaitingForAWriter) {
    testing_support::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(platform::ReadRegularFile((dir / "fifo").string()));
    EXPECT_EQ(errno, EINVAL);
}

TEST(ReadRegularFileTest, LinkIsFollowedUnlessRefused) {
    testing_support::TempDir dir;
    std::filesystem::create_symlink(dir.Write("target", "through"), dir / "link");
    EXPECT_EQ(platform::ReadRegularFile((dir / "link").string()), "through");
    errno = 0;
    EXPECT_FALSE(platform::ReadRegularFile((dir / "link").string(), platform::FinalLink::Refuse));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(platform::ReadRegularFile((dir / "target").string(), platform::FinalLink::Refuse),
              "through");
}

TEST(ReadRegularFileTest, DanglingLinkRefusedIsNotMissing) {
    testing_support::TempDir dir;
    std::filesystem::create_symlink(dir / "nowhere", dir / "link");
    errno = 0;
    EXPECT_FALSE(platform::ReadRegularFile((dir / "link").string(), platform::FinalLink::Refuse));
    EXPECT_EQ(errno, ELOOP);
}

TEST(ReadRegularFileTest, EndlessDeviceIsRefused) {
    EXPECT_FALSE(platform::ReadRegularFile("/dev/zero"));
    EXPECT_EQ(errno, EINVAL);
}

struct BoundedReadCase {
    const char* name;
    std::size_t size;
    std::uint64_t maxBytes;
    bool read;
};

void PrintTo(const BoundedReadCase& c, std::ostream* os) { *os << c.name; }

class ReadRegularFileAtMostTest : public testing::TestWithParam<BoundedReadCase> {};

TEST_P(ReadRegularFileAtMostTest, ReadsUpToTheBoundAndRefusesMore) {
    testing_support::TempDir dir;
    dir.Write("f", std::string(GetParam().size, 'b'));
    errno = 0;
    const auto read = platform::ReadRegularFileAtMost((dir / "f").string(), GetParam().maxBytes);
    if (GetParam().read) {
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), GetParam().size);
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(errno, EFBIG);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRegularFileAtMostTest,
    testing::Values(BoundedReadCase{"empty_with_no_room", 0, 0, true},
                    BoundedReadCase{"exactly_the_bound", 16384, 16384, true},
                    BoundedReadCase{"one_byte_over", 16385, 16384, false},
                    BoundedReadCase{"far_over", 5 * 1024 * 1024, 4096, false}),
    testing_support::CaseName());

// A file whose size the system reports as 0 but which yields more bytes (as /proc's do) stands
// for one that grows while it is read: the read stops at the bound.
TEST(ReadRegularFileAtMostTest, FileLongerThanItsReportedSizeIsRefused) {
    const auto whole = platform::ReadRegularFile("/proc/self/status");
    ASSERT_TRUE(whole);
    ASSERT_GT(whole->size(), 64u);
    errno = 0;
    EXPECT_FALSE(platform::ReadRegularFileAtMost("/proc/self/status", 64));
    EXPECT_EQ(errno, EFBIG);
}

}  // namespace
