// Split archives: volume names, reads across volumes, missing volumes, straddling records.
#include "archive/zip_volume_store.h"

#include <gtest/gtest.h>

#include <ostream>

#include "archive/zip_container.h"
#include "platform/exception.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_testing::BuildZip;
using archive_testing::FixtureArchive;
using archive_testing::FixtureLayout;
using archive_testing::MakeEntry;

struct VolumeNameCase {
    // volume is the index asked for, lastVolume the index of the final volume, and expected the
    // path VolumeName must return.
    const char* label;
    std::string path;
    int volume;
    int lastVolume;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const VolumeNameCase& c) { return out << c.label; }

class VolumeNameTest : public testing::TestWithParam<VolumeNameCase> {};

TEST_P(VolumeNameTest, FollowsTheSplitNaming) {
    const VolumeNameCase& c = GetParam();
    EXPECT_EQ(CZipVolumeStore::VolumeName(c.path, c.volume, c.lastVolume), c.expected);
}

// Index i below the last gets .z plus i + 1 with at least two digits, so 98 gives z99 and 99 gives
// z100. The last index gets .zip. Only the final extension is replaced, so "a.b" is kept and a
// .z01 path can yield the .zip.
INSTANTIATE_TEST_SUITE_P(
    Names, VolumeNameTest,
    testing::Values(VolumeNameCase{"first", "/p/1202.zip", 0, 2, "/p/1202.z01"},
                    VolumeNameCase{"second", "/p/1202.zip", 1, 2, "/p/1202.z02"},
                    VolumeNameCase{"last_is_zip", "/p/1202.z01", 2, 2, "/p/1202.zip"},
                    VolumeNameCase{"two_digits", "/p/T.zip", 98, 150, "/p/T.z99"},
                    VolumeNameCase{"volume_99_has_three_digits", "/p/T.zip", 99, 150, "/p/T.z100"},
                    VolumeNameCase{"dots_in_title", "/p/a.b.zip", 0, 1, "/p/a.b.z01"},
                    VolumeNameCase{"relative_without_directory", "T.zip", 0, 1, "T.z01"}),
    archive_testing::CaseLabel());

// Cuts an archive built in one piece into volumes at the given positions, rewriting the
// volume numbers and offsets of the central records and the end record to match.
std::vector<std::string> SplitArchive(std::string bytes, const FixtureLayout& layout, const std::vector<std::size_t>& cuts) {
    // A position exactly at a cut belongs to the later volume. With cuts {100, 200}, position 99
    // is volume 0 and 100 is volume 1.
    const auto volumeOf = [&](std::size_t position) {
        std::size_t volume = 0;
        while (volume < cuts.size() && position >= cuts[volume]) ++volume;
        return volume;
    };
    // The absolute offset where a volume begins: 0 for the first, otherwise the cut before it.
    const auto startOf = [&](std::size_t volume) { return volume == 0 ? std::size_t{0} : cuts[volume - 1]; };
    std::size_t at = layout.centralDirectory;
    // Walks the central records, setting each one's volume (offset 34) and making its local header
    // offset (42) relative to that volume's start.
    while (at < layout.endRecord) {
        const std::size_t local = archive_testing::Le32(bytes, at + 42);
        const std::size_t volume = volumeOf(local);
        archive_testing::PutLe16(bytes, at + 34, static_cast<std::uint16_t>(volume));
        archive_testing::PutLe32(bytes, at + 42, static_cast<std::uint32_t>(local - startOf(volume)));
        at += 46 + archive_testing::Le16(bytes, at + 28) + archive_testing::Le16(bytes, at + 30) +
              archive_testing::Le16(bytes, at + 32);
    }
    const std::size_t directoryVolume = volumeOf(layout.centralDirectory);
    // End record: +4 is the last volume's index (the number of cuts), +6 the directory's volume,
    // and +16 the directory offset within that volume.
    archive_testing::PutLe16(bytes, layout.endRecord + 4, static_cast<std::uint16_t>(cuts.size()));
    archive_testing::PutLe16(bytes, layout.endRecord + 6, static_cast<std::uint16_t>(directoryVolume));
    archive_testing::PutLe32(bytes, layout.endRecord + 16,
                             static_cast<std::uint32_t>(layout.centralDirectory - startOf(directoryVolume)));
    std::vector<std::string> volumes;
    std::size_t start = 0;
    for (const std::size_t cut : cuts) {
        volumes.push_back(bytes.substr(start, cut - start));
        start = cut;
    }
    // Everything after the last cut becomes the final volume, so n cuts give n + 1 volumes.
    volumes.push_back(bytes.substr(start));
    return volumes;
}

