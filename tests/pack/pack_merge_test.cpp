// Tests of MergePack: matching, layout, staging files, stops and failures, peers' verdicts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "archive/pack_merge.h"
#include "archive/zip_records.h"
#include "platform/collation.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/pack_names.h"

namespace {

namespace fs = std::filesystem;
using pack_testing::ContentsOf;
using pack_testing::MakePack;
using pack_testing::NamesOf;
using pack_testing::NoiseBytes;
using pack_testing::PackEntryRead;
using pack_testing::PackFile;
using pack_testing::ReadPack;
using pack_testing::RecordingObserver;
using testing_support::ReadFileBytes;

// Each test gets a fresh TempDir, and the pack, the source and both staging files sit side by side
// in it under the names MergePack is expected to use. Tests that expect MergePack to fail pass
// their own RecordingObserver so they can inspect its failures. The plain Merge() turns every
// reported failure into a test failure.
class PackMergeTest : public testing::Test {
protected:
    fs::path Pack() const { return dir_ / "data.pkq"; }
    fs::path Source() const { return dir_ / "data.pkq.source"; }
    fs::path Backup() const { return dir_ / "data.pkq.backup"; }
    fs::path Copying() const { return dir_ / "data.pkq.copying"; }

    // Returns MergePack's verdict unchanged; the observer decides when to stop and receives the
    // progress and failure reports.
    bool Merge(PackMergeObserver& observer) { return MergePack(Pack().string(), Source().string(), observer); }
    // A RecordingObserver built with 0 never stops, because its poll count starts from one and
    // only goes up. Any failure it recorded is re-raised with ADD_FAILURE, so a merge that returns
    // true but still reported a failure does not pass.
    bool Merge() {
        RecordingObserver observer;
        const bool merged = Merge(observer);
        for (const std::string& failure : observer.failures) ADD_FAILURE() << "reported failure: " << failure;
        return merged;
    }

    // Only the .copying file must be gone after a merge; a .backup may legitimately remain, and
    // each test checks it separately.
    void ExpectNoStagingLeft() const {
        EXPECT_FALSE(fs::exists(Copying())) << "a .copying file was left";
    }

