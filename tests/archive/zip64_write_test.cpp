// Writing Zip64 records: only when a size, offset or count needs them, and then read by the
// zip tools of the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
