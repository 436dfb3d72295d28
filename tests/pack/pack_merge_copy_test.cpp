// Tests of how MergePack brings source entries in: compressed data copied as it is, enciphered
// anew, and source data that lies about itself refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

#include "archive/pack_merge.h"
#include "archive/zip_records.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;
using pack_testing::CompressedDataOf;
using pack_testing::ContentsOf;
using pack_testing::MakePack;
using pack_testing::NamesOf;
using pack_testing::NoiseBytes;
using pack_testing::PackEntryRead;
using pack_testing::PackFile;
using pack_testing::ReadPack;
using pack_testing::RecordingObserver;
using testing_support::ReadFileBytes;

// Text-like bytes that deflate well.
std::string TextBytes(const std::string& seed, std::size_t size) {
    std::string out;
    for (int line = 0; out.size() < size; ++line) out += seed + " line " + std::to_string(line * 7919 % 1000) + "\n";
    out.resize(size);
    return out;
}

class PackMergeCopyTest : public testing::Test {
protected:
    fs::path Pack() const { return dir_ / "data.pkq"; }
    fs::path Source() const { return dir_ / "data.pkq.source"; }

    // Merges and checks that every file of the source arrived with its data, method and
    // compressed bytes, enciphered with a data descriptor; returns the merged entries.
    std::vector<PackEntryRead> MergeAndExpectCopies() {
        const std::vector<PackEntryRead> source = ReadPack(Source());
        const std::vector<std::string> sourceCompressed = CompressedDataOf(Source());
        RecordingObserver observer;
        EXPECT_TRUE(MergePack(Pack().string(), Source().string(), observer));
        for (const std::string& failure : observer.failures) ADD_FAILURE() << "reported failure: " << failure;
        const std::vector<PackEntryRead> merged = ReadPack(Pack());
        const std::vector<std::string> mergedCompressed = CompressedDataOf(Pack());
        for (std::size_t m = 0; m < merged.size(); ++m) {
            // The source entry it came from: the last file of that name.
            std::size_t from = source.size();
            for (std::size_t i = 0; i < source.size(); ++i) {
                if (!source[i].directory && source[i].name == merged[m].name) from = i;
            }
            if (from == source.size()) continue;  // a kept target entry
            SCOPED_TRACE(merged[m].name);
            EXPECT_EQ(merged[m].data, source[from].data);
            EXPECT_EQ(merged[m].method, source[from].method);
            EXPECT_EQ(merged[m].crc32, source[from].crc32);
            EXPECT_EQ(merged[m].flags, 9);
            EXPECT_EQ(mergedCompressed[m], sourceCompressed[from]) << "compressed data not copied as it is";
        }
        return merged;
    }

    testing_support::TempDir dir_;
};

TEST_F(PackMergeCopyTest, EveryKindOfEntryArrivesAsTheSourceCompressedIt) {
    MakePack(Pack(), {{"deflated.txt", "old"}, {"keep", "kept"}, {"twice.txt", "old twice"}});
    const std::vector<PackFile> source = {
        {"stored.bin", NoiseBytes("stored", 3000), 0},
        {"deflated.txt", TextBytes("deflated", 20000)},
        {"dir/", "", 0, true},
        {"twice.txt", "first of two", 9},
        {"empty-stored", "", 0},
        {"empty-deflated", ""},
        {"level9.txt", TextBytes("level nine", 50000), 9},
        // Over 1 MiB once compressed: its copy takes more than one block.
        {"dir/large.bin", NoiseBytes("large", 1300000) + TextBytes("large", 400000)},
        {"small.txt", "small"},
        {"TWICE.TXT", "second of two", 0},
    };
    MakePack(Source(), source);
    const std::vector<PackEntryRead> merged = MergeAndExpectCopies();
    EXPECT_EQ(NamesOf(merged), (std::vector<std::string>{"keep", "stored.bin", "deflated.txt", "empty-stored",
                                                         "empty-deflated", "level9.txt", "dir/large.bin", "small.txt",
                                                         "TWICE.TXT"}));
    EXPECT_EQ(ContentsOf(merged).at("TWICE.TXT"), "second of two");
    EXPECT_EQ(ContentsOf(merged).at("keep"), "kept");

    CommandArguments test;
    test.operands = {Pack().string()};
    test.pack = true;
    EXPECT_EQ(TestCommand(test), 0) << "patchtool test --pack";
    pack_testing::ExpectPeersPassPack(dir_.Path(), Pack());
}

