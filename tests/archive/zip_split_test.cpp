// Writing split archives: the volume store's creating mode and whole archives copied into volumes,
// checked by our reader, by the layout rules of Info-ZIP's zip -s and by 7-Zip.
#include "archive/zip_split.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "archive/zip_container.h"
#include "archive/zip_records.h"
#include "archive/zip_volume_store.h"
#include "platform/exception.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::Le16;
using archive_testing::Le32;
using testing_support::ReadFileBytes;

// The files of a split archive whose last volume is zipPath, in volume order.
std::vector<fs::path> VolumeFiles(const fs::path& zipPath) {
    // Probes volume 0, 1, … until one is missing. With lastVolume -1 no index counts as the last
    // one, so each probe gets a .zNN name (index 0 gives .z01), and the .zip path is appended at
    // the end.
    std::vector<fs::path> files;
    for (int volume = 0;; ++volume) {
        const fs::path name = CZipVolumeStore::VolumeName(zipPath.string(), volume, -1);
        if (!fs::exists(name)) break;
        files.push_back(name);
    }
    files.push_back(zipPath);
    return files;
}

// Size of the record starting at bytes[at] (local header, central record or end record), or 0
// when no record signature is there.
std::size_t RecordSize(const std::string& bytes, std::size_t at) {
    // Four bytes must be present before the signature can be read.
    if (bytes.size() < at + 4) return 0;
    switch (Le32(bytes, at)) {
        // Fixed sizes plus their variable parts: a local header is 30 bytes plus name and extra
        // (at 26 and 28); a central record is 46 plus name, extra and comment (at 28, 30, 32); an
        // end record is 22 plus its comment (at 20).
        case zip_records::kLocalSignature: return 30u + Le16(bytes, at + 26) + Le16(bytes, at + 28);
        case zip_records::kCentralSignature:
            return 46u + Le16(bytes, at + 28) + Le16(bytes, at + 30) + Le16(bytes, at + 32);
        case zip_records::kEndSignature: return 22u + Le16(bytes, at + 20);
        default: return 0;
    }
}

// Empty when the volumes follow zip -s: the split signature first, each volume at most
// volumeSize, and one that ends short only because the record starting the next did not fit.
std::string LayoutProblems(const std::vector<fs::path>& files, std::size_t volumeSize) {
    std::vector<std::string> volumes;
    for (const auto& file : files) volumes.push_back(ReadFileBytes(file));
    if (volumes.front().size() < 4 || Le32(volumes.front(), 0) != zip_records::kSplitSignature) {
        return "no split signature at the start";
    }
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::string name = files[i].filename().string();
        if (volumes[i].size() > volumeSize) return name + " is larger than a volume";
        // The last volume and full volumes need no further check. A short volume is allowed only
        // if the next one starts with a record bigger than the space left. With 100-byte volumes,
        // a 54-byte volume followed by a 50-byte record passes, because 50 > 46.
        if (i + 1 == volumes.size() || volumes[i].size() == volumeSize) continue;
        const std::size_t next = RecordSize(volumes[i + 1], 0);
        if (next == 0) return name + " ends short, but no record starts the next volume";
        // volumeSize - size cannot underflow, because larger volumes were rejected above.
        if (next <= volumeSize - volumes[i].size()) return name + " ends short though the next record fits";
    }
    const std::string& last = volumes.back();
    // rfind takes the last end-record signature in the volume.
    const std::size_t end = last.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return "no end record in the last volume";
    // Volumes are numbered from 0, so the end record's own volume number must be the count minus
    // one.
    if (Le16(last, end + 4) != volumes.size() - 1) return "end record names the wrong last volume";
    return "";
}

struct SplitFile {
    std::string name;
    std::string data;
};

