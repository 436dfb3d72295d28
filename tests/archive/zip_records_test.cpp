// Record layouts, the cipher and the tracked zlib allocations in isolation.
#include "archive/zip_records.h"

#include <gtest/gtest.h>

#include <array>

#include "archive/zip_cipher.h"
#include "archive/zip_exception.h"
#include "archive/zip_stream_state.h"
#include "tests/archive/archive_fixtures.h"

namespace {

// Checks the signature and three fixed offsets: 16 for the CRC, 34 for the volume number and 42
// for the local header offset. It then parses the bytes and serializes again, so any field Parse
// drops or misplaces shows up as a byte difference.
TEST(ZipRecordsTest, CentralRecordRoundTripsAtItsOffsets) {
    zip_records::CentralRecord record;
    record.versionMadeBy = 0x0314;
    record.versionNeeded = 20;
    record.flags = 0x0809;
    record.method = 8;
    record.modTime = 0x1234;
    record.modDate = 0x5678;
    record.crc32 = 0xDEADBEEF;
    record.compressedSize = 0x01020304;
    record.uncompressedSize = 0x05060708;
    record.nameLength = 9;
    record.extraLength = 10;
    record.commentLength = 11;
    record.volumeNumber = 3;
    record.internalAttributes = 1;
    record.externalAttributes = 0x81A40020;
    // This value has the top bit set, so it would be lost if the field were narrowed or made
    // signed.
    record.localHeaderOffset = 0xFFFFFFF0;
    std::string bytes(zip_records::CentralRecord::kSize, '\0');
    record.Serialize(reinterpret_cast<unsigned char*>(bytes.data()));
    EXPECT_EQ(bytes.substr(0, 4), "PK\x01\x02");
    EXPECT_EQ(archive_testing::Le32(bytes, 16), 0xDEADBEEFu);
    EXPECT_EQ(archive_testing::Le16(bytes, 34), 3);
    EXPECT_EQ(archive_testing::Le32(bytes, 42), 0xFFFFFFF0u);
    zip_records::CentralRecord back;
    back.Parse(reinterpret_cast<const unsigned char*>(bytes.data()));
    std::string again(zip_records::CentralRecord::kSize, '\0');
    back.Serialize(reinterpret_cast<unsigned char*>(again.data()));
    EXPECT_EQ(again, bytes);
}

TEST(ZipRecordsTest, LocalHeaderEndRecordAndDescriptorRoundTrip) {
    zip_records::LocalHeader local;
    local.flags = 9;
    local.crc32 = 0x11223344;
    // 300 does not fit in one byte, so both bytes of the 16-bit length must survive the round
    // trip.
    local.nameLength = 300;
    std::string bytes(zip_records::LocalHeader::kSize, '\0');
    local.Serialize(reinterpret_cast<unsigned char*>(bytes.data()));
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(archive_testing::Le32(bytes, zip_records::LocalHeader::kCrcOffset), 0x11223344u);
    zip_records::LocalHeader localBack;
    localBack.Parse(reinterpret_cast<const unsigned char*>(bytes.data()));
    EXPECT_EQ(localBack.nameLength, 300);
    EXPECT_EQ(localBack.flags, 9);

    zip_records::EndRecord end;
    end.thisVolume = 2;
    // 65535 is the largest 16-bit value; this field and commentLength are set to it to test the
    // full width.
    end.totalEntries = 65535;
    end.directoryOffset = 0x80000000;
    end.commentLength = 65535;
    bytes.assign(zip_records::EndRecord::kSize, '\0');
    end.Serialize(reinterpret_cast<unsigned char*>(bytes.data()));
    EXPECT_EQ(bytes.substr(0, 4), "PK\x05\x06");
    zip_records::EndRecord endBack;
    endBack.Parse(reinterpret_cast<const unsigned char*>(bytes.data()));
    EXPECT_EQ(endBack.thisVolume, 2);
    EXPECT_EQ(endBack.totalEntries, 65535);
    EXPECT_EQ(endBack.directoryOffset, 0x80000000u);
    EXPECT_EQ(endBack.commentLength, 65535);

    // Aggregate order is crc32, compressedSize, uncompressedSize, as the wide check of crc32 == 1
    // confirms.
    zip_records::DataDescriptor descriptor{1, 2, 3};
    bytes.assign(zip_records::DataDescriptor::kSize, '\0');
    // false selects the narrow form, with 4-byte sizes in kSize bytes.
    descriptor.Serialize(reinterpret_cast<unsigned char*>(bytes.data()), false);
    zip_records::DataDescriptor descriptorBack;
    descriptorBack.Parse(reinterpret_cast<const unsigned char*>(bytes.data()), false);
    EXPECT_EQ(descriptorBack.compressedSize, 2u);
    EXPECT_EQ(descriptorBack.uncompressedSize, 3u);

    // After a Zip64 local header the sizes are 8 bytes each.
    const zip_records::DataDescriptor wide{1, 0x100000002, 0x300000004};
    // Both sizes exceed 32 bits, so reading or writing only 4 bytes would lose their high words.
    bytes.assign(zip_records::DataDescriptor::kWideSize, '\0');
    wide.Serialize(reinterpret_cast<unsigned char*>(bytes.data()), true);
    zip_records::DataDescriptor wideBack;
    wideBack.Parse(reinterpret_cast<const unsigned char*>(bytes.data()), true);
    EXPECT_EQ(wideBack.crc32, 1u);
    EXPECT_EQ(wideBack.compressedSize, 0x100000002u);
    EXPECT_EQ(wideBack.uncompressedSize, 0x300000004u);
}

TEST(ZipCipherTest, DecodeInvertsEncodeInAnyPieces) {
    // A 14-byte password: "pack", nine 0xFF bytes and a trailing zero byte, all passed in the
    // std::string.
    const std::string password = std::string("pack") + std::string(9, '\xFF') + std::string(1, '\0');
    const std::string plain = archive_testing::SampleData(10000, 4, false);
    CZipCipher cipher;
    cipher.Init(password);
    std::string data = plain;
    cipher.Encode(reinterpret_cast<unsigned char*>(data.data()), data.size());
    EXPECT_NE(data, plain);
    cipher.Init(password);  // keys start over
    std::size_t at = 0;
    // The pieces 1 + 12 + 4000 + 5987 add up to 10000. Decoding in pieces equals decoding at once
    // only if the key state carries over between calls.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{12}, std::size_t{4000}, std::size_t{5987}}) {
        cipher.Decode(reinterpret_cast<unsigned char*>(data.data() + at), piece);
        at += piece;
    }
    EXPECT_EQ(at, data.size());
    EXPECT_TRUE(data == plain);
    // Another password gives another stream.
    cipher.Init("pack");
    std::string other = plain;
    cipher.Encode(reinterpret_cast<unsigned char*>(other.data()), other.size());
    cipher.Init(password);
    std::string same = plain;
    cipher.Encode(reinterpret_cast<unsigned char*>(same.data()), same.size());
    EXPECT_NE(other, same);
}

