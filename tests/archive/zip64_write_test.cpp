// Writing Zip64 records: only when a size, offset or count needs them, and then read by the
// zip tools of the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/zip64_fields.h"
#include "archive/zip_container.h"
#include "archive/zip_split.h"
#include "archive/zip_volume_store.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::Crc32;
using archive_testing::SampleData;
using testing_support::ReadFileBytes;

// An archive of a deflated, a stored and an empty entry with fixed times, so its bytes depend
// only on the writer.
void WriteFixedArchive(const fs::path& path) {
    CZipContainer zip;
    zip.Open(path.string(), CZipContainer::zipCreate);
    const struct {
        const char* name;
        std::string data;
        int level;
    } files[] = {{"text.txt", SampleData(5000, 1, true), -1},
                 {"dir/noise.bin", SampleData(3000, 2, false), 0},
                 {"empty", "", -1}};
    for (const auto& file : files) {
        CZipEntry entry;
        entry.name = file.name;
        entry.modTime = 0x6C2A;
        entry.modDate = 0x5B8C;
        ASSERT_TRUE(zip.OpenNewEntry(entry, file.level));
        ASSERT_TRUE(zip.WriteNewEntry(file.data.data(), file.data.size()));
        ASSERT_TRUE(zip.CloseNewEntry());
    }
    zip.Close();
}

// Below every limit the writers give the very bytes they gave before Zip64 existed: CRC-32 and
// length of their output, recorded from the writers without Zip64 support.
TEST(Zip64WriteTest, BelowTheLimitsTheBytesStayAsTheyWere) {
    testing_support::TempDir dir;
    const fs::path single = dir / "fixed.zip";
    WriteFixedArchive(single);
    const std::string bytes = ReadFileBytes(single);
    EXPECT_EQ(bytes.size(), 3814u);
    EXPECT_EQ(Crc32(bytes), 1665411002u);

    fs::create_directories(dir / "split");
    const fs::path split = dir / "split" / "fixed.zip";
    const int files = WriteSplitArchive(single.string(), split.string(), 1024);
    EXPECT_EQ(files, 4);
    std::string volumes;
    for (int volume = 0; volume + 1 < files; ++volume) {
        volumes += ReadFileBytes(CZipVolumeStore::VolumeName(split.string(), volume, files - 1));
    }
    volumes += ReadFileBytes(split);
    EXPECT_EQ(volumes.size(), 3818u);
    EXPECT_EQ(Crc32(volumes), 1090006345u);

    {
        CZipContainer zip;
        zip.Open(single.string());
        ASSERT_TRUE(zip.RemoveEntry(0));
        zip.Close();
    }
    const std::string removed = ReadFileBytes(single);
    EXPECT_EQ(removed.size(), 3212u);
    EXPECT_EQ(Crc32(removed), 3974059051u);
}

// With the limits lowered our archives get every Zip64 record, and the zip tools of the machine
// read them: a single file (plain and enciphered, with 8-byte descriptor sizes) and a split copy.
TEST(Zip64WriteTest, PeersReadOurZip64Output) {
    testing_support::TempDir dir;
    const zip64::LimitsForTests limits({1000, 2});
    WriteFixedArchive(dir / "plain.zip");
    {
        CZipContainer zip;
        zip.Open((dir / "enciphered.zip").string(), CZipContainer::zipCreate);
        zip.SetPassword("pw");
        const std::string data = SampleData(5000, 4, true);
        CZipEntry entry;
        entry.name = "announced.txt";
        entry.uncompressedSize = data.size();  // room for Zip64 sizes in the local header
        ASSERT_TRUE(zip.OpenNewEntry(entry));
        ASSERT_TRUE(zip.WriteNewEntry(data.data(), data.size()));
        ASSERT_TRUE(zip.CloseNewEntry());
        entry.name = "second.txt";
        ASSERT_TRUE(zip.OpenNewEntry(entry));
        ASSERT_TRUE(zip.WriteNewEntry(data.data(), data.size()));
        ASSERT_TRUE(zip.CloseNewEntry());
        zip.Close();
    }
    fs::create_directories(dir / "split");
    ASSERT_GT(WriteSplitArchive((dir / "plain.zip").string(), (dir / "split" / "plain.zip").string(), 1024), 1);
    for (const char* name : {"plain.zip", "enciphered.zip", "split/plain.zip"}) {
        EXPECT_TRUE(archive_testing::EndsWithZip64Records(ReadFileBytes(dir / name))) << name;
    }
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "unzip -t -q plain.zip"), 0);
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "unzip -t -q -P pw enciphered.zip"), 0);
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "7z t plain.zip"), 0);
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "7z t -ppw enciphered.zip"), 0);
    EXPECT_EQ(archive_testing::RunIn(dir / "split", "7z t plain.zip"), 0);
    CZipContainer split;
    split.Open((dir / "split" / "plain.zip").string(), CZipContainer::zipOpenReadOnly);
    ASSERT_EQ(split.GetCount(), 3);
    int closed = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(split, 0, 4096, &closed), SampleData(5000, 1, true));
    EXPECT_EQ(closed, 1);
}

}  // namespace
