// Name forms and the extraction path check: tables with escape cases.
#include "archive/zip_names.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/codepage.h"
#include "tests/archive/archive_fixtures.h"

namespace {

// One row of the SafeRelativePath table: the stored name, whether the directory part is kept,
// whether the entry is a directory, whether the name must be accepted, and the relative path
// expected when it is.
struct PathCase {
    const char* label;
    std::string name;
    // When false, only the last component is kept; the file_name_only row turns "a/b/c.txt" into
    // "c.txt".
    bool keepPath;
    bool directory;
    bool accepted;
    std::string relative;
};

// Prints only the label, so gtest's failure messages name the row instead of dumping its fields.
std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.label; }

class SafeRelativePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(SafeRelativePathTest, AcceptsOnlyNamesInsideTheTarget) {
    const PathCase& c = GetParam();
    // Starts non-empty so an accepted row must really write its result; the "./" directory row has
    // to turn "untouched" into "". The output of refused rows is not checked.
    std::string relative = "untouched";
    EXPECT_EQ(zip_names::SafeRelativePath(c.name, c.keepPath, c.directory, relative), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(relative, c.relative);
    }
}

// Accepted names come out with '/' separators and without "." or empty components. Any ".."
// component is refused, even one that stays inside ("a/../x"), while "..." and names merely
// containing ".." are kept. Leading separators, drive letters with or without a slash, an embedded
// zero byte and a name left empty ("" or "//" without its path) are all refused.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeRelativePathTest,
    testing::Values(
        PathCase{"plain_file", "a.txt", true, false, true, "a.txt"},
        PathCase{"nested", "release/data.pkq", true, false, true, "release/data.pkq"},
        PathCase{"backslashes", "release\\sub\\data.pkq", true, false, true, "release/sub/data.pkq"},
        PathCase{"dot_and_empty_components", "./a//b/./c", true, false, true, "a/b/c"},
        PathCase{"three_dots_is_a_name", "a/.../b", true, false, true, "a/.../b"},
        PathCase{"dots_inside_a_name", "a..b/c..", true, false, true, "a..b/c.."},
        PathCase{"file_name_only", "a/b/c.txt", false, false, true, "c.txt"},
        PathCase{"directory_entry", "dir/sub/", true, true, true, "dir/sub"},
        PathCase{"directory_naming_the_target", "./", true, true, true, ""},
        PathCase{"escape_parent", "../x", true, false, false, ""},
        PathCase{"escape_parent_backslash", "..\\x", true, false, false, ""},
        PathCase{"escape_in_the_middle", "a/../../x", true, false, false, ""},
        PathCase{"dotdot_that_stays_inside_is_refused_too", "a/../x", true, false, false, ""},
        PathCase{"escape_without_path", "a/..", false, false, false, ""},
        PathCase{"absolute", "/etc/passwd", true, false, false, ""},
        PathCase{"absolute_backslash", "\\etc\\passwd", true, false, false, ""},
        PathCase{"drive_letter", "C:/Windows/x", true, false, false, ""},
        PathCase{"drive_letter_relative", "c:x", true, false, false, ""},
        PathCase{"drive_letter_backslash", "D:\\x", true, false, false, ""},
        PathCase{"zero_byte", std::string("a\0b", 3), true, false, false, ""},
        PathCase{"empty_file_name", "", true, false, false, ""},
        PathCase{"only_separators", "//", false, false, false, ""}),
    archive_testing::CaseLabel());

// One row for StoredToNative: the name bytes as stored, the general-purpose flags, versionMadeBy,
// the raw extra-field bytes and the UTF-8 name expected back.
struct NameFormCase {
    const char* label;
    std::string stored;
    std::uint16_t flags;
    std::uint16_t versionMadeBy;
    std::string extra;
    std::string native;
};

std::ostream& operator<<(std::ostream& out, const NameFormCase& c) { return out << c.label; }

// Builds one extra-field block: two tag bytes, a little-endian 16-bit data size, the version byte,
// the CRC-32 of the stored name and the UTF-8 name. For a 3-byte utf8 the size is 5 + 3 = 8,
// written as 08 00.
std::string UnicodePathField(const std::string& stored, const std::string& utf8, std::uint8_t version = 1) {
    std::string field;
    field.push_back(0x75);
    field.push_back(0x70);
    // The 5 counts the version byte plus the four CRC bytes that come before the name.
    const auto size = static_cast<std::uint16_t>(5 + utf8.size());
    field.push_back(static_cast<char>(size & 0xFF));
    field.push_back(static_cast<char>(size >> 8));
    field.push_back(static_cast<char>(version));
    std::string crc(4, '\0');
    // The CRC is taken over the stored name, not over utf8. The "of_another_name" row passes
    // "other" here so that the CRC does not match.
    archive_testing::PutLe32(crc, 0, archive_testing::Crc32(stored));
    return field + crc + utf8;
}

