// Writing entries: round trips over stored/deflated x plain/enciphered, checked by unzip and 7z.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ostream>

#include "archive/zip_container.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_testing::Le16;
using archive_testing::Le32;

// level 0 means stored, -1 means deflate at the default level, and 1 and 9 are explicit levels,
// which also show in the flags the layout test expects. A null password means no encryption.
struct RoundTripCase {
    const char* label;
    int level;
    const char* password;
    bool prepared = false;  // the data compressed outside the container (AddPreparedEntry)
};

std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) { return out << c.label; }

// writeBlock is the size of each WriteNewEntry call. With 7, "noise.bin" takes 14286 calls, the
// last of them 5 bytes. The empty payload makes no call at all, and "dir/exact.bin" is written in
// exactly one block.
struct Payload {
    std::string name;
    std::string data;
    std::size_t writeBlock;
};

std::vector<Payload> Payloads() {
    return {{"text.txt", archive_testing::SampleData(300000, 31, true), 65536},
            {"noise.bin", archive_testing::SampleData(100000, 32, false), 7},
            {"empty.txt", "", 1},
            {"dir/exact.bin", archive_testing::SampleData(16384, 33, false), 16384},
            {"dir/\xED\x95\x9C\xEA\xB8\x80.txt", "utf-8 name", 3}};
}

// Fixture that writes the five payloads with the case's method and password, then checks them
// through this container and through external tools, all within one temporary directory.
class RoundTripTest : public testing::TestWithParam<RoundTripCase> {
protected:
    // Writes every payload into archive path (creating it or adding to it).
    void WriteAll(const std::filesystem::path& path, CZipContainer::OpenMode mode) {
        CZipContainer zip;
        zip.Open(path.string(), mode);
        // The password is set before any entry is opened. RefusalsWhileWriting shows that
        // SetPassword fails while an entry is open.
        if (GetParam().password != nullptr) {
            ASSERT_TRUE(zip.SetPassword(GetParam().password));
        }
        for (const Payload& p : Payloads()) {
            CZipEntry entry;
            entry.name = p.name;
            entry.modTime = 0x6C2A;
            entry.modDate = 0x5B8C;
            // In the prepared path, bytes are compressed outside the container (or left raw for
            // level 0). The CRC and size of the uncompressed data are passed with them, because
            // the container no longer sees that data.
            if (GetParam().prepared) {
                const std::string bytes = GetParam().level == 0 ? p.data : archive_testing::RawDeflate(p.data, GetParam().level);
                const CZipContainer::PreparedData data{bytes.data(), bytes.size(), GetParam().level != 0,
                                                       archive_testing::Crc32(p.data), p.data.size()};
                ASSERT_TRUE(zip.AddPreparedEntry(entry, data, GetParam().level));
                continue;
            }
            ASSERT_TRUE(zip.OpenNewEntry(entry, GetParam().level));
            // Each step writes up to writeBlock bytes. std::min trims the last block to what
            // remains, so nothing past the end is ever passed.
            for (std::size_t at = 0; at < p.data.size(); at += p.writeBlock) {
                ASSERT_TRUE(zip.WriteNewEntry(p.data.data() + at, std::min(p.writeBlock, p.data.size() - at)));
            }
            ASSERT_TRUE(zip.CloseNewEntry());
        }
        zip.Close();
    }