TEST_F(PackMergeCopyTest, SourceEntriesInTheClearArriveEnciphered) {
    MakePack(Pack(), {{"a", "old a"}, {"keep", "kept"}});
    MakePack(Source(),
             {{"a", TextBytes("a", 30000)}, {"b.bin", NoiseBytes("b", 5000), 0}, {"c", ""}, {"d", "", 0}},
             false);
    for (const PackEntryRead& entry : ReadPack(Source())) ASSERT_EQ(entry.flags & 1, 0) << entry.name;
    const std::vector<PackEntryRead> merged = MergeAndExpectCopies();
    EXPECT_EQ(NamesOf(merged), (std::vector<std::string>{"keep", "a", "b.bin", "c", "d"}));
    // The merged entries' bytes in the file are not the data in the clear.
    const std::string packBytes = ReadFileBytes(Pack());
    EXPECT_EQ(packBytes.find(NoiseBytes("b", 5000).substr(0, 64)), std::string::npos);
    pack_testing::ExpectPeersPassPack(dir_.Path(), Pack());
}

// ---- source data that lies about itself

// The source pack's bytes, changed the way a crafted or damaged file would be.
class SourceSurgery {
public:
    explicit SourceSurgery(const fs::path& path) : bytes_(ReadFileBytes(path)) {}

    const std::string& Bytes() const { return bytes_; }

    // Adds delta to the 32-bit field at position.
    void Add32(std::size_t position, std::int64_t delta) {
        auto* p = Data() + position;
        zip_records::Put32(p, static_cast<std::uint32_t>(zip_records::Get32(p) + delta));
    }

    std::size_t LocalHeader(int index) const {
        return zip_records::Get32(Data() + CentralRecord(index) + kCentralOffsetField);
    }
    // Where the entry's encryption header and compressed data start.
    std::size_t DataStart(int index) const {
        const std::size_t local = LocalHeader(index);
        return local + zip_records::LocalHeader::kSize + zip_records::Get16(Data() + local + 26) +
               zip_records::Get16(Data() + local + kLocalExtraLengthField);
    }
    // Just past the entry's compressed data (where its data descriptor starts).
    std::size_t DataEnd(int index) const {
        return DataStart(index) + zip_records::Get32(Data() + CentralRecord(index) + 20);
    }
    std::size_t CentralRecord(int index) const {
        std::size_t at = zip_records::Get32(Data() + EndRecord() + 16);
        for (int i = 0; i < index; ++i) {
            at += zip_records::CentralRecord::kSize + zip_records::Get16(Data() + at + 28) +
                  zip_records::Get16(Data() + at + 30) + zip_records::Get16(Data() + at + 32);
        }
        return at;
    }

    // Inserts bytes at position; the directory moves along, and so do the local header offsets
    // of the entries after position when shiftEntries.
    void Insert(std::size_t position, const std::string& inserted, bool shiftEntries) {
        const int count = zip_records::Get16(Data() + EndRecord() + 10);
        std::vector<std::size_t> moved;
        for (int i = 0; i < count && shiftEntries; ++i) {
            if (LocalHeader(i) >= position) moved.push_back(CentralRecord(i) + kCentralOffsetField);
        }
        bytes_.insert(position, inserted);
        const auto delta = static_cast<std::int64_t>(inserted.size());
        Add32(EndRecord() + 16, delta);
        for (const std::size_t field : moved) Add32(field + inserted.size(), delta);
    }

    // Lengthens the entry's local extra field by extra, unknown to the central directory: its
    // data and descriptor move on, the later entries' offsets stay.
    void GrowLocalExtra(int index, const std::string& extra) {
        const std::size_t local = LocalHeader(index);
        const std::size_t dataStart = DataStart(index);
        const std::uint16_t length = zip_records::Get16(Data() + local + kLocalExtraLengthField);
        zip_records::Put16(Data() + local + kLocalExtraLengthField, static_cast<std::uint16_t>(length + extra.size()));
        Insert(dataStart, extra, false);
    }