// Several entries are larger than a 64k volume so that they span volumes; the set also includes an
// empty file, a non-ASCII UTF-8 path and a 5-byte entry.
std::vector<SplitFile> SampleFiles() {
    using archive_testing::SampleData;
    return {{"a/noise.bin", SampleData(150000, 1, false)},
            {"a/text.txt", SampleData(90000, 2, true)},
            {"empty.txt", ""},
            {"b/\xC3\xA9t\xC3\xA9/\xED\x95\x9C.bin", SampleData(70000, 3, false)},
            {"b/small.txt", "small"},
            {"c/last.bin", SampleData(40000, 4, false)}};
}

// Each entry goes through Open, Write and Close in order. A failed ASSERT_TRUE returns from this
// helper only, so the caller goes on with an incomplete archive.
void WriteSingle(const fs::path& path, const std::vector<SplitFile>& files) {
    CZipContainer zip;
    zip.Open(path.string(), CZipContainer::zipCreate);
    for (const SplitFile& file : files) {
        CZipEntry entry;
        entry.name = file.name;
        ASSERT_TRUE(zip.OpenNewEntry(entry));
        ASSERT_TRUE(zip.WriteNewEntry(file.data.data(), file.data.size()));
        ASSERT_TRUE(zip.CloseNewEntry());
    }
    zip.Close();
}

// ---- the store creating volumes ----

TEST(CreatingVolumes, DataFlowsOnAndRecordsStartANewVolumeWhenTheyDoNotFit) {
    testing_support::TempDir dir;
    const std::string zip = (dir / "T.zip").string();
    CZipVolumeStore store;
    // The volume size is 100 bytes; the 4-byte split signature is written first, hence position 4.
    store.Open(zip, CZipVolumeStore::createVolumes, 100);
    EXPECT_EQ(store.IsSplit(), 1);
    EXPECT_EQ(store.GetPosition(), 4u);  // after the split signature
    const std::string record(50, 'r');
    store.StartRecord(record.size());
    EXPECT_EQ(store.GetCurrentVolume(), 0);
    // 4 + 50 = 54 bytes are now in volume 0, which leaves 46.
    store.Write(record.data(), record.size());
    store.StartRecord(record.size());  // 54 + 50 > 100
    EXPECT_EQ(store.GetCurrentVolume(), 1);
    EXPECT_EQ(store.GetPosition(), 0u);
    const std::string data(150, 'd');
    // Plain data is not kept whole: 100 bytes fill volume 1 and the remaining 50 go on into volume
    // 2.
    store.Write(data.data(), data.size());
    EXPECT_EQ(store.GetCurrentVolume(), 2);
    // Closing gives the last volume the archive's own name, so the sizes come out as 54, 100 and
    // 50.
    store.Close(false);

    EXPECT_EQ(fs::file_size(dir / "T.z01"), 54u);
    EXPECT_EQ(fs::file_size(dir / "T.z02"), 100u);
    EXPECT_EQ(fs::file_size(dir / "T.zip"), 50u);
    EXPECT_FALSE(fs::exists(dir / "T.z03"));
    EXPECT_EQ(ReadFileBytes(dir / "T.z01").substr(0, 4), std::string("PK\x07\x08", 4));
}

TEST(CreatingVolumes, ARecordLargerThanAVolumeIsRefused) {
    testing_support::TempDir dir;
    CZipVolumeStore store;
    store.Open((dir / "T.zip").string(), CZipVolumeStore::createVolumes, 64);
    try {
        // 65 bytes cannot fit even in an empty 64-byte volume, so StartRecord throws instead of
        // opening a new one.
        store.StartRecord(65);
        FAIL() << "a 65-byte record was accepted in 64-byte volumes";
    } catch (const CZipException& failure) {
        EXPECT_EQ(failure.GetCode(), CZipException::kVolumeTooSmall);
        EXPECT_NE(std::string(failure.what()).find("larger than one volume"), std::string::npos);
    }
    store.Close(true);
    // Abandoned: nothing is renamed to the archive's name.
    EXPECT_FALSE(fs::exists(dir / "T.zip"));
}

// ---- whole archives into volumes ----

struct SplitCase {
    const char* label;
    // Volume size in bytes; minimumFiles is a lower bound on the number of volume files.
    std::uint64_t volumeSize;
    int minimumFiles;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.label; }

class SplitArchiveTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitArchiveTest, VolumesReadBackAndPassThePeers) {
    const SplitCase& c = GetParam();
    testing_support::TempDir dir;
    const auto files = SampleFiles();
    // The archive is first written in one piece, and WriteSplitArchive copies it into volumes.
    WriteSingle(dir / "single.zip", files);
    fs::create_directories(dir / "out");
    const fs::path zip = dir / "out/1203.zip";

    // The returned count must equal the files VolumeFiles finds on disk.
    const int written = WriteSplitArchive((dir / "single.zip").string(), zip.string(), c.volumeSize);
    const auto volumes = VolumeFiles(zip);
    EXPECT_EQ(written, static_cast<int>(volumes.size()));
    EXPECT_GE(written, c.minimumFiles);
    // Even the one-volume case is expected to pass the layout check, split signature included.
    EXPECT_EQ(LayoutProblems(volumes, static_cast<std::size_t>(c.volumeSize)), "");

    CZipContainer reader;
    reader.Open(zip.string(), CZipContainer::zipOpenReadOnly);
    ASSERT_EQ(reader.GetCount(), static_cast<int>(files.size()));
    for (int i = 0; i < reader.GetCount(); ++i) {
        CZipEntry entry;
        reader.GetEntryInfo(entry, i);
        EXPECT_EQ(entry.name, files[static_cast<std::size_t>(i)].name);
        int closed = 0;
        // Reads in 64 KiB chunks; closed receives the close result, which must be 1.
        EXPECT_EQ(archive_testing::ReadWholeEntry(reader, i, 65536, &closed), files[static_cast<std::size_t>(i)].data)
            << entry.name;
        EXPECT_EQ(closed, 1) << entry.name;
    }
    reader.Close();
    // A zero exit status from 7-Zip's test command counts as a pass.
    EXPECT_EQ(archive_testing::RunIn(dir / "out", "7z t 1203.zip"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SplitArchiveTest,
    testing::Values(SplitCase{"volumes_of_64k", 65536, 5},
                    SplitCase{"odd_size", 70001, 4},
                    // Small volumes: many records meet a volume's end.
                    SplitCase{"volumes_of_4k", 4096, 60},
                    SplitCase{"all_in_one_volume", 1 << 20, 1}),
    archive_testing::CaseLabel());

TEST(SplitArchive, ZipSplitLaysOutTheSameFilesAlike) {
    // The referee: Info-ZIP's own split archive of the same files follows the same rules.
    testing_support::TempDir dir;
    for (const SplitFile& file : SampleFiles()) dir.Write("src/" + file.name, file.data);
    // -D leaves out directory entries and -s 64k splits at 65536 bytes, the same size
    // LayoutProblems checks below.
    ASSERT_EQ(archive_testing::RunIn(dir.Path(), "cd src && zip -q -r -D -s 64k ../peer.zip ."), 0);
    const auto volumes = VolumeFiles(dir / "peer.zip");
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_EQ(LayoutProblems(volumes, 65536), "");
}

TEST(SplitArchive, AVolumeTooSmallForARecordLeavesNoFiles) {
    testing_support::TempDir dir;
    // The 304-byte name makes the local header at least 30 + 304 = 334 bytes, which cannot fit in
    // a 256-byte volume.
    WriteSingle(dir / "single.zip", {{std::string(300, 'n') + ".txt", "x"}});
    fs::create_directories(dir / "out");
    EXPECT_THROW(WriteSplitArchive((dir / "single.zip").string(), (dir / "out/T.zip").string(), 256), CZipException);
    // After the failure the output directory must hold no volume at all.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(SplitArchive, AMissingSourceRaisesAFileFailure) {
    testing_support::TempDir dir;
    EXPECT_THROW(WriteSplitArchive((dir / "none.zip").string(), (dir / "T.zip").string(), 65536),
                 platform::FileException);
    // The failure must come before the first volume is created.
    EXPECT_FALSE(fs::exists(dir / "T.z01"));
}

}  // namespace
