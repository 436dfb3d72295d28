// Reading entries: archives from Info-ZIP zip and 7-Zip, and hand-made faults.
#include <gtest/gtest.h>

#include <ostream>

#include "archive/zip_container.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_testing::BuildZip;
using archive_testing::FixtureArchive;
using archive_testing::FixtureEntry;
using archive_testing::FixtureLayout;
using archive_testing::MakeEntry;

// ---- archives made by the peer tools ----

struct PeerCase {
    // Printed by operator<< and used by CaseLabel to name each instantiated case, so it must
    // differ between cases.
    const char* label;
    const char* command;  // run in a directory holding src/
    // Null for archives made without a password; the tests then skip SetPassword and expect
    // enciphered entries to be refused.
    const char* password;
    // Bits 1 and 2 are masked out as well, because they carry the deflate option the tool chose
    // and vary with tool and level; 0x9 expects the encryption bit 0 plus the descriptor bit 3,
    // and 0x8 expects the descriptor bit alone.
    std::uint16_t dataFlags;  // flags expected on the file entries (bit 11 aside)
};

// Gives gtest a readable name for a parameter in failure output in place of a raw byte dump.
std::ostream& operator<<(std::ostream& out, const PeerCase& c) { return out << c.label; }

class PeerArchiveTest : public testing::TestWithParam<PeerCase> {
protected:
    // Builds the source tree and runs the peer tool once per test, so each test gets a fresh
    // peer.zip; the ASSERT in SetUp stops the test before any body runs if the tool is missing or
    // fails.
    void SetUp() override {
        // The sizes cover an empty file, a file of exactly 65535 bytes (one less than 64 KiB,
        // matching one of the read block sizes) and files larger than every block size but the
        // last, so reads end both on and off block boundaries.
        files_ = {{"src/text.txt", archive_testing::SampleData(200000, 11, true)},
                  {"src/noise.bin", archive_testing::SampleData(70000, 12, false)},
                  {"src/empty.txt", ""},
                  {"src/sub/exact.bin", archive_testing::SampleData(65535, 13, false)}};
        for (const auto& [name, data] : files_) dir_.Write(name, data);
        ASSERT_EQ(archive_testing::RunIn(dir_.Path(), GetParam().command), 0) << GetParam().command;
    }
    testing_support::TempDir dir_;
    // Expected name and content pairs; the tests look entries up here by their stored name, so
    // names must match the paths the tool records.
    std::vector<std::pair<std::string, std::string>> files_;
};

// Reads every file entry back through ReadWholeEntry with each inflate engine and several block
// sizes, checking flags, size, content and the CRC result of the close.
TEST_P(PeerArchiveTest, EveryEntryReadsBackWithCorrectCrc) {
    for (const CRawInflater::Engine engine : archive_testing::InflateEngines()) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{4096}, std::size_t{65535}, std::size_t{1} << 20}) {
            // Block size 1 runs only for cases whose label contains "7z"; every other case starts
            // at 4096.
            if (block == 1 && std::string(GetParam().label).find("7z") == std::string::npos) continue;  // slow; once is enough
            SCOPED_TRACE(archive_testing::EngineName(engine));
            CZipContainer zip;
            zip.SetInflateEngine(engine);
            zip.Open((dir_ / "peer.zip").string());
            // SetPassword returns true here because no entry is open yet.
            if (GetParam().password != nullptr) {
                ASSERT_TRUE(zip.SetPassword(GetParam().password));
            }
            int files = 0;
            for (int i = 0; i < zip.GetCount(); ++i) {
                CZipEntry entry;
                ASSERT_TRUE(zip.GetEntryInfo(entry, i));
                // Directory entries such as src/ and src/sub/ are skipped and not counted.
                if (zip.IsDirectory(i)) continue;
                ++files;
                // Example: an entry from "zip -P" with flags 0x0809 becomes 0x0009 once bit 11 is
                // dropped, matching dataFlags 0x9.
                EXPECT_EQ(entry.flags & ~CZipEntry::kFlagUtf8 & ~0x6, GetParam().dataFlags) << entry.GetName();
                const auto expected = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f.first == entry.GetName(); });
                ASSERT_NE(expected, files_.end()) << entry.GetName();
                int closeResult = 0;
                // closeResult receives what CloseEntry returned; 1 means the CRC of the whole
                // entry was checked and matched.
                const std::string data = archive_testing::ReadWholeEntry(zip, i, block, &closeResult);
                EXPECT_EQ(data.size(), expected->second.size()) << entry.GetName() << " block " << block;
                EXPECT_TRUE(data == expected->second) << entry.GetName() << " block " << block;
                EXPECT_EQ(closeResult, 1) << entry.GetName();
            }
            // Exactly the four entries of files_; a missing or extra file entry fails here.
            EXPECT_EQ(files, 4);
            zip.Close();
        }
    }
}