struct SplitFixture {
    FixtureArchive archive;
    FixtureLayout layout;
    std::string bytes;
};

// Two small text entries around a 30000-byte binary one, so that cuts can land inside b.bin's
// data.
SplitFixture ThreeEntries() {
    SplitFixture f;
    f.archive.entries.push_back(MakeEntry("a.txt", archive_testing::SampleData(1000, 1, true), 0));
    f.archive.entries.push_back(MakeEntry("b.bin", archive_testing::SampleData(30000, 2, false), 8));
    f.archive.entries.push_back(MakeEntry("c.txt", "last entry", 0));
    f.bytes = BuildZip(f.archive, &f.layout);
    return f;
}

void ExpectAllEntriesRead(CZipContainer& zip, const FixtureArchive& archive) {
    ASSERT_EQ(zip.GetCount(), static_cast<int>(archive.entries.size()));
    for (int i = 0; i < zip.GetCount(); ++i) {
        int closeResult = 0;
        // Reads in 4096-byte chunks; each entry must match its source and close with result 1.
        EXPECT_EQ(archive_testing::ReadWholeEntry(zip, i, 4096, &closeResult), archive.entries[static_cast<std::size_t>(i)].data) << i;
        EXPECT_EQ(closeResult, 1) << i;
    }
}

TEST(SplitArchiveTest, EntryDataRunsAcrossVolumes) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    // b.bin starts in the first volume, fills the second and ends in the third.
    const std::size_t bStart = f.layout.dataStarts[1];
    // WriteVolumes names the volumes after the title "1202" and returns the last one's path.
    const auto last = archive_testing::WriteVolumes(dir.Path(), "1202", SplitArchive(f.bytes, f.layout, {bStart + 100, bStart + 20000, f.layout.centralDirectory}));
    CZipContainer zip;
    zip.Open(last.string());
    ExpectAllEntriesRead(zip, f.archive);
    // Reading again, in another order, switches back to earlier volumes.
    int closeResult = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 2, 10, &closeResult), "last entry");
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, 10, &closeResult), f.archive.entries[0].data);
    // The title is the last volume's file name without its extension.
    EXPECT_EQ(zip.GetArchiveTitle(), "1202");
}

TEST(SplitArchiveTest, DirectoryAcrossVolumesAtRecordBoundary) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    // The second central record starts exactly at the start of the last volume.
    const std::size_t secondRecord = f.layout.centralDirectory + 46 + 5;
    const auto last = archive_testing::WriteVolumes(dir.Path(), "T", SplitArchive(f.bytes, f.layout, {f.layout.dataStarts[1], secondRecord}));
    CZipContainer zip;
    zip.Open(last.string());
    ExpectAllEntriesRead(zip, f.archive);
}

TEST(SplitArchiveTest, DirectoryStartingAtTheNextVolumeIsReadFromThere) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    auto volumes = SplitArchive(f.bytes, f.layout, {f.layout.dataStarts[1], f.layout.centralDirectory});
    // Declare the directory at the very end of the middle volume instead of the last one's start.
    std::string& lastVolume = volumes.back();
    // The end record has no comment, so it is the last 22 bytes.
    const std::size_t end = lastVolume.size() - 22;
    archive_testing::PutLe16(lastVolume, end + 6, 1);
    // The offset equals the middle volume's length, one past its last byte. The reader must take
    // this as the start of the next volume.
    archive_testing::PutLe32(lastVolume, end + 16, static_cast<std::uint32_t>(volumes[1].size()));
    const auto last = archive_testing::WriteVolumes(dir.Path(), "T", volumes);
    CZipContainer zip;
    zip.Open(last.string());
    ExpectAllEntriesRead(zip, f.archive);
}

TEST(SplitArchiveTest, RecordStraddlingVolumesFails) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    // Twenty bytes into the first central record, so that record is split between the two volumes
    // and Open must refuse it.
    const std::size_t insideFirstRecord = f.layout.centralDirectory + 20;
    const auto last = archive_testing::WriteVolumes(dir.Path(), "T", SplitArchive(f.bytes, f.layout, {insideFirstRecord}));
    CZipContainer zip;
    try {
        zip.Open(last.string());
        FAIL() << "opened";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badZipFile) << e.what();
    }
}

