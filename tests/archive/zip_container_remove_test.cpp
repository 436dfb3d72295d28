// Removing entries in place, and the find/remove/add cycle a pack merge runs.
#include <gtest/gtest.h>

#include <ostream>

#include "archive/zip_container.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_testing::BuildZip;
using archive_testing::FixtureArchive;
using archive_testing::FixtureLayout;
using archive_testing::MakeEntry;

// One parameter of the removal test: label names the case when printed, and index is the position,
// from 0 to 2, of the entry removed from the three-entry fixture.
struct RemoveCase {
    const char* label;
    int index;
};

std::ostream& operator<<(std::ostream& out, const RemoveCase& c) { return out << c.label; }

// Builds three entries of 40000, 50000 and 3000 bytes with mixed method values, so removal moves
// data of both kinds. The archive comment sits at the very end of the file and lets the checks
// find the end record after the file shrinks.
FixtureArchive ThreeEntries() {
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("first.txt", archive_testing::SampleData(40000, 1, true), 8));
    archive.entries.push_back(MakeEntry("second.bin", archive_testing::SampleData(50000, 2, false), 0));
    archive.entries.push_back(MakeEntry("third.txt", archive_testing::SampleData(3000, 3, true), 8));
    archive.comment = "kept comment";
    return archive;
}

class RemoveEntryTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveEntryTest, SqueezesTheDataOut) {
    testing_support::TempDir dir;
    const FixtureArchive archive = ThreeEntries();
    FixtureLayout layout;
    const auto path = dir.Write("r.zip", BuildZip(archive, &layout));
    const int removed = GetParam().index;
    // span is the byte distance from the removed entry's local header to the next local header, or
    // to the central directory when the last entry goes. For example, removing index 1 gives
    // localHeaders[2] - localHeaders[1], which is the whole block the removal must squeeze out of
    // the data part.
    const std::size_t span = removed == 2 ? layout.centralDirectory - layout.localHeaders[2]
                                          : layout.localHeaders[static_cast<std::size_t>(removed) + 1] -
                                                layout.localHeaders[static_cast<std::size_t>(removed)];
    // The entries are recorded before the removal because their old local header offsets are the
    // base for the expected new offsets.
    std::vector<CZipEntry> before(3);
    {
        CZipContainer zip;
        zip.Open(path.string());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(zip.GetEntryInfo(before[static_cast<std::size_t>(i)], i));
        ASSERT_TRUE(zip.RemoveEntry(removed));
        ASSERT_EQ(zip.GetCount(), 2);
        // Later entries moved down by the removed span; earlier ones stayed.
        int kept = 0;
        for (int i = 0; i < 3; ++i) {
            if (i == removed) continue;
            CZipEntry entry;
            // kept counts positions after the removal. It runs 0 and 1 while i skips the removed
            // entry, so the name and offset from before[i] are compared with the entry now at
            // kept.
            ASSERT_TRUE(zip.GetEntryInfo(entry, kept));
            EXPECT_EQ(entry.GetName(), before[static_cast<std::size_t>(i)].GetName());
            // Entries after the removed one must have moved down by exactly span, and earlier ones
            // must keep their offset. For example, removing "first" takes span off the offsets of
            // both "second.bin" and "third.txt".
            const std::uint64_t expected = before[static_cast<std::size_t>(i)].localHeaderOffset - (i > removed ? static_cast<std::uint32_t>(span) : 0u);
            EXPECT_EQ(entry.localHeaderOffset, expected) << entry.GetName();
            int closeResult = 0;
            // Reading each survivor in 4096-byte blocks shows its data was moved intact, not only
            // its header.
            EXPECT_TRUE(archive_testing::ReadWholeEntry(zip, kept, 4096, &closeResult) == archive.entries[static_cast<std::size_t>(i)].data);
            EXPECT_EQ(closeResult, 1);
            ++kept;
        }
        zip.Close();
    }
    const std::string after = testing_support::ReadFileBytes(path);
    // The comment is the last field of the end record, so it must still be the file's tail after
    // the rewrite.
    EXPECT_EQ(after.substr(after.size() - archive.comment.size()), archive.comment);
    // The data part shrank by exactly the span.
    EXPECT_EQ(archive_testing::Le32(after, after.size() - archive.comment.size() - 6), layout.centralDirectory - span);
    // An exit code of 0 from the external unzip test means another reader also accepts the
    // rewritten archive.
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "unzip -t -q r.zip"), 0);
}

// Removing the last entry is the only case that takes the central-directory branch of the span
// calculation.
INSTANTIATE_TEST_SUITE_P(Positions, RemoveEntryTest,
                         testing::Values(RemoveCase{"first", 0}, RemoveCase{"middle", 1}, RemoveCase{"last", 2}),
                         archive_testing::CaseLabel());

TEST(RemoveEntryCycleTest, RemoveEverythingLeavesAnEmptyArchive) {
    testing_support::TempDir dir;
    const auto path = dir.Write("r.zip", BuildZip(ThreeEntries()));
    CZipContainer zip;
    zip.Open(path.string());
    while (zip.GetCount() > 0) ASSERT_TRUE(zip.RemoveEntry(0));
    zip.Close();
    // With no entries left, only the 22-byte classic end record and the 12 bytes of "kept comment"
    // remain.
    EXPECT_EQ(testing_support::ReadFileBytes(path).size(), 22u + 12u);
    // Reopening shows the count comes from the file on disk, not from state left in the object.
    zip.Open(path.string());
    EXPECT_EQ(zip.GetCount(), 0);
}