// Reads the raw compressed bytes with ReadEntryCompressed until it returns 0, then checks that
// their count matches the central size and that CloseEntry still verifies the CRC.
TEST_P(PeerArchiveTest, CompressedDataIsDeliveredWholeAndChecked) {
    for (const CRawInflater::Engine engine : archive_testing::InflateEngines()) {
        // One byte at a time makes the check inflate drain its output between inputs.
        for (const std::size_t block : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(archive_testing::EngineName(engine)) + " block " + std::to_string(block));
            CZipContainer zip;
            zip.SetInflateEngine(engine);
            zip.Open((dir_ / "peer.zip").string());
            if (GetParam().password != nullptr) {
                ASSERT_TRUE(zip.SetPassword(GetParam().password));
            }
            for (int i = 0; i < zip.GetCount(); ++i) {
                CZipEntry entry;
                ASSERT_TRUE(zip.GetEntryInfo(entry, i));
                if (zip.IsDirectory(i)) continue;
                ASSERT_TRUE(zip.OpenEntry(i)) << entry.GetName();
                // The buffer is reused for every read; its contents are not compared, only
                // counted.
                std::string bytes(block, '\0');
                std::uint64_t delivered = 0;
                std::size_t got = 0;
                while ((got = zip.ReadEntryCompressed(bytes.data(), block)) > 0) delivered += got;
                // For an enciphered entry the stored size includes the 12-byte encryption header,
                // which is not delivered; e.g. compressedSize 1012 must give 1000 delivered bytes.
                EXPECT_EQ(delivered, entry.compressedSize - (entry.IsEncrypted() ? 12 : 0)) << entry.GetName();
                // 1: the CRC of what the delivered data inflates to is right.
                EXPECT_EQ(zip.CloseEntry(), 1) << entry.GetName();
                // The entry's end must lie past its local header offset plus the delivered bytes,
                // because the local header (and any encryption header or descriptor) also takes
                // space.
                EXPECT_GT(zip.LastEntryEnd(), entry.localHeaderOffset + delivered) << entry.GetName();
            }
            zip.Close();
        }
    }
}

// Without SetPassword, OpenEntry succeeds only for archives made without a password.
TEST_P(PeerArchiveTest, EmptyPasswordRefusesEncipheredEntries) {
    CZipContainer zip;
    zip.Open((dir_ / "peer.zip").string());
    const int index = zip.FindEntry("src/text.txt", true);
    ASSERT_GE(index, 0);
    EXPECT_EQ(zip.OpenEntry(index), GetParam().password == nullptr);
}

// Runs only on the enciphered cases, since a wrong password says nothing about plain entries.
class EncipheredPeerArchiveTest : public PeerArchiveTest {};

TEST_P(EncipheredPeerArchiveTest, WrongPasswordFails) {
    CZipContainer zip;
    zip.Open((dir_ / "peer.zip").string());
    // Any non-empty password is accepted by SetPassword; it is only checked once an entry is
    // opened.
    ASSERT_TRUE(zip.SetPassword("not the password"));
    const int index = zip.FindEntry("src/text.txt", true);
    ASSERT_GE(index, 0);
    // The check byte lets one wrong password in 256 through; the data checks then fail.
    try {
        // Block 65536 reads in large pieces; the exception may come from OpenEntry, a read or the
        // close.
        archive_testing::ReadWholeEntry(zip, index, 65536, nullptr);
        FAIL() << "read with a wrong password";
    } catch (const CZipException& e) {
        // The four causes cover a failed check byte and, for the one-in-256 pass, a wrong CRC, a
        // broken deflate stream or a stream that ends out of place.
        EXPECT_TRUE(e.GetCause() == CZipException::badPassword || e.GetCause() == CZipException::badCrc ||
                    e.GetCause() == CZipException::zlibDataError || e.GetCause() == CZipException::badZipFile)
            << e.what();
    }
    zip.Close();
}