    // firstIndex is where the payloads are expected to start: 0 for a new archive, 3 when they are
    // appended after the peer archive's three entries.
    void ExpectReadBack(const std::filesystem::path& path, int firstIndex) {
        CZipContainer zip;
        zip.Open(path.string());
        if (GetParam().password != nullptr) {
            ASSERT_TRUE(zip.SetPassword(GetParam().password));
        }
        const auto payloads = Payloads();
        ASSERT_EQ(zip.GetCount(), firstIndex + static_cast<int>(payloads.size()));
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            const int index = firstIndex + static_cast<int>(i);
            CZipEntry entry;
            ASSERT_TRUE(zip.GetEntryInfo(entry, index));
            EXPECT_EQ(entry.GetName(), payloads[i].name);
            // Any level other than 0 must store method 8 (deflate).
            EXPECT_EQ(entry.method, GetParam().level == 0 ? 0 : 8);
            EXPECT_EQ(entry.IsEncrypted(), GetParam().password != nullptr);
            // A data descriptor is expected exactly when the entry is enciphered, and never for
            // plain entries.
            EXPECT_EQ(entry.HasDataDescriptor(), GetParam().password != nullptr);
            EXPECT_EQ(entry.crc32, archive_testing::Crc32(payloads[i].data));
            EXPECT_EQ(entry.uncompressedSize, payloads[i].data.size());
            // The non-ASCII name expects 0x0B14 and every other name expects 20. Both values have
            // the same low byte, 20; only the high byte differs.
            EXPECT_EQ(entry.versionMadeBy, payloads[i].name.find('\xED') == std::string::npos ? 20 : 0x0B14);
            EXPECT_EQ(entry.versionNeeded, 20);
            // The central record must carry no extra field.
            EXPECT_TRUE(entry.extraField.empty());
            int closeResult = 0;
            EXPECT_TRUE(archive_testing::ReadWholeEntry(zip, index, 65535, &closeResult) == payloads[i].data) << payloads[i].name;
            EXPECT_EQ(closeResult, 1);
        }
    }

    // Builds the external test command. The password goes in as -P for unzip and -p for 7z. It is
    // pasted into a shell line, so passwords with spaces would split the command.
    std::string PeerTest(const char* tool) const {
        const std::string pw = GetParam().password != nullptr ? GetParam().password : "";
        if (std::string(tool) == "unzip") return pw.empty() ? "unzip -t -q out.zip" : "unzip -t -q -P " + pw + " out.zip";
        return pw.empty() ? "7z t out.zip" : "7z t -p" + pw + " out.zip";
    }

    testing_support::TempDir dir_;
};

TEST_P(RoundTripTest, NewArchiveReadsBackAndPassesPeers) {
    const auto path = dir_ / "out.zip";
    WriteAll(path, CZipContainer::zipCreate);
    ExpectReadBack(path, 0);
    EXPECT_EQ(archive_testing::RunIn(dir_.Path(), PeerTest("unzip")), 0);
    EXPECT_EQ(archive_testing::RunIn(dir_.Path(), PeerTest("7z")), 0);
    // unzip sees the UTF-8 name (bit 11) and the contents.
    ASSERT_EQ(archive_testing::RunIn(dir_.Path(), std::string("mkdir x && cd x && unzip -q ") +
                                                     (GetParam().password ? std::string("-P ") + GetParam().password : "") + " ../out.zip"), 0);
    EXPECT_EQ(testing_support::ReadFileBytes(dir_ / "x/dir/\xED\x95\x9C\xEA\xB8\x80.txt"), "utf-8 name");
    EXPECT_TRUE(testing_support::ReadFileBytes(dir_ / "x/text.txt") == Payloads()[0].data);
}

TEST_P(RoundTripTest, AddingToPeerArchiveKeepsItsEntries) {
    dir_.Write("old/one.txt", archive_testing::SampleData(5000, 40, true));
    dir_.Write("old/two.bin", archive_testing::SampleData(5000, 41, false));
    ASSERT_EQ(archive_testing::RunIn(dir_.Path(), "zip -q -r out.zip old"), 0);
    const auto path = dir_ / "out.zip";
    // zipOpen appends the payloads after the entries the zip tool wrote, which is why
    // ExpectReadBack starts at index 3.
    WriteAll(path, CZipContainer::zipOpen);
    ExpectReadBack(path, 3);
    EXPECT_EQ(archive_testing::RunIn(dir_.Path(), PeerTest("unzip")), 0);
    CZipContainer zip;
    zip.Open(path.string());
    int closeResult = 0;
    // The old entry is looked up by name and read, to show that appending left the peer's data
    // readable.
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, zip.FindEntry("old/one.txt", true), 100, &closeResult),
              archive_testing::SampleData(5000, 40, true));
}

