// The release manifest's reader and writer: a good manifest, and every wrong shape refused.
#include "signing/release_manifest.h"

#include <gtest/gtest.h>

#include <optional>

#include "signing/signing_error.h"
#include "signing/utc_time.h"
#include "tests/support/case_name.h"

namespace {

const std::string kHashA = std::string(64, 'a');
const std::string kHashB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kGood = "release-manifest 1\nsequence 12\nexpires 2027-01-12T10:11:47Z\nfile revisions_v2.txt 9 " +
                          kHashA + "\nfile 1201.z01 65536 " + kHashB + "\n";

TEST(ReleaseManifestTest, ReadsEveryRecord) {
    const signing::ReleaseManifest manifest = signing::ParseReleaseManifest(kGood);
    EXPECT_EQ(manifest.sequence, 12u);
    EXPECT_EQ(signing::FormatUtcTime(manifest.expires), "2027-01-12T10:11:47Z");
    ASSERT_EQ(manifest.files.size(), 2u);
    EXPECT_EQ(manifest.files[1].name, "1201.z01");
    EXPECT_EQ(manifest.files[1].size, 65536u);
    EXPECT_EQ(manifest.files[1].sha256, kHashB);
    ASSERT_NE(manifest.Find("revisions_v2.txt"), nullptr);
    EXPECT_EQ(manifest.Find("revisions_v2.txt")->size, 9u);
    EXPECT_EQ(manifest.Find("1201.zip"), nullptr);
    EXPECT_EQ(manifest.Find("1201.Z01"), nullptr);
}

// The updater and patchtool verify share this one rule: valid up to and at its expiry moment.
TEST(ReleaseManifestTest, ExpiresAfterItsExpiryMoment) {
    signing::ReleaseManifest manifest;
    manifest.expires = 1'800'000'000;
    EXPECT_FALSE(manifest.ExpiredAt(manifest.expires - 1));
    EXPECT_FALSE(manifest.ExpiredAt(manifest.expires));
    EXPECT_TRUE(manifest.ExpiredAt(manifest.expires + 1));
}

TEST(ReleaseManifestTest, WritesWhatItReads) {
    EXPECT_EQ(signing::FormatReleaseManifest(signing::ParseReleaseManifest(kGood)), kGood);
}

TEST(ReleaseManifestTest, RecordsInAnyOrderAfterTheHeader) {
    const std::string text = "release-manifest 1\nfile a 1 " + kHashA + "\nexpires 2030-01-01T00:00:00Z\nsequence 1\n";
    EXPECT_EQ(signing::ParseReleaseManifest(text).sequence, 1u);
}

TEST(ReleaseManifestTest, LargestSizeAndSequenceRead) {
    const std::string text = "release-manifest 1\nsequence 18446744073709551615\nexpires 9999-12-31T23:59:59Z\nfile a "
                             "18446744073709551615 " + kHashA + "\n";
    const auto manifest = signing::ParseReleaseManifest(text);
    EXPECT_EQ(manifest.sequence, UINT64_MAX);
    EXPECT_EQ(manifest.files[0].size, UINT64_MAX);
}

TEST(ReleaseManifestTest, WriterRefusesWhatCouldNotBeReadBack) {
    signing::ReleaseManifest manifest = signing::ParseReleaseManifest(kGood);
    manifest.files[0].name = "a b";
    EXPECT_THROW(signing::FormatReleaseManifest(manifest), signing::SigningError);
    manifest = signing::ParseReleaseManifest(kGood);
    manifest.sequence = 0;
    EXPECT_THROW(signing::FormatReleaseManifest(manifest), signing::SigningError);
}

struct BrokenManifestCase {
    const char* name;
    std::string text;
    const char* fault;
};

void PrintTo(const BrokenManifestCase& c, std::ostream* os) { *os << c.name; }

class BrokenReleaseManifestTest : public testing::TestWithParam<BrokenManifestCase> {};

TEST_P(BrokenReleaseManifestTest, IsRefusedWithItsLineAndFault) {
    try {
        signing::ParseReleaseManifest(GetParam().text);
        FAIL() << "accepted";
    } catch (const signing::SigningError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().fault), std::string::npos) << error.what();
    }
}