TEST(ZipCipherTest, EmptyPasswordUsesTheInitialKeys) {
    // The key byte of the initial keys is fixed by the key schedule: 0x12345678, 0x23456789,
    // 0x34567890 give t = 0x7890 | 2, key byte ((t * (t ^ 1)) >> 8) & 0xFF.
    const std::uint32_t t = 0x7892;
    // The cast keeps bits 8 to 15 of the product, the same as the & 0xFF in the comment above.
    const auto expected = static_cast<unsigned char>((t * (t ^ 1)) >> 8);
    CZipCipher cipher;
    cipher.Init("");
    // The plaintext byte is zero, so the encoded byte is the key byte itself (0 XOR key).
    unsigned char byte = 0;
    cipher.Encode(&byte, 1);
    EXPECT_EQ(byte, expected);
}

TEST(ZipExceptionTest, CodesMapToCauses) {
    // Twelve pairs of code and expected cause. Each exception must keep its code and put the
    // archive name into what().
    const std::array<std::pair<int, int>, 12> table{{{-101, 10}, {-102, 11}, {-103, 12}, {-107, 16}, {-108, 17}, {-109, 18},
                                                     {1, 2}, {2, 3}, {-1, 4}, {-3, 6}, {-6, 9}, {-110, 1}}};
    for (const auto& [code, cause] : table) {
        const CZipException e(code, "a.zip");
        EXPECT_EQ(e.GetCause(), cause) << code;
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_NE(std::string(e.what()).find("a.zip"), std::string::npos);
    }
    // Codes outside the table, such as 0 and -7, map to generic.
    EXPECT_EQ(CZipException::CauseOfCode(0), CZipException::generic);
    EXPECT_EQ(CZipException::CauseOfCode(-7), CZipException::generic);
}

TEST(ZipAllocationsTest, BlocksOfAStreamNeverEndedAreFreed) {
    CZipStreamState state;
    state.ResetZlib();
    // Negative window bits give a raw deflate stream without a zlib header; the tracked allocator
    // has to receive zlib's blocks from this call.
    ASSERT_EQ(inflateInit2(&state.zlib, -MAX_WBITS), Z_OK);
    state.codec = CZipStreamState::Codec::inflating;
    EXPECT_GT(state.allocations.Count(), 0u);
    // Abandoned without inflateEnd: the list frees what zlib holds (the sanitizers check it).
    state.allocations.FreeAll();
    EXPECT_EQ(state.allocations.Count(), 0u);
    // Marks the state as having no live stream again, since its blocks were just freed.
    state.codec = CZipStreamState::Codec::none;

    state.ResetZlib();
    ASSERT_EQ(deflateInit2(&state.zlib, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    state.codec = CZipStreamState::Codec::deflating;
    EXPECT_GT(state.allocations.Count(), 0u);
    // An orderly end sends zlib's own frees through the same list, which therefore counts down to
    // zero as well.
    state.EndZlib();  // an orderly end leaves nothing behind either
    EXPECT_EQ(state.allocations.Count(), 0u);
}

}  // namespace