const PeerCase kZipDeflated{"zip_deflated", "zip -q -r peer.zip src", nullptr, 0};
const PeerCase kZipStored{"zip_stored", "zip -q -0 -r peer.zip src", nullptr, 0};
// Info-ZIP writing with a password uses a descriptor, hence the expected flags 0x9.
const PeerCase kZipEnciphered{"zip_enciphered", "zip -q -P pw -r peer.zip src", "pw", 0x9};
const PeerCase kZipStoredEnciphered{"zip_stored_enciphered", "zip -q -0 -P pw -r peer.zip src", "pw", 0x9};
// zip writing to a pipe cannot seek back to fill in sizes, so its entries are expected to carry
// the descriptor flag 0x8.
const PeerCase kZipIntoPipe{"zip_into_pipe", "sh -c 'zip -q -r - src | cat > peer.zip'", nullptr, 0x8};
// 7-Zip with ZipCrypto is expected to set only the encryption bit.
const PeerCase k7zZipCrypto{"p7z_zipcrypto", "7z a -tzip -ppw -mem=ZipCrypto peer.zip src", "pw", 0x1};
const PeerCase k7zZipCryptoStored{"p7z_zipcrypto_stored", "7z a -tzip -mx0 -ppw -mem=ZipCrypto peer.zip src", "pw", 0x1};
const PeerCase k7zPlain{"p7z_plain", "7z a -tzip peer.zip src", nullptr, 0};

// Each case is instantiated by value and named through CaseLabel.
INSTANTIATE_TEST_SUITE_P(Peers, PeerArchiveTest,
                         testing::Values(kZipDeflated, kZipStored, kZipEnciphered, kZipStoredEnciphered, kZipIntoPipe,
                                         k7zZipCrypto, k7zZipCryptoStored, k7zPlain),
                         archive_testing::CaseLabel());
// Only the four cases with a password, since WrongPasswordFails needs an enciphered src/text.txt.
INSTANTIATE_TEST_SUITE_P(Peers, EncipheredPeerArchiveTest,
                         testing::Values(kZipEnciphered, kZipStoredEnciphered, k7zZipCrypto, k7zZipCryptoStored),
                         archive_testing::CaseLabel());

// ---- hand-made faults ----

struct FaultCase {
    const char* label;
    // Captureless lambdas in the case list convert to this function pointer, so each test builds
    // its entry freshly.
    FixtureEntry (*entry)();
    const char* password;
    // Compared against CZipException::GetCause of whatever OpenEntry, the reads or CloseEntry
    // throw.
    int cause;  // expected cause while opening or reading the entry, 0 for none
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.label; }

// Method 0 is stored and method 8 is deflated, as ZIP methods.
FixtureEntry Stored(const std::string& data) { return MakeEntry("e.bin", data, 0); }
FixtureEntry Deflated(const std::string& data) { return MakeEntry("e.bin", data, 8); }

class EntryFaultTest : public testing::TestWithParam<FaultCase> {};