// Walks the local headers in order. The fixed header is 30 bytes, with flags at 6, CRC at 14,
// compressed size at 18, uncompressed size at 22, name length at 26 and extra length at 28.
TEST_P(RoundTripTest, LocalHeaderAndDescriptorCarryTheFinalValues) {
    const auto path = dir_ / "out.zip";
    WriteAll(path, CZipContainer::zipCreate);
    const std::string bytes = testing_support::ReadFileBytes(path);
    const auto payloads = Payloads();
    std::size_t at = 0;
    for (const Payload& p : payloads) {
        ASSERT_EQ(Le32(bytes, at), 0x04034B50u) << p.name;
        const std::uint16_t flags = Le16(bytes, at + 6);
        const std::uint32_t crc = Le32(bytes, at + 14);
        const std::uint32_t compressed = Le32(bytes, at + 18);
        EXPECT_EQ(crc, archive_testing::Crc32(p.data)) << p.name;
        EXPECT_EQ(Le32(bytes, at + 22), p.data.size()) << p.name;
        const bool utf8 = p.name.find('\xED') != std::string::npos;
        // 0x9 is the encryption and data-descriptor bits, 0x800 the UTF-8 name bit, and levels 1
        // and 9 add 0x6 and 0x2 in the deflate option bits. For example, "deflated_enciphered"
        // expects 0x9 for an ASCII name and 0x809 for the non-ASCII one.
        const std::uint16_t expectedFlags = static_cast<std::uint16_t>((GetParam().password ? 0x9 : 0) | (utf8 ? 0x800 : 0) |
                                                                       (GetParam().level == 1 ? 0x6 : GetParam().level == 9 ? 0x2 : 0));
        EXPECT_EQ(flags, expectedFlags) << p.name;
        if (GetParam().level == 0) {
            // A stored entry's compressed size equals its data, plus the 12-byte header of
            // traditional ZIP encryption when a password is set.
            EXPECT_EQ(compressed, p.data.size() + (GetParam().password ? 12u : 0u)) << p.name;
        }
        // The next local header must start right after the name, the extra field and the
        // compressed data, with no gap.
        at += 30 + Le16(bytes, at + 26) + Le16(bytes, at + 28) + compressed;
        // The descriptor is 16 bytes (a signature, then CRC, compressed size and uncompressed
        // size) and must repeat the header's values.
        if (GetParam().password != nullptr) {
            EXPECT_EQ(Le32(bytes, at), 0x08074B50u) << p.name;
            EXPECT_EQ(Le32(bytes, at + 4), crc);
            EXPECT_EQ(Le32(bytes, at + 8), compressed);
            EXPECT_EQ(Le32(bytes, at + 12), p.data.size());
            at += 16;
        }
    }
    // The central directory must follow the last entry immediately, so no stray bytes were written
    // between entries.
    EXPECT_EQ(Le32(bytes, at), 0x02014B50u);
}

INSTANTIATE_TEST_SUITE_P(Layers, RoundTripTest,
                         testing::Values(RoundTripCase{"stored", 0, nullptr}, RoundTripCase{"deflated", -1, nullptr},
                                         RoundTripCase{"deflated_fast", 1, nullptr},
                                         RoundTripCase{"deflated_best", 9, nullptr},
                                         RoundTripCase{"stored_enciphered", 0, "pass-word"},
                                         RoundTripCase{"deflated_enciphered", -1, "pass-word"},
                                         RoundTripCase{"prepared_stored", 0, nullptr, true},
                                         RoundTripCase{"prepared_deflated", -1, nullptr, true},
                                         RoundTripCase{"prepared_deflated_best", 9, nullptr, true},
                                         RoundTripCase{"prepared_stored_enciphered", 0, "pass-word", true},
                                         RoundTripCase{"prepared_deflated_enciphered", -1, "pass-word", true}),
                         archive_testing::CaseLabel());

