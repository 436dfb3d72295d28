// The release index's reader and writer: a written index reads back the same, and every
// malformed index is refused naming its line and fault.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "rules/release_index.h"
#include "tests/support/case_name.h"

namespace {

using update::ParseReleaseIndex;
using update::ReleaseIndex;
using update::ReleaseIndexError;

const std::string kSha(64, 'a');
const std::string kHead = "release-index 1\nrevision 1203\n";

ReleaseIndex Sample() {
    ReleaseIndex index;
    index.revision = 1203;
    index.patchFiles = {{"1200.zip", 5000}, {"1201.z01", 65536}, {"1201.zip", 12}};
    index.files = {{"readme.txt", 3, kSha, 1203}, {"data/with space.txt", 0, std::string(64, '0'), 0},
                   {"donn\xC3\xA9" "es/m.map", 1ull << 40, kSha, 1200}};
    index.packs = {{"release/data.pkq", 900, {{"maps/a b.txt", 2, 0xDEADBEEF, 1201}, {"maps/B.txt", 0, 0, 1200}}},
                   {"release/empty.pkq", 22, {}}};
    return index;
}

TEST(ReleaseIndexTest, AWrittenIndexReadsBackTheSame) {
    const ReleaseIndex sample = Sample();
    const std::string text = update::FormatReleaseIndex(sample);
    EXPECT_NE(text.find("entry 2 deadbeef 1201 maps/a b.txt\n"), std::string::npos) << text;
    const ReleaseIndex read = ParseReleaseIndex(text);
    EXPECT_EQ(read.revision, sample.revision);
    ASSERT_EQ(read.patchFiles.size(), sample.patchFiles.size());
    for (std::size_t i = 0; i < read.patchFiles.size(); ++i) {
        EXPECT_EQ(read.patchFiles[i].name, sample.patchFiles[i].name);
        EXPECT_EQ(read.patchFiles[i].size, sample.patchFiles[i].size);
    }
    ASSERT_EQ(read.files.size(), sample.files.size());
    for (std::size_t i = 0; i < read.files.size(); ++i) {
        EXPECT_EQ(read.files[i].path, sample.files[i].path);
        EXPECT_EQ(read.files[i].size, sample.files[i].size);
        EXPECT_EQ(read.files[i].sha256, sample.files[i].sha256);
        EXPECT_EQ(read.files[i].holder, sample.files[i].holder);
    }
    ASSERT_EQ(read.packs.size(), 2u);
    ASSERT_EQ(read.packs[0].entries.size(), 2u);
    EXPECT_EQ(read.packs[0].entries[0].name, "maps/a b.txt");
    EXPECT_EQ(read.packs[0].entries[0].crc32, 0xDEADBEEFu);
    EXPECT_EQ(read.packs[0].entries[1].holder, 1200u);
    EXPECT_TRUE(read.packs[1].entries.empty());
    EXPECT_EQ(read.TreeBytes(), 3 + (1ull << 40) + 900 + 22);
    EXPECT_EQ(update::FormatReleaseIndex(read), text);
}

TEST(ReleaseIndexTest, AnIndexThatWouldNotReadBackIsNotWritten) {
    ReleaseIndex index = Sample();
    index.files[0].path = "../outside";
    EXPECT_THROW(update::FormatReleaseIndex(index), ReleaseIndexError);
}

struct MalformedCase {
    const char* name;
    std::string text;
    std::string fault;  // part of the error text
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

class MalformedIndexTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedIndexTest, IsRefusedNamingTheFault) {
    try {
        ParseReleaseIndex(GetParam().text);
        FAIL() << "accepted";
    } catch (const ReleaseIndexError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().fault), std::string::npos) << error.what();
    }
}