// Writes an archive holding the faulty entry followed by a good one, reads the first with each
// engine and then requires the second to read cleanly in the same container.
TEST_P(EntryFaultTest, FailsWithItsCause) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    archive.entries.push_back(GetParam().entry());
    // The trailing entry shows that a failure on entry 0 leaves the container positioned and able
    // to read further entries.
    archive.entries.push_back(MakeEntry("after.txt", "the next entry"));
    const auto path = dir.Write("fault.zip", BuildZip(archive));
    for (const CRawInflater::Engine engine : archive_testing::InflateEngines()) {
        SCOPED_TRACE(archive_testing::EngineName(engine));
        CZipContainer zip;
        zip.SetInflateEngine(engine);
        zip.Open(path.string());
        if (GetParam().password != nullptr) {
            ASSERT_TRUE(zip.SetPassword(GetParam().password));
        }
        try {
            int closeResult = 0;
            // Block size 1000 is smaller than most of the case data, so failures can surface in
            // the middle of reading or only at the close.
            archive_testing::ReadWholeEntry(zip, 0, 1000, &closeResult);
            EXPECT_EQ(GetParam().cause, 0) << "no failure";
            EXPECT_EQ(closeResult, 1);
        } catch (const CZipException& e) {
            EXPECT_EQ(e.GetCause(), GetParam().cause) << e.what();
            // Without this forced close the entry would stay open and the read of entry 1 below
            // could not open it.
            zip.CloseEntry({}, true);  // abandons whatever entry the failure left open
        }
        // The container stays usable: the other entry reads after the failure.
        int closeResult = 0;
        // Entry 1 is read again for each engine, after either a clean close or an abandoned one.
        EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 1, 1000, &closeResult), "the next entry");
        EXPECT_EQ(closeResult, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EntryFaultTest,
    testing::Values(
        FaultCase{"stored_fine", [] { return Stored("some stored data"); }, nullptr, 0},
        FaultCase{"deflated_fine", [] { return Deflated(archive_testing::SampleData(30000, 5, true)); }, nullptr, 0},
        FaultCase{"descriptor_without_signature",
                  [] {
                      // The descriptor is written without its optional signature, which readers
                      // must still accept.
                      FixtureEntry e = Deflated(archive_testing::SampleData(3000, 5, true));
                      e.descriptor = true;
                      e.descriptorSignature = false;
                      return e;
                  },
                  nullptr, 0},
        FaultCase{"enciphered_fine",
                  [] {
                      FixtureEntry e = Deflated(archive_testing::SampleData(3000, 5, true));
                      e.password = "pw";
                      return e;
                  },
                  "pw", 0},
        FaultCase{"enciphered_with_descriptor",
                  [] {
                      // A stored, enciphered entry with a descriptor must still read cleanly with
                      // the right password.
                      FixtureEntry e = Stored("data behind a descriptor");
                      e.password = "pw";
                      e.descriptor = true;
                      return e;
                  },
                  "pw", 0},
        FaultCase{"stored_crc_differs",
                  [] {
                      // The declared CRC is that of a string differing only in its last byte, so
                      // only the CRC check can catch it.
                      FixtureEntry e = Stored("some stored data");
                      e.crcOverride = archive_testing::Crc32("some stored datA");
                      return e;
                  },
                  nullptr, CZipException::badCrc},
        FaultCase{"deflated_crc_differs",
                  [] {
                      FixtureEntry e = Deflated(archive_testing::SampleData(3000, 5, true));
                      // Any fixed CRC that differs from the data's CRC; the deflate stream itself
                      // is intact.
                      e.crcOverride = 12345;
                      return e;
                  },
                  nullptr, CZipException::badCrc},
        FaultCase{"stored_larger_than_its_data",
                  [] {
                      // Declares 500 bytes while the stored data holds only 5, so the read runs
                      // out of data before reaching the declared size.
                      FixtureEntry e = Stored("short");
                      e.uncompressedOverride = 500;
                      return e;
                  },
                  nullptr, CZipException::badZipFile},
        FaultCase{"deflate_stream_cut_short",
                  [] {
                      // With the third argument false the data compresses poorly, so 2000 bytes
                      // cut the stream well before its end.
                      FixtureEntry e = Deflated(archive_testing::SampleData(30000, 5, false));
                      e.compressedOverride = 2000;
                      return e;
                  },
                  nullptr, CZipException::badZipFile},
        FaultCase{"deflate_stream_shorter_than_declared",
                  [] {
                      // The stream yields 3000 bytes but the entry declares 3001, so it ends one
                      // byte early.
                      FixtureEntry e = Deflated(archive_testing::SampleData(3000, 5, true));
                      e.uncompressedOverride = 3001;
                      return e;
                  },
                  nullptr, CZipException::badZipFile},
        FaultCase{"descriptor_with_declared_values",
                  [] {
                      // Uses a descriptor and also sets the sizes and CRC to the true values; the
                      // reader accepts this combination.
                      FixtureEntry e = Stored("data");
                      e.descriptor = true;
                      e.uncompressedOverride = 4;
                      e.compressedOverride = 4;
                      e.crcOverride = archive_testing::Crc32("data");
                      return e;
                  },
                  nullptr, 0},
        FaultCase{"unsupported_method",
                  [] {
                      // Method 12 is not a method the container reads, so opening the entry fails.
                      FixtureEntry e = Stored("bzip2 pretender");
                      e.method = 12;
                      return e;
                  },
                  nullptr, CZipException::badZipFile},
        FaultCase{"local_method_differs",
                  [] {
                      // The local header says deflated while the central record says stored; the
                      // mismatch is refused.
                      FixtureEntry e = Stored("x");
                      e.localMethodOverride = 8;
                      return e;
                  },
                  nullptr, CZipException::badZipFile},
        FaultCase{"local_flags_differ",
                  [] {
                      // Only the local header gets flag bit 1, so the local and central flags
                      // disagree.
                      FixtureEntry e = Stored("x");
                      e.localFlagsOverride = 0x0002;
                      return e;
                  },
                  nullptr, CZipException::badZipFile},
        FaultCase{"enciphered_shorter_than_its_header",
                  [] {
                      // Five bytes cannot even hold the 12-byte encryption header, so the entry is
                      // refused as malformed and not as a wrong password.
                      FixtureEntry e = Stored("");
                      e.password = "pw";
                      e.compressedOverride = 5;
                      return e;
                  },
                  "pw", CZipException::badZipFile},
        FaultCase{"wrong_password",
                  [] {
                      // Right and wrong passwords give different check bytes in this fixture, so
                      // the failure comes at open time as badPassword.
                      FixtureEntry e = Stored("secret data");
                      e.password = "right";
                      return e;
                  },
                  // The fixture's header makes this password fail the check byte.
                  "wrong", CZipException::badPassword}),
    archive_testing::CaseLabel());