    testing_support::TempDir dir_;
};

// ---- which entries are replaced, kept and appended

struct MatchCase {
    // Printed by operator<< so that a failing instance names its case instead of dumping its
    // vectors.
    const char* what;
    std::vector<PackFile> target;
    std::vector<PackFile> source;
    std::vector<std::pair<std::string, std::string>> expected;  // name, data in pack order
};

// gtest uses this to print a parameter in failure messages; the description alone is enough to
// identify the case.
std::ostream& operator<<(std::ostream& out, const MatchCase& c) { return out << c.what; }

class PackMergeMatchTest : public PackMergeTest, public testing::WithParamInterface<MatchCase> {};

// The expected list is compared as an ordered vector, so this checks the layout order and also
// that no name appears twice.
TEST_P(PackMergeMatchTest, LeavesOneEntryPerNameInLayoutOrder) {
    const MatchCase& c = GetParam();
    MakePack(Pack(), c.target);
    MakePack(Source(), c.source);
    // Captured before merging so that the .backup can be compared with it byte for byte
    // afterwards.
    const std::string original = ReadFileBytes(Pack());
    ASSERT_TRUE(Merge());
    const std::vector<PackEntryRead> merged = ReadPack(Pack());
    std::vector<std::pair<std::string, std::string>> got;
    for (const PackEntryRead& entry : merged) got.emplace_back(entry.name, entry.data);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(ReadFileBytes(Backup()), original) << "the old pack must survive as the .backup";
    ExpectNoStagingLeft();
}

// Expected layout: the target's unmatched entries first, in their old order, then the source's
// files in source order. In the first case, e.txt and b.txt are taken out of a, b, c/d, e, which
// leaves a and c/d. Then e, new and b are appended. Matching folds only ASCII case; the source's
// directory entries are dropped, the target's are kept, and among duplicate source names the last
// one wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackMergeMatchTest,
    testing::Values(
        MatchCase{"replaced entries squeezed out, new ones appended in source order",
                  {{"a.txt", "A1"}, {"b.txt", "B1"}, {"c/d.bin", "D1"}, {"e.txt", "E1"}},
                  {{"e.txt", "E2"}, {"new.txt", "N"}, {"b.txt", "B2"}},
                  {{"a.txt", "A1"}, {"c/d.bin", "D1"}, {"e.txt", "E2"}, {"new.txt", "N"}, {"b.txt", "B2"}}},
        MatchCase{"letter case is ignored in the match",
                  {{"Data/Item.TXT", "old"}, {"other", "o"}},
                  {{"data/item.txt", "new"}},
                  {{"other", "o"}, {"data/item.txt", "new"}}},
        MatchCase{"one source entry removes two matching target entries",
                  {{"x.txt", "x1"}, {"y", "y"}, {"X.TXT", "x2"}},
                  {{"x.Txt", "x3"}},
                  {{"y", "y"}, {"x.Txt", "x3"}}},
        MatchCase{"directory entries of the source are not copied",
                  {{"maps/m1", "old"}},
                  {{"maps/", "", 0, true}, {"maps/m1", "new"}, {"maps/sub/", "", 0, true}},
                  {{"maps/m1", "new"}}},
        MatchCase{"a directory entry of the target is kept",
                  {{"maps/", "", 0, true}, {"maps/a", "old"}},
                  {{"maps/a", "new"}},
                  {{"maps/", ""}, {"maps/a", "new"}}},
        MatchCase{"of two source entries with one name the last wins",
                  {{"s.txt", "S0"}, {"t", "t"}},
                  {{"s.txt", "S1"}, {"u", "u"}, {"S.TXT", "S2"}},
                  {{"t", "t"}, {"u", "u"}, {"S.TXT", "S2"}}},
        MatchCase{"a name without a match is appended",
                  {{"a", "a"}},
                  {{"b", "b"}},
                  {{"a", "a"}, {"b", "b"}}},
        MatchCase{"names differing beyond ASCII case do not match",
                  {{"\xC3\xA9t\xC3\xA9.txt", "lower"}},
                  {{"\xC3\x89T\xC3\x89.TXT", "upper"}},
                  {{"\xC3\xA9t\xC3\xA9.txt", "lower"}, {"\xC3\x89T\xC3\x89.TXT", "upper"}}},
        MatchCase{"every target entry replaced leaves only the new ones",
                  {{"a", "1"}, {"b", "2"}},
                  {{"B", "3"}, {"A", "4"}},
                  {{"B", "3"}, {"A", "4"}}}));

// ---- a source without files leaves the pack alone

struct EmptySourceCase {
    // A source with no files to merge, described for the test output.
    const char* what;
    std::vector<PackFile> source;
};

std::ostream& operator<<(std::ostream& out, const EmptySourceCase& c) { return out << c.what; }

class PackMergeEmptySourceTest : public PackMergeTest, public testing::WithParamInterface<EmptySourceCase> {};

// A merge with nothing to bring in still reports success, yet it must not rewrite the pack or make
// a .backup; a backup appears only when entries are actually merged.
TEST_P(PackMergeEmptySourceTest, LeavesThePackByteForByteAndMakesNoBackup) {
    MakePack(Pack(), {{"a", "alpha"}, {"dir/b", NoiseBytes("b", 5000)}});
    MakePack(Source(), GetParam().source);
    const std::string original = ReadFileBytes(Pack());
    ASSERT_TRUE(Merge());
    EXPECT_EQ(ReadFileBytes(Pack()), original);
    EXPECT_FALSE(fs::exists(Backup()));
    ExpectNoStagingLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, PackMergeEmptySourceTest,
                         testing::Values(EmptySourceCase{"no entries", {}},
                                         EmptySourceCase{"only directories",
                                                         {{"dir/", "", 0, true}, {"x/y/", "", 0, true}}}));