// An entry with no name gets "file" plus its 1-based position, so reusing the same CZipEntry twice
// gives "file1" and "file2".
TEST(NewEntryTest, EmptyNameBecomesFileAndCount) {
    testing_support::TempDir dir;
    CZipContainer zip;
    zip.Open((dir / "n.zip").string(), CZipContainer::zipCreate);
    CZipEntry entry;
    ASSERT_TRUE(zip.OpenNewEntry(entry));
    ASSERT_TRUE(zip.CloseNewEntry());
    ASSERT_TRUE(zip.OpenNewEntry(entry));
    ASSERT_TRUE(zip.CloseNewEntry());
    ASSERT_TRUE(zip.GetEntryInfo(entry, 0));
    EXPECT_EQ(entry.GetName(), "file1");
    ASSERT_TRUE(zip.GetEntryInfo(entry, 1));
    EXPECT_EQ(entry.GetName(), "file2");
}

TEST(NewEntryTest, FieldsLongerThan65535Fail) {
    testing_support::TempDir dir;
    CZipContainer zip;
    zip.Open((dir / "n.zip").string(), CZipContainer::zipCreate);
    for (int field = 0; field < 3; ++field) {
        CZipEntry entry;
        entry.name = "n";
        (field == 0 ? entry.name : field == 1 ? entry.extraField : entry.comment) = std::string(65536, 'x');
        try {
            zip.OpenNewEntry(entry);
            FAIL() << "accepted field " << field;
        } catch (const CZipException& e) {
            EXPECT_EQ(e.GetCause(), CZipException::tooLongField);
        }
    }
    CZipEntry longest;
    longest.name = std::string(65535, 'n');
    // A name of exactly 65535 bytes is accepted. After reopening there is one entry, so the three
    // refused attempts wrote nothing.
    EXPECT_TRUE(zip.OpenNewEntry(longest));
    EXPECT_TRUE(zip.CloseNewEntry());
    zip.Close();
    zip.Open((dir / "n.zip").string());
    EXPECT_EQ(zip.GetCount(), 1);
}

TEST(NewEntryTest, RecordFieldsAreTakenFromTheGivenEntry) {
    testing_support::TempDir dir;
    const auto path = dir / "n.zip";
    {
        CZipContainer zip;
        zip.Open(path.string(), CZipContainer::zipCreate);
        CZipEntry entry;
        entry.name = "dir\\name.txt";  // native forms from elsewhere still store "/"
        entry.modTime = 0x1234;
        entry.modDate = 0x5678;
        entry.externalAttributes = 0x21;
        entry.comment = "entry comment";
        entry.extraField = std::string("\x0A\x00\x02\x00zz", 6);
        entry.method = 12;  // any method but stored becomes deflate
        entry.crc32 = 99;   // computed, not taken
        ASSERT_TRUE(zip.OpenNewEntry(entry));
        ASSERT_TRUE(zip.WriteNewEntry("abc", 3));
        ASSERT_TRUE(zip.CloseNewEntry());
        zip.Close();
    }
    CZipContainer zip;
    zip.Open(path.string());
    CZipEntry entry;
    ASSERT_TRUE(zip.GetEntryInfo(entry, 0));
    EXPECT_EQ(entry.GetName(), "dir/name.txt");
    EXPECT_EQ(entry.modTime, 0x1234);
    EXPECT_EQ(entry.modDate, 0x5678);
    EXPECT_EQ(entry.externalAttributes, 0x21u);
    EXPECT_EQ(entry.comment, "entry comment");
    EXPECT_TRUE(entry.extraField.empty());  // the local header has it
    EXPECT_EQ(entry.method, 8);
    EXPECT_EQ(entry.crc32, archive_testing::Crc32("abc"));
    ASSERT_TRUE(zip.OpenEntry(0));
    zip.CloseEntry({}, true);
    const std::string bytes = testing_support::ReadFileBytes(path);
    // The name starts right after the 30-byte fixed local header, and its 6-byte extra field
    // follows at 30 + 12 = 42.
    EXPECT_EQ(bytes.substr(30, 12), "dir/name.txt");
    EXPECT_EQ(bytes.substr(42, 6), std::string("\x0A\x00\x02\x00zz", 6));
}