// ---- hand-made deflate streams: both inflate engines must take or refuse them alike ----

// Raw deflate written bit by bit: fields from the least significant bit, Huffman codes from their
// most significant bit.
class DeflateBits {
public:
    // Writes value's low bits first, as deflate does for header fields and extra bits; e.g.
    // Field(5, 3) writes 1, 0, 1.
    DeflateBits& Field(unsigned value, int bits) {
        for (int i = 0; i < bits; ++i) Bit((value >> i) & 1u);
        return *this;
    }
    // Writes a Huffman code from its top bit down; e.g. Code(6, 3) writes 1, 1, 0.
    DeflateBits& Code(unsigned code, int bits) {
        for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1u);
        return *this;
    }
    // Pending bits keep their zero padding in the last byte, so what follows starts on the next
    // byte, as a stored block's length fields require.
    DeflateBits& Bytes(const std::string& bytes) {
        used_ = 0;  // byte-aligned from here
        bytes_ += bytes;
        return *this;
    }
    std::string Get() const { return bytes_; }

private:
    // A new zero byte is started whenever the previous one is full, and each bit is ORed in above
    // the ones already there.
    void Bit(unsigned bit) {
        if (used_ == 0) bytes_.push_back('\0');
        bytes_.back() = static_cast<char>(static_cast<unsigned char>(bytes_.back()) | (bit << used_));
        // After 8 bits used_ wraps to 0, so the next bit opens a new byte.
        used_ = (used_ + 1) % 8;
    }
    std::string bytes_;
    // Bits already placed in the last byte of bytes_, 0 to 7; 0 means the next bit needs a new
    // byte.
    int used_ = 0;
};

// A block with the fixed codes: BFINAL set, type 01.
DeflateBits FixedBlock() { return DeflateBits().Field(1, 1).Field(1, 2); }
// Fixed codes of the literal/length symbols 256-279 (7 bits) and 280-287 (8 bits), distances (5 bits).
constexpr unsigned kEndOfBlock = 0;
// The fixed code of symbol 257 is seven bits 0000001; its length is 3 with no extra bits.
constexpr unsigned kLength3 = 1;  // symbol 257