TEST(SplitArchiveTest, LocalHeaderStraddlingVolumesFails) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    // The cut falls inside c.txt's local header. The directory is intact, so Open succeeds and
    // only reading entry 2 fails.
    const std::size_t insideHeader = f.layout.localHeaders[2] + 10;
    const auto last = archive_testing::WriteVolumes(dir.Path(), "T", SplitArchive(f.bytes, f.layout, {insideHeader, f.layout.centralDirectory}));
    CZipContainer zip;
    zip.Open(last.string());
    try {
        archive_testing::ReadWholeEntry(zip, 2, 100, nullptr);
        FAIL() << "read";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badZipFile) << e.what();
    }
}

TEST(SplitArchiveTest, MissingMiddleVolumeFailsWhenFirstNeeded) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    const std::size_t bStart = f.layout.dataStarts[1];
    const auto last = archive_testing::WriteVolumes(dir.Path(), "T", SplitArchive(f.bytes, f.layout, {bStart + 100, bStart + 20000, f.layout.centralDirectory}));
    // Volume index 1 is stored as T.z02.
    std::filesystem::remove(dir / "T.z02");
    CZipContainer zip;
    zip.Open(last.string());  // the directory lies in the last volume: no failure yet
    int closeResult = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, 4096, &closeResult), f.archive.entries[0].data);
    try {
        archive_testing::ReadWholeEntry(zip, 1, 4096, nullptr);
        FAIL() << "read without its middle volume";
    } catch (const platform::FileException& e) {
        // The failure comes from the file layer with ENOENT, and its path names the missing
        // volume.
        EXPECT_EQ(e.OsError(), ENOENT);
        EXPECT_NE(e.Path().find("T.z02"), std::string::npos) << e.Path();
    }
    // Closes the entry that the failed read left open before the container is used again.
    zip.CloseEntry({}, true);
    // The store recovers: other volumes open again.
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, 4096, &closeResult), f.archive.entries[0].data);
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 2, 4096, &closeResult), "last entry");
}

TEST(SplitArchiveTest, DataRunningPastTheLastVolumeFails) {
    testing_support::TempDir dir;
    SplitFixture f;
    f.archive.entries.push_back(MakeEntry("a.txt", "tiny", 0));
    // The header claims 4000 bytes while the real data is 4, and far fewer than 4000 bytes follow
    // it across both volumes.
    f.archive.entries[0].compressedOverride = 4000;
    f.archive.entries[0].uncompressedOverride = 4000;
    f.bytes = BuildZip(f.archive, &f.layout);
    const auto last = archive_testing::WriteVolumes(dir.Path(), "T", SplitArchive(f.bytes, f.layout, {f.layout.centralDirectory}));
    CZipContainer zip;
    zip.Open(last.string());
    try {
        archive_testing::ReadWholeEntry(zip, 0, 8192, nullptr);
        FAIL() << "read past the end";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badZipFile) << e.what();
    }
}

TEST(SplitArchiveTest, SplitArchivesAreNeverChanged) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    const auto last = archive_testing::WriteVolumes(dir.Path(), "T", SplitArchive(f.bytes, f.layout, {f.layout.dataStarts[1]}));
    const std::string first = testing_support::ReadFileBytes(dir / "T.z01");
    const std::string lastBytes = testing_support::ReadFileBytes(last);
    CZipContainer zip;
    zip.Open(last.string());
    CZipEntry entry;
    entry.name = "new";
    // A split archive refuses both adding and removing entries; after Close both volume files must
    // be byte for byte unchanged.
    EXPECT_FALSE(zip.OpenNewEntry(entry));
    EXPECT_FALSE(zip.RemoveEntry(0));
    zip.Close();
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "T.z01"), first);
    EXPECT_EQ(testing_support::ReadFileBytes(last), lastBytes);
}

TEST(SplitArchiveTest, SingleVolumeArchiveTouchesNoOtherFile) {
    testing_support::TempDir dir;
    SplitFixture f = ThreeEntries();
    const auto path = dir.Write("T.zip", f.bytes);
    // The end record names volume 0 as the last one, so the reader must never open T.z01.
    dir.Write("T.z01", "not a volume");  // would break reading if it were used
    CZipContainer zip;
    zip.Open(path.string());
    ExpectAllEntriesRead(zip, f.archive);
}