TEST(NewEntryTest, SourcePathGivesTimeAndAttributes) {
    testing_support::TempDir dir;
    const auto source = dir.Write("source.txt", "x");
    std::filesystem::permissions(source, std::filesystem::perms::owner_read);
    const std::filesystem::file_time_type stamp = std::filesystem::last_write_time(source);
    (void)stamp;
    CZipContainer zip;
    zip.Open((dir / "n.zip").string(), CZipContainer::zipCreate);
    CZipEntry entry;
    entry.name = "s";
    // A missing source path makes OpenNewEntry return false, not throw.
    EXPECT_FALSE(zip.OpenNewEntry(entry, -1, (dir / "missing").string()));
    // Attributes and time come from the source file, which was made owner-read-only just above.
    ASSERT_TRUE(zip.OpenNewEntry(entry, -1, source.string()));
    ASSERT_TRUE(zip.CloseNewEntry());
    ASSERT_TRUE(zip.GetEntryInfo(entry, 0));
    EXPECT_EQ(entry.externalAttributes, 0x21u);
    struct stat info {};
    ASSERT_EQ(stat(source.c_str(), &info), 0);
    // A tolerance of 2 seconds allows for the 2-second steps of the DOS time field.
    EXPECT_LE(std::abs(static_cast<long>(entry.GetTime() - info.st_mtime)), 2L);
}

// KeepRawNames is called before both Opens. The name's bytes, including its backslash and high
// bytes, must come back unchanged, unlike the backslash conversion in
// RecordFieldsAreTakenFromTheGivenEntry, and without the UTF-8 flag.
TEST(NewEntryTest, RawNameIsStoredAsGiven) {
    testing_support::TempDir dir;
    const auto path = dir / "raw.zip";
    const std::string raw = "\x01\xFE\\x/\x80";
    {
        CZipContainer zip;
        zip.KeepRawNames();
        zip.Open(path.string(), CZipContainer::zipCreate);
        CZipEntry entry;
        entry.name = raw;
        entry.rawName = true;
        ASSERT_TRUE(zip.OpenNewEntry(entry));
        ASSERT_TRUE(zip.CloseNewEntry());
        zip.Close();
    }
    CZipContainer zip;
    zip.KeepRawNames();
    zip.Open(path.string());
    CZipEntry entry;
    ASSERT_TRUE(zip.GetEntryInfo(entry, 0));
    EXPECT_EQ(entry.GetName(), raw);
    EXPECT_EQ(entry.flags & CZipEntry::kFlagUtf8, 0);
}

// Close(false) with an entry still open must finish it. The descriptor of the enciphered entry is
// also written, so unzip and a full read both succeed.
TEST(NewEntryTest, CloseFinishesTheEntryBeingWritten) {
    testing_support::TempDir dir;
    const auto path = dir / "unfinished.zip";
    const std::string data = archive_testing::SampleData(50000, 7, true);
    {
        CZipContainer zip;
        zip.Open(path.string(), CZipContainer::zipCreate);
        ASSERT_TRUE(zip.SetPassword("pw"));
        CZipEntry entry;
        entry.name = "open.txt";
        ASSERT_TRUE(zip.OpenNewEntry(entry));
        ASSERT_TRUE(zip.WriteNewEntry(data.data(), data.size()));
        zip.Close(false);
    }
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "unzip -t -q -P pw unfinished.zip"), 0);
    CZipContainer zip;
    zip.Open(path.string());
    ASSERT_TRUE(zip.SetPassword("pw"));
    int closeResult = 0;
    EXPECT_TRUE(archive_testing::ReadWholeEntry(zip, 0, 65536, &closeResult) == data);
    EXPECT_EQ(closeResult, 1);
}