struct DeflateCase {
    const char* label;
    // Builds the raw deflate bytes that replace the entry's compressed data.
    std::string (*stream)();
    // Gives the declared size and CRC, so a stream that decodes to other bytes fails the size or
    // CRC check.
    std::string data;  // what the entry declares
    int cause;         // 0: read whole, CRC right
};

std::ostream& operator<<(std::ostream& out, const DeflateCase& c) { return out << c.label; }

class DeflateStreamTest : public testing::TestWithParam<DeflateCase> {};

// Builds one deflated entry whose declared values come from data but whose stored bytes are the
// hand-made stream, then reads it with both engines at two block sizes.
TEST_P(DeflateStreamTest, BothEnginesAgree) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry entry = Deflated(GetParam().data);
    // Only the compressed bytes change; the headers still describe GetParam().data.
    entry.storedOverride = GetParam().stream();
    archive.entries.push_back(entry);
    const auto path = dir.Write("stream.zip", BuildZip(archive));
    for (const CRawInflater::Engine engine : archive_testing::InflateEngines()) {
        SCOPED_TRACE(archive_testing::EngineName(engine));
        CZipContainer zip;
        zip.SetInflateEngine(engine);
        zip.Open(path.string());
        // Both block sizes run against the same container, so the second read also shows that an
        // abandoned entry can be reopened.
        for (const std::size_t block : {std::size_t{1}, std::size_t{1000}}) {
            try {
                int closeResult = 0;
                EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, block, &closeResult), GetParam().data);
                EXPECT_EQ(GetParam().cause, 0) << "no failure, block " << block;
                EXPECT_EQ(closeResult, 1);
            } catch (const CZipException& e) {
                EXPECT_EQ(e.GetCause(), GetParam().cause) << e.what() << ", block " << block;
                // Forces the entry closed so the next block size can open it again.
                zip.CloseEntry({}, true);
            }
        }
    }
}

// Example for fixed_codes_fine: FixedBlock gives bits 1,1,0; literal 'a' uses the 8-bit fixed code
// 0x30 + 97; length 3 with distance code 0 (distance 1) copies it three times; seven zero bits end
// the block, giving "aaaa". The stored block's header 05 00 FA FF is length 5 and its ones'
// complement; symbol 286 has 8-bit code 0xC6 and, like distance 30, is outside the defined range.
INSTANTIATE_TEST_SUITE_P(
    Streams, DeflateStreamTest,
    testing::Values(
        DeflateCase{"fixed_codes_fine",
                    [] { return FixedBlock().Code(0x30 + 'a', 8).Code(kLength3, 7).Code(0, 5).Code(kEndOfBlock, 7).Get(); },
                    "aaaa", 0},
        DeflateCase{"stored_block_fine", [] { return DeflateBits().Field(1, 3).Bytes(std::string("\x05\x00\xfa\xff", 4) + "hello").Get(); },
                    "hello", 0},
        DeflateCase{"bytes_after_the_last_block",
                    [] { return FixedBlock().Code(0x30 + 'z', 8).Code(kEndOfBlock, 7).Bytes("trailing bytes").Get(); }, "z", 0},
        DeflateCase{"reserved_block_type", [] { return DeflateBits().Field(1, 1).Field(3, 2).Bytes("padding").Get(); }, "x",
                    CZipException::zlibDataError},
        DeflateCase{"stored_length_not_complemented",
                    [] { return DeflateBits().Field(1, 3).Bytes(std::string("\x05\x00\x00\x00", 4) + "hello").Get(); }, "hello",
                    CZipException::zlibDataError},
        DeflateCase{"distance_before_the_start",
                    [] { return FixedBlock().Code(kLength3, 7).Code(0, 5).Code(kEndOfBlock, 7).Get(); }, "xxx",
                    CZipException::zlibDataError},
        DeflateCase{"literal_length_symbol_286",
                    [] { return FixedBlock().Code(0x30 + 'a', 8).Code(0xC6, 8).Code(kEndOfBlock, 7).Get(); }, "ab",
                    CZipException::zlibDataError},
        DeflateCase{"distance_symbol_30",
                    [] { return FixedBlock().Code(0x30 + 'a', 8).Code(kLength3, 7).Code(30, 5).Code(kEndOfBlock, 7).Get(); },
                    "aaaa", CZipException::zlibDataError},
        DeflateCase{"code_lengths_all_zero",
                    // Dynamic block: HLIT, HDIST, HCLEN 0 and four code length code lengths of 0.
                    [] { return DeflateBits().Field(1, 1).Field(2, 2).Field(0, 5).Field(0, 5).Field(0, 4).Field(0, 12).Bytes(std::string(64, '\0')).Get(); },
                    "x", CZipException::zlibDataError},
        DeflateCase{"no_final_block",
                    [] { return DeflateBits().Field(0, 3).Bytes(std::string("\x00\x00\xff\xff", 4)).Get(); }, "x",
                    CZipException::badZipFile},
        DeflateCase{"ends_inside_a_block",
                    [] { return FixedBlock().Code(0x30 + 'a', 8).Code(0x30 + 'b', 8).Get(); }, "abc",
                    CZipException::badZipFile}),
    archive_testing::CaseLabel());