const std::string kHead = "release-manifest 1\nsequence 12\nexpires 2027-01-12T10:11:47Z\n";
const std::string kFile = "file a 1 " + kHashA + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenReleaseManifestTest,
    testing::Values(
        BrokenManifestCase{"empty", "", "empty"},
        BrokenManifestCase{"other_version", "release-manifest 2\nsequence 1\n", "line 1: 'release-manifest 1' expected"},
        BrokenManifestCase{"header_not_first", "sequence 12\n" + kHead + kFile, "line 1"},
        BrokenManifestCase{"no_final_line_end", kHead + kFile.substr(0, kFile.size() - 1), "no line end"},
        BrokenManifestCase{"crlf_line_ends", "release-manifest 1\r\nsequence 12\r\n", "line 1"},
        BrokenManifestCase{"unknown_record", kHead + kFile + "signer someone\n", "line 5: unknown record kind 'signer'"},
        BrokenManifestCase{"blank_line", kHead + "\n" + kFile, "line 4: unknown record kind ''"},
        BrokenManifestCase{"no_sequence", "release-manifest 1\nexpires 2027-01-12T10:11:47Z\n" + kFile, "no sequence"},
        BrokenManifestCase{"no_expires", "release-manifest 1\nsequence 1\n" + kFile, "no expires"},
        BrokenManifestCase{"no_file", kHead, "no file record"},
        BrokenManifestCase{"second_sequence", kHead + "sequence 13\n" + kFile, "line 4: a second sequence"},
        BrokenManifestCase{"second_expires", kHead + "expires 2027-01-12T10:11:47Z\n" + kFile, "a second expires"},
        BrokenManifestCase{"second_record_for_a_file", kHead + kFile + "file a 2 " + kHashB + "\n", "a second record for a"},
        BrokenManifestCase{"sequence_zero", "release-manifest 1\nsequence 0\n", "from 1"},
        BrokenManifestCase{"sequence_leading_zero", "release-manifest 1\nsequence 012\n", "not a whole number"},
        BrokenManifestCase{"sequence_signed", "release-manifest 1\nsequence +12\n", "not a whole number"},
        BrokenManifestCase{"sequence_beyond_64_bits", "release-manifest 1\nsequence 18446744073709551616\n",
                           "not a whole number"},
        BrokenManifestCase{"sequence_with_two_spaces", "release-manifest 1\nsequence  12\n", "one space"},
        BrokenManifestCase{"sequence_trailing_space", "release-manifest 1\nsequence 12 \n", "one space"},
        BrokenManifestCase{"sequence_tab", "release-manifest 1\nsequence\t12\n", "unknown record kind"},
        BrokenManifestCase{"expires_without_z", "release-manifest 1\nexpires 2027-01-12T10:11:47\n", "UTC time"},
        BrokenManifestCase{"expires_with_offset", "release-manifest 1\nexpires 2027-01-12T10:11:47+01:00\n", "UTC time"},
        BrokenManifestCase{"expires_february_30", "release-manifest 1\nexpires 2027-02-30T10:11:47Z\n", "UTC time"},
        BrokenManifestCase{"expires_hour_24", "release-manifest 1\nexpires 2027-02-03T24:00:00Z\n", "UTC time"},
        BrokenManifestCase{"expires_before_1970", "release-manifest 1\nexpires 1969-12-31T23:59:59Z\n", "UTC time"},
        BrokenManifestCase{"file_without_hash", kHead + "file a 1\n", "'file <name> <size> <sha256>' expected"},
        BrokenManifestCase{"file_extra_field", kHead + "file a 1 " + kHashA + " x\n", "expected"},
        BrokenManifestCase{"file_size_negative", kHead + "file a -1 " + kHashA + "\n", "size is not a whole number"},
        BrokenManifestCase{"file_size_hex", kHead + "file a 0x10 " + kHashA + "\n", "size is not a whole number"},
        BrokenManifestCase{"hash_upper_case", kHead + "file a 1 " + std::string(64, 'A') + "\n", "lower-case hex"},
        BrokenManifestCase{"hash_short", kHead + "file a 1 " + std::string(63, 'a') + "\n", "lower-case hex"},
        BrokenManifestCase{"hash_long", kHead + "file a 1 " + std::string(65, 'a') + "\n", "lower-case hex"},
        BrokenManifestCase{"name_with_slash", kHead + "file ../a 1 " + kHashA + "\n", "plain file name"},
        BrokenManifestCase{"name_with_backslash", kHead + "file a\\b 1 " + kHashA + "\n", "plain file name"},
        BrokenManifestCase{"name_dot_dot", kHead + "file .. 1 " + kHashA + "\n", "plain file name"},
        BrokenManifestCase{"name_with_control", kHead + "file a\x01 1 " + kHashA + "\n", "plain file name"},
        BrokenManifestCase{"name_too_long", kHead + "file " + std::string(256, 'n') + " 1 " + kHashA + "\n",
                           "plain file name"},
        BrokenManifestCase{"larger_than_the_cap",
                           kHead + kFile + std::string(signing::kMaxReleaseManifestBytes, '#') + "\n", "larger than"}),
    testing_support::CaseName());

struct UtcCase {
    const char* name;
    const char* text;
    std::optional<std::int64_t> seconds;
};

void PrintTo(const UtcCase& c, std::ostream* os) { *os << c.name; }

class UtcTimeTest : public testing::TestWithParam<UtcCase> {};

TEST_P(UtcTimeTest, ReadsExactlyTheUtcForm) {
    EXPECT_EQ(signing::ParseUtcTime(GetParam().text), GetParam().seconds);
    if (GetParam().seconds) {
        EXPECT_EQ(signing::FormatUtcTime(*GetParam().seconds), GetParam().text);
    }
}

// The seconds are those `date -u -d TEXT +%s` gives.
INSTANTIATE_TEST_SUITE_P(
    Cases, UtcTimeTest,
    testing::Values(UtcCase{"epoch", "1970-01-01T00:00:00Z", 0},
                    UtcCase{"leap_day", "2024-02-29T12:00:00Z", 1709208000},
                    UtcCase{"end_of_2038", "2038-01-19T03:14:08Z", 2147483648},
                    UtcCase{"last_second", "9999-12-31T23:59:59Z", 253402300799},
                    UtcCase{"not_a_leap_year", "2023-02-29T00:00:00Z", std::nullopt},
                    UtcCase{"month_13", "2023-13-01T00:00:00Z", std::nullopt},
                    UtcCase{"leap_second", "2016-12-31T23:59:60Z", std::nullopt},
                    UtcCase{"lower_case_t", "2023-01-01t00:00:00Z", std::nullopt},
                    UtcCase{"space_for_digit", "2023-01-01T 0:00:00Z", std::nullopt},
                    UtcCase{"fraction", "2023-01-01T00:00:00.5Z", std::nullopt}),
    testing_support::CaseName());

}  // namespace