// While a new entry is open, every other open, remove, password or read call is refused. A
// zero-length write with a null pointer still succeeds, and once the entry is closed a second
// close or write fails.
TEST(NewEntryTest, RefusalsWhileWriting) {
    testing_support::TempDir dir;
    CZipContainer zip;
    zip.Open((dir / "w.zip").string(), CZipContainer::zipCreate);
    CZipEntry entry;
    entry.name = "a";
    ASSERT_TRUE(zip.OpenNewEntry(entry));
    EXPECT_FALSE(zip.OpenNewEntry(entry));
    EXPECT_FALSE(zip.OpenEntry(0));
    EXPECT_FALSE(zip.RemoveEntry(0));
    EXPECT_FALSE(zip.SetPassword("x"));
    EXPECT_FALSE(zip.WriteNewEntry(nullptr, 1));
    EXPECT_TRUE(zip.WriteNewEntry(nullptr, 0));
    char buffer[4];
    EXPECT_EQ(zip.ReadEntry(buffer, 4), 0u);
    EXPECT_TRUE(zip.CloseNewEntry());
    EXPECT_FALSE(zip.CloseNewEntry());
    EXPECT_FALSE(zip.WriteNewEntry("x", 1));
}

// A container left with an entry half written, by Close(true) or by its destruction, writes
// nothing more: only bytes that had left the write buffer could be in the file, here none.
TEST(NewEntryTest, AbandonedContainerWritesNothingMore) {
    for (const bool closeAfterException : {true, false}) {
        SCOPED_TRACE(closeAfterException ? "Close(true)" : "destruction");
        testing_support::TempDir dir;
        const auto path = dir / "abandoned.zip";
        {
            CZipContainer zip;
            zip.Open(path.string(), CZipContainer::zipCreate);
            CZipEntry entry;
            entry.name = "a";
            ASSERT_TRUE(zip.OpenNewEntry(entry));
            ASSERT_TRUE(zip.WriteNewEntry("abc", 3));
            if (closeAfterException) {
                zip.Close(true);
                EXPECT_FALSE(zip.IsOpen());
            }
        }
        EXPECT_EQ(testing_support::ReadFileBytes(path), "");
    }
}

}  // namespace

namespace {

// The entry count crosses 65535 both ways: Zip64 end records from 65535 entries on, classic
// records again below.
TEST(NewEntryLimitTest, Past65534EntriesTheEndRecordsAreZip64) {
    testing_support::TempDir dir;
    const auto path = dir / "full.zip";
    {
        CZipContainer zip;
        zip.Open(path.string(), CZipContainer::zipCreate);
        CZipEntry entry;
        entry.method = 0;
        // 65536 empty stored entries cross the 65535 limit of the classic end record's count
        // field.
        for (int i = 0; i < 65536; ++i) {
            entry.name = "e" + std::to_string(i);
            ASSERT_TRUE(zip.OpenNewEntry(entry, 0));
            ASSERT_TRUE(zip.CloseNewEntry());
        }
        zip.Close();
    }
    EXPECT_TRUE(archive_testing::EndsWithZip64Records(testing_support::ReadFileBytes(path)));
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "unzip -t -q full.zip"), 0);
    {
        CZipContainer zip;
        zip.Open(path.string());
        EXPECT_EQ(zip.GetCount(), 65536);
        EXPECT_EQ(zip.FindEntry("e65535", true), 65535);
        // Two removals bring the count to 65534, below the level where the Zip64 records are
        // needed, so Close must write classic records again.
        ASSERT_TRUE(zip.RemoveEntry(0));
        ASSERT_TRUE(zip.RemoveEntry(0));
        zip.Close();
    }
    EXPECT_FALSE(archive_testing::EndsWithZip64Records(testing_support::ReadFileBytes(path)));
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_EQ(zip.GetCount(), 65534);
    // "e65535" moves from 65535 to 65533 after the two removals ahead of it.
    EXPECT_EQ(zip.FindEntry("e65535", true), 65533);
    zip.Close();
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "unzip -t -q full.zip"), 0);
}

}  // namespace