// Flips one bit 700 bytes into the entry's data, stored and then deflated, and expects the read to
// fail.
TEST(EntryReadTest, FlippedDataByteIsDetected) {
    for (const std::uint16_t method : {std::uint16_t{0}, std::uint16_t{8}}) {
        testing_support::TempDir dir;
        FixtureArchive archive;
        archive.entries.push_back(MakeEntry("e.bin", archive_testing::SampleData(20000, 9, true), method));
        FixtureLayout layout;
        std::string bytes = BuildZip(archive, &layout);
        // dataStarts[0] is where the entry's data begins inside the archive bytes, so the headers
        // stay intact.
        bytes[layout.dataStarts[0] + 700] ^= 0x01;
        const auto path = dir.Write("flipped.zip", bytes);
        CZipContainer zip;
        zip.Open(path.string());
        try {
            archive_testing::ReadWholeEntry(zip, 0, 4096, nullptr);
            FAIL() << "no failure, method " << method;
        } catch (const CZipException& e) {
            // Stored data is copied unchanged, so only the CRC can reveal the flipped bit.
            if (method == 0) {
                EXPECT_EQ(e.GetCause(), CZipException::badCrc);
            } else {
                // In deflated data the flip may corrupt the stream, end it early or only change
                // the output, so any of the three causes is accepted.
                EXPECT_TRUE(e.GetCause() == CZipException::badCrc || e.GetCause() == CZipException::zlibDataError ||
                            e.GetCause() == CZipException::badZipFile)
                    << e.what();
            }
        }
    }
}

TEST(EntryReadTest, DescriptorDifferingFromCentralRecordFails) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry e = MakeEntry("e.bin", "descriptor data");
    e.descriptor = true;
    archive.entries.push_back(e);
    FixtureLayout layout;
    // The layout is needed to find the descriptor, which sits right after the entry's data.
    std::string bytes = BuildZip(archive, &layout);
    // The descriptor follows the data; change its uncompressed size.
    bytes[layout.dataStarts[0] + e.data.size() + 12] ^= 0x01;
    // The flipped byte assumes the entry's stored bytes are as long as its data and that the
    // descriptor opens with its 4-byte signature, so offset 12 past the data is the uncompressed
    // size field.
    const auto path = dir.Write("descriptor.zip", bytes);
    CZipContainer zip;
    zip.Open(path.string());
    try {
        archive_testing::ReadWholeEntry(zip, 0, 100, nullptr);
        FAIL() << "accepted";
    } catch (const CZipException& failure) {
        EXPECT_EQ(failure.GetCause(), CZipException::badZipFile);
    }
}