// Info-ZIP's split archives (the first volume starts with a split marker), checked by 7-Zip.
TEST(SplitArchiveTest, InfoZipVolumesReadBack) {
    testing_support::TempDir dir;
    const std::string big = archive_testing::SampleData(300000, 21, false);
    const std::string text = archive_testing::SampleData(400000, 22, true);
    dir.Write("src/big.bin", big);
    dir.Write("src/text.txt", text);
    dir.Write("src/small.txt", "small");
    // 700 KB of input in 64 KiB volumes; split.z05 must exist, so there are at least six files.
    ASSERT_EQ(archive_testing::RunIn(dir.Path(), "zip -q -r -s 64k split.zip src"), 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "split.z05"));
    ASSERT_EQ(archive_testing::RunIn(dir.Path(), "7z t split.zip"), 0);
    CZipContainer zip;
    zip.Open((dir / "split.zip").string());
    int spanning = 0;
    for (int i = 0; i < zip.GetCount(); ++i) {
        CZipEntry entry;
        ASSERT_TRUE(zip.GetEntryInfo(entry, i));
        // zip -r also stores the src/ directory entry, which has no data to compare.
        if (entry.IsDirectory()) continue;
        // A compressed size above one volume proves that at least one entry really crosses a
        // volume boundary.
        if (entry.compressedSize > 65536) ++spanning;
        int closeResult = 0;
        // Chunks of 65535 bytes differ from the volume size, so reads do not line up with the ends
        // of volumes.
        const std::string data = archive_testing::ReadWholeEntry(zip, i, 65535, &closeResult);
        const std::string& expected = entry.GetName() == "src/big.bin" ? big : entry.GetName() == "src/text.txt" ? text : std::string("small");
        EXPECT_TRUE(data == expected) << entry.GetName();
        EXPECT_EQ(closeResult, 1) << entry.GetName();
    }
    EXPECT_GE(spanning, 1);
}

TEST(VolumeStoreTest, WritesThroughTheBufferAndReportsPositions) {
    testing_support::TempDir dir;
    const auto path = (dir / "store.bin").string();
    CZipVolumeStore store;
    // Plain create mode is not split, so IsSplit reports 0.
    store.Open(path, CZipVolumeStore::create);
    EXPECT_EQ(store.IsSplit(), 0);
    const std::string small = "0123456789";
    const std::string large = archive_testing::SampleData(200000, 3, false);
    store.Write(small.data(), small.size());
    EXPECT_EQ(store.GetPosition(), 10u);
    // 200000 bytes go through the write buffer; the position counts every byte handed to Write.
    store.Write(large.data(), large.size());
    EXPECT_EQ(store.GetPosition(), 200010u);
    store.Seek(5);
    std::string back(10, '\0');
    store.Read(back.data(), back.size(), true);
    // The 10 bytes span both writes: the last 5 of small and the first 5 of large.
    EXPECT_EQ(back, small.substr(5) + large.substr(0, 5));
    EXPECT_EQ(store.GetPosition(), 15u);
    store.Write("XY", 2);  // writing after reading goes where the reading stopped
    store.Close(false);
    EXPECT_FALSE(store.IsOpen());
    const std::string bytes = testing_support::ReadFileBytes(path);
    // "XY" overwrites bytes 15 and 16, so the file keeps its 200010 bytes.
    ASSERT_EQ(bytes.size(), 200010u);
    EXPECT_EQ(bytes.substr(15, 2), "XY");
    EXPECT_EQ(bytes.substr(0, 10), small);
}

TEST(VolumeStoreTest, CloseAfterExceptionDropsBufferedBytes) {
    testing_support::TempDir dir;
    const auto path = (dir / "store.bin").string();
    CZipVolumeStore store;
    store.Open(path, CZipVolumeStore::create);
    store.Write("buffered", 8);
    // Closing after an exception drops the 8 buffered bytes. The file exists because create made
    // it, but it stays empty.
    store.Close(true);
    EXPECT_EQ(testing_support::ReadFileBytes(path), "");
}

TEST(VolumeStoreTest, ShortReadOfSingleFileFails) {
    testing_support::TempDir dir;
    const auto path = dir.Write("short.bin", "abc");
    CZipVolumeStore store;
    store.Open(path.string(), CZipVolumeStore::openReadOnly);
    char buffer[4];
    // Four bytes are asked of a 3-byte file; the short read throws a CZipException instead of
    // returning less.
    EXPECT_THROW(store.Read(buffer, 4, false), CZipException);
}

}  // namespace