// "한글" in CP949 and in UTF-8.
const std::string kCp949Hangul = "\xC7\xD1\xB1\xDB";
const std::string kUtf8Hangul = "\xED\x95\x9C\xEA\xB8\x80";

class StoredToNativeTest : public testing::TestWithParam<NameFormCase> {};

TEST_P(StoredToNativeTest, GivesUtf8WithSlashes) {
    const NameFormCase& c = GetParam();
    // The stored name, flags, host and extra field all feed one call, so a row can test how they
    // rank against each other.
    EXPECT_EQ(zip_names::StoredToNative(c.stored, c.flags, c.versionMadeBy, c.extra), c.native);
}

// Flag 0x0800 keeps the bytes as UTF-8. A Unicode path field wins only at version 1, with a CRC
// matching the stored name, and it is found even after another field. A field whose declared size
// (0x00FF) runs past the data is ignored. Otherwise the high byte of versionMadeBy decides: bytes
// from the Unix-made rows stay as they are when they form valid UTF-8, and fall back to the legacy
// code page when they do not.
INSTANTIATE_TEST_SUITE_P(
    Names, StoredToNativeTest,
    testing::Values(
        NameFormCase{"ascii", "dir/file.txt", 0, 20, "", "dir/file.txt"},
        NameFormCase{"backslash_becomes_slash", "dir\\file.txt", 0, 20, "", "dir/file.txt"},
        NameFormCase{"utf8_flag_keeps_bytes", "d/" + kUtf8Hangul, 0x0800, 20, "", "d/" + kUtf8Hangul},
        NameFormCase{"legacy_code_page", "d/" + kCp949Hangul, 0, 20, "", "d/" + kUtf8Hangul},
        NameFormCase{"unicode_path_field", "d/" + kCp949Hangul, 0, 20,
                     UnicodePathField("d/" + kCp949Hangul, "d/" + kUtf8Hangul + "x"), "d/" + kUtf8Hangul + "x"},
        NameFormCase{"unicode_path_field_of_another_name", "d/" + kCp949Hangul, 0, 20,
                     UnicodePathField("other", "d/wrong"), "d/" + kUtf8Hangul},
        NameFormCase{"unicode_path_field_unknown_version", "d/" + kCp949Hangul, 0, 20,
                     UnicodePathField("d/" + kCp949Hangul, "d/wrong", 2), "d/" + kUtf8Hangul},
        NameFormCase{"unicode_path_field_after_another_field", "d/" + kCp949Hangul, 0, 20,
                     std::string("\x0A\x00\x02\x00zz", 6) + UnicodePathField("d/" + kCp949Hangul, "ok"), "ok"},
        NameFormCase{"unix_made_utf8", "d/" + kUtf8Hangul, 0, 0x031E, "", "d/" + kUtf8Hangul},
        NameFormCase{"unix_made_legacy_bytes", "d/" + kCp949Hangul, 0, 0x031E, "", "d/" + kUtf8Hangul},
        // C2 A9 is both UTF-8 (a copyright sign) and CP949 (a syllable): the host decides.
        NameFormCase{"ntfs_made_bytes_are_legacy", "\xC2\xA9", 0, 0x0B14, "", "\xEC\xA7\xA4"},
        NameFormCase{"unix_made_bytes_are_utf8", "\xC2\xA9", 0, 0x031E, "", "\xC2\xA9"},
        NameFormCase{"truncated_extra_field", "d/" + kCp949Hangul, 0, 20, std::string("\x75\x70\xFF\x00\x01", 5),
                     "d/" + kUtf8Hangul}),
    archive_testing::CaseLabel());

// Backslashes become '/' and existing slashes are kept.
TEST(NameFormTest, StoredFormUsesSlashes) { EXPECT_EQ(zip_names::NativeToStored("a\\b/c"), "a/b/c"); }

// The flag is wanted only for non-ASCII names that are valid UTF-8. The CP949 bytes fail UTF-8
// decoding (C7 is not followed by a continuation byte), so they get no flag.
TEST(NameFormTest, Utf8FlagOnlyForNonAsciiUtf8) {
    EXPECT_FALSE(zip_names::NeedsUtf8Flag("plain/name.txt"));
    EXPECT_TRUE(zip_names::NeedsUtf8Flag(kUtf8Hangul));
    EXPECT_FALSE(zip_names::NeedsUtf8Flag(kCp949Hangul));
}

}  // namespace