// Closing after 100 bytes skips the CRC for an entry without a descriptor, returning -1, but
// throws for one with a descriptor.
TEST(EntryReadTest, EarlyCloseSkipsCrcOrFailsOnDescriptor) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    // Incompressible data: the compressed stream is longer than one input block (128 KiB).
    archive.entries.push_back(MakeEntry("plain.bin", archive_testing::SampleData(300000, 4, false), 8));
    FixtureEntry withDescriptor = MakeEntry("descr.bin", archive_testing::SampleData(300000, 4, false), 8);
    withDescriptor.descriptor = true;
    archive.entries.push_back(withDescriptor);
    const auto path = dir.Write("early.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    // 100 bytes is far less than either entry, so both closes happen with most of the stream
    // unread.
    char block[100];
    ASSERT_TRUE(zip.OpenEntry(0));
    ASSERT_EQ(zip.ReadEntry(block, sizeof block), sizeof block);
    // -1 means the entry was closed without a CRC check, since the data was not read to its end.
    EXPECT_EQ(zip.CloseEntry(), -1);
    ASSERT_TRUE(zip.OpenEntry(1));
    ASSERT_EQ(zip.ReadEntry(block, sizeof block), sizeof block);
    try {
        // With a descriptor the reader cannot know where the data ends without finishing the
        // stream, so the close is refused.
        zip.CloseEntry();
        FAIL() << "descriptor accepted at the wrong place";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badZipFile);
    }
    // The failed close still ended the entry.
    EXPECT_TRUE(zip.OpenEntry(0));
    EXPECT_EQ(zip.CloseEntry(), -1);
}

// A single ReadEntry for exactly the declared size, with no later call returning 0, must still let
// CloseEntry find and check the descriptor.
TEST(EntryReadTest, ExactReadWithoutTrailingCallFindsTheDescriptor) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry e = MakeEntry("e.bin", std::string(300000, 'a'), 8);
    e.descriptor = true;
    archive.entries.push_back(e);
    const auto path = dir.Write("exact.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    std::string data(300000, '\0');
    ASSERT_TRUE(zip.OpenEntry(0));
    ASSERT_EQ(zip.ReadEntry(data.data(), data.size()), data.size());
    // 1 means the descriptor was located after the data and its CRC matched.
    EXPECT_EQ(zip.CloseEntry(), 1);
    EXPECT_EQ(data, e.data);
}

// While an entry is open, opening another, changing the password, adding or removing an entry are
// all refused without disturbing the open entry.
TEST(EntryReadTest, OnlyOneEntryOpenAtATime) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("a", "1"));
    archive.entries.push_back(MakeEntry("b", "2"));
    const auto path = dir.Write("two.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    ASSERT_TRUE(zip.OpenEntry(0));
    // Refused while entry 0 is open, even though index 1 is valid.
    EXPECT_FALSE(zip.OpenEntry(1));
    EXPECT_FALSE(zip.SetPassword("x"));
    CZipEntry entry;
    entry.name = "n";
    EXPECT_FALSE(zip.OpenNewEntry(entry));
    EXPECT_FALSE(zip.RemoveEntry(1));
    char c = 0;
    // A null buffer or zero length returns 0 and consumes nothing, as the one-byte read that
    // follows still gets '1'.
    EXPECT_EQ(zip.ReadEntry(nullptr, 1), 0u);
    EXPECT_EQ(zip.ReadEntry(&c, 0), 0u);
    EXPECT_EQ(zip.ReadEntry(&c, 1), 1u);
    EXPECT_EQ(c, '1');
    EXPECT_EQ(zip.CloseEntry(), 1);
    // A second close with no entry open returns 0, not an error.
    EXPECT_EQ(zip.CloseEntry(), 0);
    EXPECT_TRUE(zip.SetPassword("x"));
}

// Closing the container in the middle of an entry with a descriptor must not throw and must leave
// the archive file unchanged.
TEST(EntryReadTest, CloseWhileReadingAbandonsTheEntryQuietly) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry e = MakeEntry("e.bin", archive_testing::SampleData(50000, 4, true), 8);
    e.descriptor = true;
    archive.entries.push_back(e);
    const auto path = dir.Write("open.zip", BuildZip(archive));
    // A copy of the file bytes, compared after the close to show nothing was written.
    const std::string before = testing_support::ReadFileBytes(path);
    CZipContainer zip;
    zip.Open(path.string());
    char block[10];
    ASSERT_TRUE(zip.OpenEntry(0));
    ASSERT_EQ(zip.ReadEntry(block, sizeof block), sizeof block);
    // Close(false) abandons the open entry and closes the container without throwing.
    EXPECT_NO_THROW(zip.Close(false));
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);
}

}  // namespace