// ---- entry records and layout

TEST_F(PackMergeTest, StoredEntryStaysStoredWithAFreshEncryptionHeader) {
    // The source entry is stored (level 0). After merging it must still be stored, and it gains
    // flags 9, which in the ZIP format means bit 0 (encrypted) plus bit 3 (data descriptor).
    MakePack(Pack(), {{"keep", "k"}, {"s.bin", "old"}});
    const std::string data = NoiseBytes("stored", 3000);
    MakePack(Source(), {{"s.bin", data, 0}});
    const std::vector<PackEntryRead> source = ReadPack(Source());
    ASSERT_TRUE(Merge());
    const std::vector<PackEntryRead> merged = ReadPack(Pack());
    ASSERT_EQ(NamesOf(merged), (std::vector<std::string>{"keep", "s.bin"}));
    const PackEntryRead& entry = merged[1];
    EXPECT_EQ(entry.method, 0);
    EXPECT_EQ(entry.flags, 9);
    EXPECT_EQ(entry.data, data);
    // The compressed size covers the 12-byte encryption header, so 3000 stored bytes become 3012.
    EXPECT_EQ(entry.compressedSize, data.size() + 12);

    // The local header carries the CRC and sizes too (patched after the data).
    const std::string bytes = ReadFileBytes(Pack());
    // The offset can be used from the start of the file because this pack has no bytes in front of
    // the archive.
    const auto* local = reinterpret_cast<const unsigned char*>(bytes.data()) + entry.localHeaderOffset;
    zip_records::LocalHeader header;
    header.Parse(local);
    EXPECT_EQ(header.signature, zip_records::kLocalSignature);
    EXPECT_EQ(header.flags, 9);
    EXPECT_EQ(header.method, 0);
    EXPECT_EQ(header.crc32, entry.crc32);
    EXPECT_EQ(header.compressedSize, entry.compressedSize);
    EXPECT_EQ(header.uncompressedSize, data.size());

    // A new encryption header, not the source's bytes.
    const std::string sourceBytes = ReadFileBytes(Source());
    // The data area begins after the 30-byte fixed local header, the name and the extra field, and
    // the 12-byte encryption header comes first within it.
    const std::size_t headerStart = entry.localHeaderOffset + 30u + header.nameLength + header.extraLength;
    zip_records::LocalHeader sourceHeader;
    sourceHeader.Parse(reinterpret_cast<const unsigned char*>(sourceBytes.data()) + source[0].localHeaderOffset);
    const std::size_t sourceHeaderStart =
        source[0].localHeaderOffset + 30u + sourceHeader.nameLength + sourceHeader.extraLength;
    // Different header bytes show that the entry was enciphered anew rather than having the
    // source's encryption header copied over.
    EXPECT_NE(bytes.substr(headerStart, 12), sourceBytes.substr(sourceHeaderStart, 12));
}