TEST(RemoveEntryCycleTest, FindRemoveAddKeepsIndexAndFileConsistent) {
    testing_support::TempDir dir;
    dir.Write("src/a.txt", archive_testing::SampleData(10000, 1, true));
    dir.Write("src/B.txt", archive_testing::SampleData(10000, 2, true));
    dir.Write("src/c.bin", archive_testing::SampleData(10000, 3, false));
    // The archive comes from the external zip tool, so removal and addition run on a layout this
    // code did not write.
    ASSERT_EQ(archive_testing::RunIn(dir.Path(), "zip -q -r pack.zip src"), 0);
    const auto path = dir / "pack.zip";
    const std::string replacement = archive_testing::SampleData(20000, 9, true);
    {
        CZipContainer zip;
        zip.Open(path.string());
        // The fast index is on before the removals and additions, so every FindEntry below depends
        // on the index following both.
        zip.EnableFindFast(true);
        // Each name first has every case-insensitive match removed, so "SRC/b.TXT" removes
        // "src/B.txt". The loop also clears duplicates before the entry is added again under
        // exactly that name.
        for (const char* name : {"SRC/b.TXT", "src/a.txt"}) {
            int position;
            while ((position = zip.FindEntry(name, false)) >= 0) ASSERT_TRUE(zip.RemoveEntry(position));
            CZipEntry entry;
            entry.name = name;
            ASSERT_TRUE(zip.OpenNewEntry(entry));
            ASSERT_TRUE(zip.WriteNewEntry(replacement.data(), replacement.size()));
            ASSERT_TRUE(zip.CloseNewEntry());
        }
        // The two survivors sit at 0 and 1, and the additions are appended at 2 and 3 in the order
        // they were written.
        EXPECT_EQ(zip.FindEntry("src/c.bin", true), 1);
        // Case-sensitively, the old "src/B.txt" is gone and the new "SRC/b.TXT" is a different
        // name.
        EXPECT_EQ(zip.FindEntry("src/B.txt", true), -1);
        EXPECT_EQ(zip.FindEntry("SRC/b.TXT", true), 2);
        EXPECT_EQ(zip.FindEntry("src/a.txt", true), 3);
        zip.Close();
    }
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "unzip -t -q pack.zip"), 0);
    CZipContainer zip;
    zip.Open(path.string());
    ASSERT_EQ(zip.GetCount(), 4);
    int closeResult = 0;
    EXPECT_TRUE(archive_testing::ReadWholeEntry(zip, 3, 65536, &closeResult) == replacement);
    // The other survivor is read back to show that its data survived the moves caused by both
    // removals.
    EXPECT_TRUE(archive_testing::ReadWholeEntry(zip, 1, 65536, &closeResult) == archive_testing::SampleData(10000, 3, false));
}

TEST(RemoveEntryCycleTest, EntriesOutOfFileOrderAreRefusedNotCorrupted) {
    testing_support::TempDir dir;
    FixtureLayout layout;
    std::string bytes = BuildZip(ThreeEntries(), &layout);
    // Swap the first two central records: the directory no longer follows the file (records
    // that kept their sizes but swapped offsets would claim overlapping data, refused at Open).
    const std::size_t first = layout.centralDirectory;
    // Each central record here is 46 fixed bytes plus its name: 9 bytes for "first.txt" and 10 for
    // "second.bin". This assumes the fixture writes no extra field or comment into these records.
    const std::size_t second = first + 46 + 9;
    const std::size_t third = second + 46 + 10;
    // The two record byte ranges change places. Record 0 now describes "second.bin", whose data
    // lies after that of "first.txt".
    bytes.replace(first, third - first, bytes.substr(second, third - second) + bytes.substr(first, second - first));
    const auto path = dir.Write("r.zip", bytes);
    CZipContainer zip;
    zip.Open(path.string());
    try {
        // Data in the wrong order is reported by throwing badZipFile, not by returning false.
        zip.RemoveEntry(0);
        FAIL() << "removed";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badZipFile);
    }
    // An index past the end is refused with false, without throwing.
    EXPECT_FALSE(zip.RemoveEntry(5));
    try {
        zip.RemoveEntry(1);  // the swapped record points before its predecessor
        FAIL() << "removed";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badZipFile);
    }
    zip.Close();
    // The file must be byte-identical to the original, which shows the order check runs before any
    // data is moved.
    EXPECT_EQ(testing_support::ReadFileBytes(path), bytes);  // refused before anything moved
}

TEST(RemoveEntryCycleTest, IndexPositionsFollowRemovalOfDuplicates) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("same.txt", "one"));
    archive.entries.push_back(MakeEntry("other.txt", "two"));
    archive.entries.push_back(MakeEntry("SAME.txt", "three"));
    archive.entries.push_back(MakeEntry("same.txt", "four"));
    const auto path = dir.Write("dup.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    int removed = 0;
    int position;
    // "same.TXT" matches "same.txt", "SAME.txt" and the second "same.txt" case-insensitively. The
    // search runs again after each removal, because the positions that follow shift down.
    while ((position = zip.FindEntry("same.TXT", false)) >= 0) {
        ASSERT_TRUE(zip.RemoveEntry(position));
        ++removed;
    }
    EXPECT_EQ(removed, 3);
    ASSERT_EQ(zip.GetCount(), 1);
    // After three removals, "other.txt" has moved from index 1 to index 0.
    EXPECT_EQ(zip.FindEntry("other.txt", true), 0);
    int closeResult = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, 16, &closeResult), "two");
}

}  // namespace