    // The sizes an entry declares: compressed or uncompressed, in its central record and its
    // data descriptor alike.
    void AddToDeclaredSize(int index, bool compressed, std::int64_t delta) {
        const std::size_t descriptor = DataEnd(index);
        Add32(CentralRecord(index) + (compressed ? 20 : 24), delta);
        Add32(descriptor + (compressed ? 8 : 12), delta);
    }

private:
    static constexpr std::size_t kCentralOffsetField = 42;
    static constexpr std::size_t kLocalExtraLengthField = 28;
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(bytes_.data()); }
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    std::size_t EndRecord() const { return bytes_.size() - zip_records::EndRecord::kSize; }

    std::string bytes_;
};

struct LyingCase {
    const char* what;
    int storedLevel;  // the level of the entry that lies
    std::function<void(SourceSurgery&)> change;  // applied to entry 1 of 3
};

std::ostream& operator<<(std::ostream& out, const LyingCase& c) { return out << c.what; }

class PackMergeLyingSourceTest : public PackMergeCopyTest, public testing::WithParamInterface<LyingCase> {};

TEST_P(PackMergeLyingSourceTest, IsRefusedKeepingWhatWasMergedAndPuttingBackTheRest) {
    const std::vector<std::string> names = {"one", "two", "three"};
    std::vector<PackFile> target = {{"keep", "kept"}};
    std::vector<PackFile> source;
    for (std::size_t i = 0; i < names.size(); ++i) {
        target.push_back({names[i], "old " + names[i]});
        source.push_back({names[i], NoiseBytes("new " + names[i], 20000), i == 1 ? GetParam().storedLevel : -1});
    }
    MakePack(Pack(), target);
    MakePack(Source(), source);
    SourceSurgery surgery(Source());
    GetParam().change(surgery);
    dir_.Write("data.pkq.source", surgery.Bytes());
    const std::string original = ReadFileBytes(Pack());

    RecordingObserver observer;
    EXPECT_FALSE(MergePack(Pack().string(), Source().string(), observer));
    ASSERT_EQ(observer.failures.size(), 1u);
    EXPECT_NE(observer.failures[0].find("data.pkq.source"), std::string::npos) << observer.failures[0];
    EXPECT_EQ(observer.merged, (std::vector<int>{0}));
    EXPECT_FALSE(fs::exists(dir_ / "data.pkq.copying"));
    EXPECT_EQ(ReadFileBytes(dir_ / "data.pkq.backup"), original);
    EXPECT_EQ(ContentsOf(ReadPack(Pack())),
              (std::map<std::string, std::string>{
                  {"keep", "kept"}, {"one", source[0].data}, {"two", "old two"}, {"three", "old three"}}));
}

// A local extra field the central directory does not account for.
const std::string kUnlistedExtra = std::string("\xFE\xCA\x0C\x00", 4) + std::string(12, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, PackMergeLyingSourceTest,
    testing::Values(
        LyingCase{"its bytes reach into the next entry's", -1,
                  // Its data and descriptor pushed on to where the next entry is said to start.
                  [](SourceSurgery& s) { s.GrowLocalExtra(1, kUnlistedExtra); }},
        LyingCase{"deflated data holds more than it declares", -1,
                  [](SourceSurgery& s) { s.AddToDeclaredSize(1, false, -1); }},
        LyingCase{"deflated data holds less than it declares", -1,
                  [](SourceSurgery& s) { s.AddToDeclaredSize(1, false, 1); }},
        LyingCase{"stored data holds more than it declares", 0,
                  [](SourceSurgery& s) { s.AddToDeclaredSize(1, false, -1); }},
        LyingCase{"a byte after the end of the deflate stream", -1,
                  [](SourceSurgery& s) {
                      const std::size_t end = s.DataEnd(1);
                      s.AddToDeclaredSize(1, true, 1);
                      s.Insert(end, "\x5A", true);
                  }}));

}  // namespace