// Six 70000-byte files, of which F1 (matching f1) and f4 are replaced and g is added. So f0, f2,
// f3 and f5 must stay in place as raw copies, with the replaced ones squeezed out.
TEST_F(PackMergeTest, KeptEntriesAreCopiedRawAndFollowEachOtherWithoutGaps) {
    std::vector<PackFile> target;
    for (int i = 0; i < 6; ++i) target.push_back({"f" + std::to_string(i), NoiseBytes("t" + std::to_string(i), 70000)});
    MakePack(Pack(), target);
    MakePack(Source(), {{"F1", "one"}, {"f4", "four"}, {"g", "gee"}});
    const std::vector<PackEntryRead> before = ReadPack(Pack());
    const std::string original = ReadFileBytes(Pack());
    // Marks where the last original entry ends, since no following local header exists for it.
    const std::uint64_t originalDirectory = pack_testing::ReadTail(Pack()).directoryStart;
    ASSERT_TRUE(Merge());

    const std::vector<PackEntryRead> after = ReadPack(Pack());
    ASSERT_EQ(NamesOf(after), (std::vector<std::string>{"f0", "f2", "f3", "f5", "F1", "f4", "g"}));
    const std::string merged = ReadFileBytes(Pack());
    const pack_testing::PackTail tail = pack_testing::ReadTail(Pack());

    // Each kept entry's bytes (local header to the next entry) are the original ones, unchanged,
    // laid end to end from the start of the file.
    auto spanOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i].name != name) continue;
            const std::uint64_t end = i + 1 < before.size() ? before[i + 1].localHeaderOffset : originalDirectory;
            return original.substr(before[i].localHeaderOffset, end - before[i].localHeaderOffset);
        }
        return std::string();
    };
    // Starting at zero, each of the first four (kept) entries must begin exactly where the
    // previous one ended. If f0 spans S bytes, f2 must start at S.
    std::uint64_t expectedOffset = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string span = spanOf(after[i].name);
        ASSERT_FALSE(span.empty());
        EXPECT_EQ(after[i].localHeaderOffset, expectedOffset) << after[i].name;
        EXPECT_EQ(merged.substr(after[i].localHeaderOffset, span.size()), span) << after[i].name;
        expectedOffset += span.size();
    }
    // New entries follow in source order, then the directory.
    EXPECT_EQ(after[4].localHeaderOffset, expectedOffset);
    EXPECT_LT(after[4].localHeaderOffset, after[5].localHeaderOffset);
    EXPECT_LT(after[5].localHeaderOffset, after[6].localHeaderOffset);
    EXPECT_LT(after[6].localHeaderOffset, tail.directoryStart);
    EXPECT_EQ(tail.directoryStart + tail.directorySize + zip_records::EndRecord::kSize, merged.size());
}

// Offsets in this pack are relative to the archive data, not to the file start, so both the
// leading bytes and the comment must survive a merge.
TEST_F(PackMergeTest, KeepsTheCommentAndBytesInFrontOfTheArchive) {
    MakePack(Pack(), {{"a", "alpha"}, {"b", "beta"}});
    // An archive with 9 bytes in front (offsets stay relative to the archive data) and a comment.
    std::string bytes = ReadFileBytes(Pack());
    const std::string comment = "pack comment";
    // The comment length is the last two bytes of the end record, which ends the file here because
    // MakePack's pack has no comment yet.
    zip_records::Put16(reinterpret_cast<unsigned char*>(bytes.data()) + bytes.size() - 2,
                       static_cast<std::uint16_t>(comment.size()));
    bytes = "LEADBYTES" + bytes + comment;
    dir_.Write("data.pkq", bytes);
    MakePack(Source(), {{"b", "bravo"}});
    ASSERT_TRUE(Merge());
    const std::string merged = ReadFileBytes(Pack());
    EXPECT_EQ(merged.substr(0, 9), "LEADBYTES");
    EXPECT_EQ(pack_testing::ReadTail(Pack()).comment, comment);
    EXPECT_EQ(ContentsOf(ReadPack(Pack())), (std::map<std::string, std::string>{{"a", "alpha"}, {"b", "bravo"}}));
}

// The premise is that enciphering keeps the prefix, so two names that agree up to the byte
// enciphering to zero share cipher text through that zero. The test expects the sibling to survive
// as a separate entry.
TEST_F(PackMergeTest, MatchesNamesWhoseCipherTextHoldsAZeroByte) {
    // Find a name whose enciphered form has a zero byte before its end; a sibling sharing the
    // name up to that byte enciphers to the same prefix, zero included.
    std::string name;
    std::size_t zeroAt = 0;
    // This loop has no bound; it ends only when a candidate name qualifies.
    for (int i = 0; name.empty(); ++i) {
        const std::string candidate = "z/entry" + std::to_string(i) + ".dat";
        const std::string stored = EncipherPackName(candidate);
        const std::size_t zero = stored.find('\0');
        // The zero must not be the last byte, so that some cipher text follows it.
        if (zero != std::string::npos && zero + 1 < stored.size()) {
            name = candidate;
            zeroAt = zero;
        }
    }
    const std::string sibling = name.substr(0, zeroAt + 1) + "_sibling";
    // Asserts the premise: the sibling's first zero sits at the same position as the name's.
    ASSERT_EQ(EncipherPackName(sibling).find('\0'), zeroAt);
    MakePack(Pack(), {{name, "old"}, {sibling, "sibling"}});
    MakePack(Source(), {{name, "new"}});
    ASSERT_TRUE(Merge());
    const std::vector<PackEntryRead> merged = ReadPack(Pack());
    // The sibling is kept and stays in front; the matched name is replaced and appended after it.
    EXPECT_EQ(NamesOf(merged), (std::vector<std::string>{sibling, name}));
    EXPECT_EQ(merged[0].data, "sibling");
    EXPECT_EQ(merged[1].data, "new");
}

