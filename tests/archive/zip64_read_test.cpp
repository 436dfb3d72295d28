// Reading Zip64 archives: made by Info-ZIP's zip -fz and by our writer with lowered limits, and
// Zip64 records that lie, refused like any other malformed archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/zip64_fields.h"
#include "archive/zip_container.h"
#include "platform/exception.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::Le16;
using archive_testing::Le32;
using archive_testing::PutLe16;
using archive_testing::PutLe32;
using archive_testing::ReadWholeEntry;
using archive_testing::RunIn;
using archive_testing::SampleData;
using testing_support::ReadFileBytes;

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void PutLe64(std::string& bytes, std::size_t at, std::uint64_t value) {
    PutLe32(bytes, at, static_cast<std::uint32_t>(value));
    PutLe32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

struct SourceFile {
    std::string name;
    std::string data;
};

std::vector<SourceFile> SourceFiles() {
    // big.bin makes a split archive of volumes of 64 KiB run over three volumes.
    return {{"noise.bin", SampleData(3000, 7, false)},
            {"dir/text.txt", SampleData(9000, 8, true)},
            {"empty", ""},
            {"big.bin", SampleData(150000, 9, false)}};
}

// Writes the source files below directory.
void WriteSources(const fs::path& directory) {
    for (const SourceFile& file : SourceFiles()) {
        fs::create_directories((directory / file.name).parent_path());
        WriteFile(directory / file.name, file.data);
    }
}

// Writes the source files into a new archive with our writer; size announces every entry (so
// its local header gets Zip64 sizes when that passes the limit).
void WriteOurArchive(const fs::path& path, const std::string& password, bool announce) {
    CZipContainer zip;
    zip.Open(path.string(), CZipContainer::zipCreate);
    zip.SetPassword(password);
    for (const SourceFile& file : SourceFiles()) {
        CZipEntry entry;
        entry.name = file.name;
        entry.modTime = 0x6C2A;
        entry.modDate = 0x5B8C;
        if (announce) entry.uncompressedSize = file.data.size();
        ASSERT_TRUE(zip.OpenNewEntry(entry, file.name.ends_with(".bin") ? 0 : -1));
        ASSERT_TRUE(zip.WriteNewEntry(file.data.data(), file.data.size()));
        ASSERT_TRUE(zip.CloseNewEntry());
    }
    zip.Close();
}

// Opens the archive, checks every entry's name and data (CRC included), then extracts them all
// and compares the files.
void ExpectSourceFiles(const fs::path& archive, const std::string& password) {
    CZipContainer zip;
    zip.Open(archive.string(), CZipContainer::zipOpenReadOnly);
    zip.SetPassword(password);
    const std::vector<SourceFile> files = SourceFiles();
    ASSERT_EQ(zip.GetCount(), static_cast<int>(files.size()));
    const fs::path out = archive.parent_path() / ("out-" + archive.stem().string());
    for (const SourceFile& file : files) {
        const int index = zip.FindEntry(file.name, true);
        ASSERT_GE(index, 0) << file.name;
        CZipEntry entry;
        zip.GetEntryInfo(entry, index);
        EXPECT_EQ(entry.uncompressedSize, file.data.size()) << file.name;
        int closed = 0;
        EXPECT_EQ(ReadWholeEntry(zip, index, 1000, &closed), file.data) << file.name;
        EXPECT_EQ(closed, 1) << file.name;
        ASSERT_TRUE(zip.ExtractEntry(nullptr, index, out.string())) << file.name;
        EXPECT_EQ(ReadFileBytes(out / file.name), file.data) << file.name;
    }
    zip.Close();
}

struct PeerCase {
    std::string label;
    std::string password;
    // Makes the archive in directory (the sources lie in directory/src); returns its path.
    std::function<fs::path(const fs::path& directory)> make;
};

std::ostream& operator<<(std::ostream& out, const PeerCase& row) { return out << row.label; }

// The archive made in directory/src by a shell command run there.
std::function<fs::path(const fs::path&)> ByZipTool(const std::string& command, const std::string& made) {
    return [command, made](const fs::path& directory) {
        EXPECT_EQ(RunIn(directory / "src", command), 0) << command;
        return directory / made;
    };
}

class Zip64PeerTest : public testing::TestWithParam<PeerCase> {};

TEST_P(Zip64PeerTest, ListsReadsAndExtractsEveryEntry) {
    testing_support::TempDir dir;
    WriteSources(dir / "src");
    fs::create_directories(dir / "split");
    const fs::path archive = GetParam().make(dir.Path());
    ExpectSourceFiles(archive, GetParam().password);
}

// The shape of the Zip64 test file of a peer's corpus: every field of the end record saturated,
// the volume numbers too, the real values in the Zip64 end record.
fs::path FullySaturatedEnd(const fs::path& directory) {
    const fs::path path = directory / "saturated.zip";
    {
        const zip64::LimitsForTests limits({1, 1});
        WriteOurArchive(path, "", true);
    }
    std::string bytes = ReadFileBytes(path);
    const std::size_t end = bytes.size() - 22;
    PutLe16(bytes, end + 4, 0xFFFF);
    PutLe16(bytes, end + 6, 0xFFFF);
    for (std::size_t at = 8; at < 12; at += 2) EXPECT_EQ(Le16(bytes, end + at), 0xFFFF);
    for (std::size_t at = 12; at < 20; at += 4) EXPECT_EQ(Le32(bytes, end + at), 0xFFFFFFFFu);
    WriteFile(path, bytes);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, Zip64PeerTest,
    testing::Values(PeerCase{"InfoZipForced", "", ByZipTool("zip -q -r -D -fz ../fz.zip noise.bin dir empty big.bin", "fz.zip")},
                    PeerCase{"InfoZipForcedEnciphered", "pw",
                             ByZipTool("zip -q -r -D -fz -P pw ../fzp.zip noise.bin dir empty big.bin", "fzp.zip")},
                    PeerCase{"InfoZipForcedSplit", "",
                             ByZipTool("zip -q -r -D -fz -s 64k ../split/fzs.zip noise.bin dir empty big.bin",
                                       "split/fzs.zip")},
                    PeerCase{"OursLowered", "",
                             [](const fs::path& directory) {
                                 const zip64::LimitsForTests limits({100, 2});
                                 WriteOurArchive(directory / "ours.zip", "", true);
                                 return directory / "ours.zip";
                             }},
                    PeerCase{"OursLoweredEnciphered", "pw",
                             [](const fs::path& directory) {
                                 const zip64::LimitsForTests limits({100, 2});
                                 WriteOurArchive(directory / "ourp.zip", "pw", true);
                                 return directory / "ourp.zip";
                             }},
                    PeerCase{"FullySaturatedEndRecord", "", FullySaturatedEnd}),
    archive_testing::CaseLabel());

// ---- lying Zip64 records ----

// Where the parts of a small Zip64 archive of ours lie: made with limits of 100 bytes and 2
// entries, so the end record is saturated, every entry's sizes and the second entry's offset are
// in Zip64 extra fields, and the local headers carry Zip64 sizes.
struct Zip64Layout {
    std::string bytes;
    std::size_t zip64End = 0;
    std::size_t locator = 0;
    std::size_t end = 0;
    std::size_t directory = 0;
    std::size_t secondRecord = 0;  // central record of the second entry ("b")
};

Zip64Layout MakeLayout(const fs::path& path) {
    {
        const zip64::LimitsForTests limits({100, 2});
        CZipContainer zip;
        zip.Open(path.string(), CZipContainer::zipCreate);
        for (const char* name : {"a", "b"}) {
            const std::string data = SampleData(300, 3, false);
            CZipEntry entry;
            entry.name = name;
            entry.uncompressedSize = data.size();
            EXPECT_TRUE(zip.OpenNewEntry(entry, 0));
            EXPECT_TRUE(zip.WriteNewEntry(data.data(), data.size()));
            EXPECT_TRUE(zip.CloseNewEntry());
        }
        zip.Close();
    }
    Zip64Layout layout;
    layout.bytes = ReadFileBytes(path);
    layout.end = layout.bytes.size() - 22;
    layout.locator = layout.end - 20;
    layout.zip64End = layout.locator - 56;
    layout.directory = layout.bytes.find("PK\x01\x02");
    layout.secondRecord = layout.bytes.find("PK\x01\x02", layout.directory + 4);
    EXPECT_EQ(Le32(layout.bytes, layout.zip64End), 0x06064B50u);
    EXPECT_EQ(Le32(layout.bytes, layout.locator), 0x07064B50u);
    // Record "b": 46 bytes, a 1-byte name, then the Zip64 block of three values.
    EXPECT_EQ(Le16(layout.bytes, layout.secondRecord + 46 + 1), 0x0001);
    EXPECT_EQ(Le16(layout.bytes, layout.secondRecord + 46 + 1 + 2), 24);
    return layout;
}

struct LieCase {
    std::string label;
    std::function<void(Zip64Layout&)> lie;
    bool failsAtOpen = true;  // else when the first entry is opened
};

std::ostream& operator<<(std::ostream& out, const LieCase& row) { return out << row.label; }

class Zip64LieTest : public testing::TestWithParam<LieCase> {};

TEST_P(Zip64LieTest, IsRefusedAsMalformed) {
    testing_support::TempDir dir;
    const fs::path path = dir / "lie.zip";
    Zip64Layout layout = MakeLayout(path);
    {
        // The archive as made opens and reads.
        CZipContainer zip;
        zip.Open(path.string(), CZipContainer::zipOpenReadOnly);
        ASSERT_EQ(zip.GetCount(), 2);
        int closed = 0;
        EXPECT_EQ(ReadWholeEntry(zip, 1, 4096, &closed), SampleData(300, 3, false));
        EXPECT_EQ(closed, 1);
    }
    GetParam().lie(layout);
    WriteFile(path, layout.bytes);
    CZipContainer zip;
    try {
        zip.Open(path.string(), CZipContainer::zipOpenReadOnly);
        ASSERT_FALSE(GetParam().failsAtOpen) << "opened";
        zip.OpenEntry(0);
        FAIL() << "the entry opened";
    } catch (const CZipException& failure) {
        EXPECT_EQ(failure.GetCode(), CZipException::kBadZipFile);
    }
}

constexpr std::size_t kZip64Count = 32;   // total entries in the Zip64 end record
constexpr std::size_t kZip64Size = 40;    // directory size
constexpr std::size_t kZip64Offset = 48;  // directory offset

INSTANTIATE_TEST_SUITE_P(
    Lies, Zip64LieTest,
    testing::Values(
        LieCase{"LocatorPointsPastTheFile", [](Zip64Layout& l) { PutLe64(l.bytes, l.locator + 8, 1u << 30); }},
        LieCase{"LocatorPointsNowhere", [](Zip64Layout& l) { PutLe64(l.bytes, l.locator + 8, 10); }},
        LieCase{"LocatorCountsNoVolume", [](Zip64Layout& l) { PutLe32(l.bytes, l.locator + 16, 0); }},
        LieCase{"RecordSignatureBroken", [](Zip64Layout& l) { l.bytes[l.zip64End] = 'X'; }},
        LieCase{"RecordSizeTooSmall", [](Zip64Layout& l) { PutLe64(l.bytes, l.zip64End + 4, 20); }},
        LieCase{"RecordSizeRunsIntoTheLocator", [](Zip64Layout& l) { PutLe64(l.bytes, l.zip64End + 4, 45); }},
        LieCase{"CountTheDirectoryCannotHold",
                [](Zip64Layout& l) { PutLe64(l.bytes, l.zip64End + kZip64Count, 1ull << 40); }},
        LieCase{"CountOneTooMany", [](Zip64Layout& l) { PutLe64(l.bytes, l.zip64End + kZip64Count, 3); }},
        LieCase{"DirectorySizePastTheFile",
                [](Zip64Layout& l) { PutLe64(l.bytes, l.zip64End + kZip64Size, 1ull << 33); }},
        LieCase{"DirectorySizeOverflowing",
                [](Zip64Layout& l) { PutLe64(l.bytes, l.zip64End + kZip64Size, ~0ull - 10); }},
        LieCase{"DirectoryOffsetPastTheFile",
                [](Zip64Layout& l) { PutLe64(l.bytes, l.zip64End + kZip64Offset, 1ull << 33); }},
        LieCase{"ClassicCountDisagrees", [](Zip64Layout& l) { PutLe16(l.bytes, l.end + 10, 1); }},
        LieCase{"ClassicOffsetDisagrees", [](Zip64Layout& l) { PutLe32(l.bytes, l.end + 16, 5); }},
        LieCase{"ExtraFieldMissing", [](Zip64Layout& l) { PutLe16(l.bytes, l.secondRecord + 46 + 1, 0x9999); }},
        LieCase{"ExtraFieldLacksTheOffset",
                [](Zip64Layout& l) { PutLe16(l.bytes, l.secondRecord + 46 + 1 + 2, 16); }},
        LieCase{"SaturatedVolumeWithoutItsField",
                [](Zip64Layout& l) { PutLe16(l.bytes, l.secondRecord + 34, 0xFFFF); }},
        LieCase{"EntryOffsetPastTheDirectory",
                [](Zip64Layout& l) { PutLe64(l.bytes, l.secondRecord + 46 + 1 + 4 + 16, 1ull << 33); }},
        LieCase{"EntrySizeOverflowing",
                [](Zip64Layout& l) { PutLe64(l.bytes, l.secondRecord + 46 + 1 + 4 + 8, ~0ull - 100); }},
        LieCase{"EntriesOverlap", [](Zip64Layout& l) { PutLe64(l.bytes, l.secondRecord + 46 + 1 + 4 + 16, 40); }},
        // The local header of "a": 30 bytes, a 1-byte name, the Zip64 block (uncompressed first).
        LieCase{"LocalSizesDisagree", [](Zip64Layout& l) { PutLe64(l.bytes, 30 + 1 + 4, 299); }, false},
        LieCase{"LocalZip64FieldMissing", [](Zip64Layout& l) { PutLe16(l.bytes, 30 + 1, 0x9999); }, false}),
    archive_testing::CaseLabel());

}  // namespace