const std::string kFile = "file 3 " + kSha + " 1203 ";

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedIndexTest,
    testing::Values(
        MalformedCase{"empty", "", "empty"},
        MalformedCase{"other_version", "release-index 2\nrevision 1\n", "line 1: not a release index of version 1"},
        MalformedCase{"no_line_end", kHead + kFile + "a.txt", "the last line has no line end"},
        MalformedCase{"no_revision", "release-index 1\n", "no revision record"},
        MalformedCase{"record_before_revision", "release-index 1\n" + kFile + "a\nrevision 1203\n",
                      "line 2: a file record before the revision record"},
        MalformedCase{"second_revision", kHead + "revision 1204\n", "line 3: a second revision record"},
        MalformedCase{"revision_zero", "release-index 1\nrevision 0\n", "revision 0"},
        MalformedCase{"unknown_kind", kHead + "folder a\n", "unknown record kind 'folder'"},
        MalformedCase{"two_spaces", kHead + "file 3  " + kSha + " 1 a\n", "line 3: the SHA-256"},
        MalformedCase{"crlf", kHead + "patch 1200.zip 5\r\n", "size '5\r'"},
        MalformedCase{"leading_zero", kHead + "file 03 " + kSha + " 1 a\n", "size '03'"},
        MalformedCase{"size_past_64_bits", kHead + "file 18446744073709551616 " + kSha + " 1 a\n", "size"},
        MalformedCase{"upper_case_hash", kHead + "file 3 " + std::string(64, 'A') + " 1 a\n", "SHA-256"},
        MalformedCase{"short_hash", kHead + "file 3 abc 1 a\n", "SHA-256"},
        MalformedCase{"holder_above_revision", kHead + "file 3 " + kSha + " 1204 a\n", "holder revision 1204"},
        MalformedCase{"no_path", kHead + kFile + "\n", "is not a relative path"},
        MalformedCase{"absolute_path", kHead + kFile + "/etc/passwd\n", "is not a relative path"},
        MalformedCase{"dot_dot", kHead + kFile + "a/../../b\n", "is not a relative path"},
        MalformedCase{"empty_component", kHead + kFile + "a//b\n", "is not a relative path"},
        MalformedCase{"backslash", kHead + kFile + "a\\b\n", "is not a relative path"},
        MalformedCase{"control_character", kHead + kFile + "a\tb\n", "is not a relative path"},
        MalformedCase{"path_too_long", kHead + kFile + std::string(4097, 'a') + "\n", "is not a relative path"},
        MalformedCase{"paths_differ_in_case", kHead + kFile + "Data/A.txt\n" + kFile + "data/a.txt\n",
                      "line 4: path 'data/a.txt' appears twice"},
        MalformedCase{"patch_of_a_later_revision", kHead + "patch 1204.zip 5\n", "'1204.zip' is not a patch file"},
        MalformedCase{"patch_name_unknown", kHead + "patch 1200.ZIP 5\n", "is not a patch file"},
        MalformedCase{"patch_twice", kHead + "patch 1200.zip 5\npatch 1200.zip 5\n", "appears twice"},
        MalformedCase{"file_after_a_pack", kHead + "pack 9 0 p.pkq\n" + kFile + "a\n",
                      "line 4: a file record after the records that follow its kind"},
        MalformedCase{"patch_after_a_file", kHead + kFile + "a\npatch 1200.zip 5\n", "line 4: a patch record after"},
        MalformedCase{"entry_outside_a_pack", kHead + "entry 1 00000000 1 a\n", "an entry record outside"},
        MalformedCase{"entry_past_the_count", kHead + "pack 9 1 p.pkq\nentry 1 00000000 1 a\nentry 1 00000000 1 b\n",
                      "line 5: an entry record outside"},
        MalformedCase{"pack_lacks_entries", kHead + "pack 9 2 p.pkq\nentry 1 00000000 1 a\n" + kFile + "b\n",
                      "the pack p.pkq lacks 1 entry records"},
        MalformedCase{"pack_lacks_entries_at_the_end", kHead + "pack 9 1 p.pkq\n", "lacks 1 entry"},
        MalformedCase{"pack_too_large", kHead + "pack 9 65536 p.pkq\n", "more than 65535 entries"},
        MalformedCase{"crc_upper_case", kHead + "pack 9 1 p.pkq\nentry 1 DEADBEEF 1 a\n", "CRC-32"},
        MalformedCase{"entry_names_differ_in_case", kHead + "pack 9 2 p.pkq\nentry 1 00000000 1 A\nentry 1 00000000 1 a\n",
                      "entry name 'a' appears twice"},
        MalformedCase{"entry_name_empty", kHead + "pack 9 1 p.pkq\nentry 1 00000000 1 \n", "the entry name is empty"}),
    testing_support::CaseName());

TEST(ReleaseIndexTest, AnIndexLargerThanItsBoundIsRefusedBeforeItIsRead) {
    const std::string large(update::kMaxReleaseIndexBytes + 1, '\n');
    try {
        ParseReleaseIndex(large);
        FAIL() << "accepted";
    } catch (const ReleaseIndexError& error) {
        EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
    }
}

}  // namespace