// The source directory entry d/ holds index 0 and is not reported as started, but it is still
// counted. So the files are reported as 1/3 and 2/3, and the count given to OnEntryMerged is 3.
TEST_F(PackMergeTest, ReportsEveryMergedEntryWithItsIndexAndDecodedName) {
    MakePack(Pack(), {{"a", "1"}});
    MakePack(Source(), {{"d/", "", 0, true}, {"a", "2"}, {"b/c", "3"}});
    RecordingObserver observer;
    ASSERT_TRUE(Merge(observer));
    EXPECT_EQ(observer.started, (std::vector<std::string>{"1/3 a", "2/3 b/c"}));
    EXPECT_EQ(observer.merged, (std::vector<int>{1, 2}));
    EXPECT_EQ(observer.mergedCount, 3);
    EXPECT_TRUE(observer.failures.empty());
}

// ---- staging files

TEST_F(PackMergeTest, KeepsAnOlderBackupAndReplacesThePack) {
    // An existing .backup is expected to be kept as it was, not overwritten with the current pack.
    MakePack(Pack(), {{"a", "1"}, {"b", "2"}});
    MakePack(Source(), {{"a", "3"}});
    dir_.Write("data.pkq.backup", "older original");
    ASSERT_TRUE(Merge());
    EXPECT_EQ(ReadFileBytes(Backup()), "older original");
    EXPECT_EQ(ContentsOf(ReadPack(Pack())), (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
    ExpectNoStagingLeft();
}

TEST_F(PackMergeTest, OverwritesACopyingFileLeftByACrash) {
    // A 100000-byte leftover .copying file must not block the merge or end up in the result; it is
    // replaced, and then removed once the merge is done.
    MakePack(Pack(), {{"a", "1"}});
    MakePack(Source(), {{"a", "2"}});
    dir_.Write("data.pkq.copying", std::string(100000, 'x'));
    ASSERT_TRUE(Merge());
    EXPECT_EQ(ContentsOf(ReadPack(Pack())), (std::map<std::string, std::string>{{"a", "2"}}));
    ExpectNoStagingLeft();
}

// ---- failures and stops

TEST_F(PackMergeTest, MissingSourceFailsAndLeavesThePackAlone) {
    // Exactly one failure is expected, and its message must contain the source's path so the user
    // can tell which file is missing.
    MakePack(Pack(), {{"a", "1"}});
    const std::string original = ReadFileBytes(Pack());
    RecordingObserver observer;
    EXPECT_FALSE(Merge(observer));
    ASSERT_EQ(observer.failures.size(), 1u);
    EXPECT_NE(observer.failures[0].find(Source().string()), std::string::npos) << observer.failures[0];
    EXPECT_EQ(ReadFileBytes(Pack()), original);
    EXPECT_FALSE(fs::exists(Backup()));
    ExpectNoStagingLeft();
}

TEST_F(PackMergeTest, MissingPackFails) {
    // With no pack, the failure names the pack's path, and no pack may be created in its place.
    MakePack(Source(), {{"a", "1"}});
    RecordingObserver observer;
    EXPECT_FALSE(Merge(observer));
    ASSERT_EQ(observer.failures.size(), 1u);
    EXPECT_NE(observer.failures[0].find(Pack().string()), std::string::npos) << observer.failures[0];
    EXPECT_FALSE(fs::exists(Pack()));
    ExpectNoStagingLeft();
}

TEST_F(PackMergeTest, DamagedPackFailsAndIsLeftAlone) {
    // A file that is not an archive fails with one report and keeps its bytes; nothing is staged.
    dir_.Write("data.pkq", "not an archive at all");
    MakePack(Source(), {{"a", "1"}});
    RecordingObserver observer;
    EXPECT_FALSE(Merge(observer));
    ASSERT_EQ(observer.failures.size(), 1u);
    EXPECT_EQ(ReadFileBytes(Pack()), "not an archive at all");
    ExpectNoStagingLeft();
}

// Damage to one source entry's data: which entry, stored or deflated.
struct DamageCase {
    // Describes a case for the test output.
    const char* what;
    int damagedIndex;  // index in the source
    int level;         // of the damaged entry
    // False only when the first source entry is damaged, since entries are merged in order and
    // stop at the damage.
    bool anythingMerged;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.what; }

class PackMergeDamageTest : public PackMergeTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(PackMergeDamageTest, KeepsWholeEntriesOnlyAndPutsBackWhatWasNotMerged) {
    // Three target files and three replacements, with one replacement damaged. The merge fails,
    // keeps the entries merged before the damage, and leaves the damaged entry and the ones after
    // it old.
    const DamageCase& c = GetParam();
    const std::vector<std::string> names = {"one", "two", "three"};
    std::vector<PackFile> target = {{"keep", "kept"}};
    std::vector<PackFile> source;
    for (std::size_t i = 0; i < names.size(); ++i) {
        target.push_back({names[i], "old " + names[i]});
        // Only the damaged entry takes the case's level; the others use -1 and are deflated.
        const int level = static_cast<int>(i) == c.damagedIndex ? c.level : -1;
        source.push_back({names[i], NoiseBytes("new" + names[i], 20000), level});
    }
    MakePack(Pack(), target);
    MakePack(Source(), source);
    // Flip one enciphered data byte in the middle of the damaged entry.
    const PackEntryRead damaged = ReadPack(Source())[static_cast<std::size_t>(c.damagedIndex)];
    std::string sourceBytes = ReadFileBytes(Source());
    // The offset assumes no local extra field: 30 header bytes, the name, the 12-byte encryption
    // header, then half the compressed size. For a stored "two", 20000 bytes give a compressed
    // size of 20012, so the byte 10006 bytes in is flipped.
    sourceBytes[damaged.localHeaderOffset + 30 + names[static_cast<std::size_t>(c.damagedIndex)].size() + 12 +
                damaged.compressedSize / 2] ^= 0x55;
    dir_.Write("data.pkq.source", sourceBytes);
    const std::string original = ReadFileBytes(Pack());

    RecordingObserver observer;
    EXPECT_FALSE(Merge(observer));
    ASSERT_EQ(observer.failures.size(), 1u);
    EXPECT_NE(observer.failures[0].find("data.pkq.source"), std::string::npos) << observer.failures[0];
    ExpectNoStagingLeft();
    // When nothing was merged, the pack must be byte-identical and no backup may exist.
    if (!c.anythingMerged) {
        EXPECT_EQ(ReadFileBytes(Pack()), original);
        EXPECT_FALSE(fs::exists(Backup()));
        return;
    }
    EXPECT_EQ(ReadFileBytes(Backup()), original);
    // Every file is there once: merged ones new, the damaged one and those after it old.
    const std::vector<PackEntryRead> merged = ReadPack(Pack());
    std::map<std::string, std::string> expected = {{"keep", "kept"}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Files before the damaged index are new and the rest are old. With damagedIndex 1, "one"
        // is new while "two" and "three" keep their old data.
        expected[names[i]] = static_cast<int>(i) < c.damagedIndex ? source[i].data : "old " + names[i];
    }
    // The size check catches duplicates, which the name-keyed map from ContentsOf would hide.
    EXPECT_EQ(merged.size(), expected.size());
    EXPECT_EQ(ContentsOf(merged), expected);
}

// The stored case is caught by the CRC and the deflated one by the CRC or zlib. Damage to the last
// entry leaves "one" and "two" merged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackMergeDamageTest,
    testing::Values(DamageCase{"stored entry in the middle (CRC)", 1, 0, true},
                    DamageCase{"deflated entry in the middle (CRC or zlib)", 1, -1, true},
                    DamageCase{"last entry", 2, -1, true},
                    DamageCase{"first entry: nothing merged, pack untouched", 0, 0, false}));

// Stops when the .copying file has grown past 1 MiB, before anything was merged.
class StopWhileCopying : public RecordingObserver {
public:
    // Remembers the .copying path, which it polls on every StopRequested call.
    explicit StopWhileCopying(fs::path copying) : copying_(std::move(copying)) {}
    bool StopRequested() override {
        std::error_code ignored;
        // The error_code overloads keep a missing file from throwing; the size check runs only
        // after exists succeeds. 1 << 20 is 1048576 bytes.
        const bool copying = fs::exists(copying_, ignored) && fs::file_size(copying_, ignored) >= (1u << 20);
        sawCopying = sawCopying || copying;
        // Stops only while nothing has been merged, so the stop lands in the copying phase.
        // sawCopying lets the test confirm that the condition was actually reached.
        return copying && merged.empty();
    }
    bool sawCopying = false;

private:
    fs::path copying_;
};

// Stops once the given number of entries has been merged.
class StopAfterMerged : public RecordingObserver {
public:
    // Stops at the first poll after count entries have been reported as merged.
    explicit StopAfterMerged(std::size_t count) : count_(count) {}
    bool StopRequested() override { return merged.size() >= count_; }

private:
    std::size_t count_;
};

// Five incompressible files of 900000 bytes each, so raw copying passes 1 MiB and yields many
// polls.
std::vector<PackFile> LargeTarget() {
    std::vector<PackFile> files;
    for (int i = 0; i < 5; ++i) files.push_back({"big" + std::to_string(i), NoiseBytes("big" + std::to_string(i), 900000)});
    return files;
}

// A stop is not a failure: the merge returns false, reports nothing, and leaves the pack
// byte-identical with no backup.
TEST_F(PackMergeTest, StopWhileCopyingLeavesThePackUntouched) {
    MakePack(Pack(), LargeTarget());
    MakePack(Source(), {{"big1", "new"}, {"extra", "x"}});
    const std::string original = ReadFileBytes(Pack());
    StopWhileCopying observer(Copying());
    EXPECT_FALSE(Merge(observer));
    EXPECT_TRUE(observer.sawCopying);
    EXPECT_TRUE(observer.failures.empty());
    EXPECT_EQ(ReadFileBytes(Pack()), original);
    EXPECT_FALSE(fs::exists(Backup()));
    ExpectNoStagingLeft();
}

// After "a" and "B" are merged, the stop leaves "c" old and "d" never added. The old "c" is
// expected after the merged entries.
TEST_F(PackMergeTest, StopAfterSomeEntriesKeepsThemMergedAndTheOthersOld) {
    MakePack(Pack(), {{"a", "old a"}, {"b", "old b"}, {"c", "old c"}, {"keep", "kept"}});
    MakePack(Source(), {{"a", "new a"}, {"B", "new b"}, {"c", "new c"}, {"d", "new d"}});
    const std::string original = ReadFileBytes(Pack());
    StopAfterMerged observer(2);
    EXPECT_FALSE(Merge(observer));
    EXPECT_TRUE(observer.failures.empty());
    const std::vector<PackEntryRead> merged = ReadPack(Pack());
    EXPECT_EQ(NamesOf(merged), (std::vector<std::string>{"keep", "a", "B", "c"}));
    EXPECT_EQ(ContentsOf(merged), (std::map<std::string, std::string>{
                                      {"keep", "kept"}, {"a", "new a"}, {"B", "new b"}, {"c", "old c"}}));
    EXPECT_EQ(ReadFileBytes(Backup()), original);
    ExpectNoStagingLeft();
}

// The first run counts the polls of a merge that is never stopped. Then every poll number from 1
// to that count is tried on a fresh copy of the pack, and each run must end either with the pack
// untouched or with a consistent partial merge.
TEST_F(PackMergeTest, StoppingAtAnyPollLeavesTheOldPackOrAConsistentPartialMerge) {
    const std::vector<PackFile> target = LargeTarget();
    // BIG1 (1.5 MB) replaces big1, "new" is added, and "3" replaces big3.
    const std::vector<PackFile> source = {{"BIG1", NoiseBytes("n1", 1500000)}, {"new", "n"}, {"big3", "3"}};
    MakePack(Pack(), target);
    MakePack(Source(), source);
    const std::string original = ReadFileBytes(Pack());
    // Partial merges rewrite the pack, so each run restores it from this copy first.
    const fs::path pristine = dir_ / "pristine.pkq";
    fs::copy_file(Pack(), pristine);

    RecordingObserver counter;
    ASSERT_TRUE(Merge(counter));
    const int polls = counter.Polls();
    ASSERT_GT(polls, 10);

    int untouched = 0;
    int partial = 0;
    for (int stopAt = 1; stopAt <= polls; ++stopAt) {
        SCOPED_TRACE("stop at poll " + std::to_string(stopAt));
        // A backup left by the previous run would be kept as an older backup and would break the
        // comparison with the original.
        fs::remove(Backup());
        fs::copy_file(pristine, Pack(), fs::copy_options::overwrite_existing);
        RecordingObserver observer(stopAt);
        ASSERT_FALSE(Merge(observer));
        ASSERT_FALSE(fs::exists(Copying()));
        if (ReadFileBytes(Pack()) == original) {
            EXPECT_FALSE(fs::exists(Backup()));
            EXPECT_TRUE(observer.merged.empty());
            ++untouched;
            continue;
        }
        ++partial;
        EXPECT_FALSE(observer.merged.empty());
        EXPECT_EQ(ReadFileBytes(Backup()), original);
        // Every file once, each either wholly old or wholly new.
        std::map<std::string, std::string> expected;
        for (const PackFile& file : target) expected[file.name] = file.data;
        for (const int index : observer.merged) {
            const PackFile& file = source[static_cast<std::size_t>(index)];
            // Mirrors the ASCII-case-insensitive match: merging "BIG1" erases "big1", and then
            // "BIG1" is inserted with its new data.
            for (auto it = expected.begin(); it != expected.end();) {
                it = (platform::LowerAscii(it->first) == platform::LowerAscii(file.name)) ? expected.erase(it) : ++it;
            }
            expected[file.name] = file.data;
        }
        const std::vector<PackEntryRead> merged = ReadPack(Pack());
        EXPECT_EQ(merged.size(), expected.size());
        EXPECT_EQ(ContentsOf(merged), expected);
    }
    // Both outcomes must occur at least once, so that the loop covers both the untouched path and
    // the partial path.
    EXPECT_GT(untouched, 0);
    EXPECT_GT(partial, 0);
}

// ---- peers

TEST_F(PackMergeTest, MergedPackPassesUnzipAnd7zWithThePackPassword) {
    // Mixes a stored replacement (A.TXT for a.txt), a deflated new file and an empty file, then
    // lets unzip and 7z check the merged pack with the pack password.
    MakePack(Pack(), {{"a.txt", std::string(50000, 'a')}, {"b.bin", NoiseBytes("b", 40000)}, {"c", "c"}});
    MakePack(Source(), {{"A.TXT", std::string(60000, 'A'), 0}, {"d/e.bin", NoiseBytes("e", 30000)}, {"f", ""}});
    ASSERT_TRUE(Merge());
    pack_testing::ExpectPeersPassPack(dir_.Path(), Pack());
}

}  // namespace
