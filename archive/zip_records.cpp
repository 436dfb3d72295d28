// Little-endian layouts of the local header, central record, end records, locator and data descriptor.
#include "archive/zip_records.h"

namespace zip_records {

// Reads and writes the fixed parts of the zip records at their little-endian byte offsets through
// Get16/32/64 and Put16/32/64; for example, bytes 0x34 0x12 read as 0x1234. Each Parse reads
// exactly kSize bytes from p, or Size(wide) for DataDescriptor, and each Serialize writes the same
// count, so callers must supply buffers of that length. The variable-length name, extra field and
// comment after a record are left to the caller. Parse does not check the signature; callers
// compare it with the k...Signature constants.
void LocalHeader::Parse(const unsigned char* p) {
    signature = Get32(p);
    versionNeeded = Get16(p + 4);
    flags = Get16(p + 6);
    method = Get16(p + 8);
    modTime = Get16(p + 10);
    modDate = Get16(p + 12);
    // The CRC and both sizes are contiguous from offset 14 (kCrcOffset), so they can be patched as
    // one 12-byte run once the data is written.
    crc32 = Get32(p + 14);
    compressedSize = Get32(p + 18);
    uncompressedSize = Get32(p + 22);
    nameLength = Get16(p + 26);
    // The last field ends at 28 + 2 = 30, which is LocalHeader::kSize.
    extraLength = Get16(p + 28);
}

void LocalHeader::Serialize(unsigned char* p) const {
    Put32(p, signature);
    Put16(p + 4, versionNeeded);
    Put16(p + 6, flags);
    Put16(p + 8, method);
    Put16(p + 10, modTime);
    Put16(p + 12, modDate);
    Put32(p + 14, crc32);
    Put32(p + 18, compressedSize);
    Put32(p + 22, uncompressedSize);
    Put16(p + 26, nameLength);
    Put16(p + 28, extraLength);
}

// These are the local header's fields shifted by the 2-byte versionMadeBy, followed by the fields
// from commentLength on.
void CentralRecord::Parse(const unsigned char* p) {
    signature = Get32(p);
    versionMadeBy = Get16(p + 4);
    versionNeeded = Get16(p + 6);
    flags = Get16(p + 8);
    method = Get16(p + 10);
    modTime = Get16(p + 12);
    modDate = Get16(p + 14);
    crc32 = Get32(p + 16);
    compressedSize = Get32(p + 20);
    uncompressedSize = Get32(p + 24);
    nameLength = Get16(p + 28);
    extraLength = Get16(p + 30);
    commentLength = Get16(p + 32);
    volumeNumber = Get16(p + 34);
    internalAttributes = Get16(p + 36);
    externalAttributes = Get32(p + 38);
    // The last field ends at 42 + 4 = 46, which is CentralRecord::kSize.
    localHeaderOffset = Get32(p + 42);
}

void CentralRecord::Serialize(unsigned char* p) const {
    Put32(p, signature);
    Put16(p + 4, versionMadeBy);
    Put16(p + 6, versionNeeded);
    Put16(p + 8, flags);
    Put16(p + 10, method);
    Put16(p + 12, modTime);
    Put16(p + 14, modDate);
    Put32(p + 16, crc32);
    Put32(p + 20, compressedSize);
    Put32(p + 24, uncompressedSize);
    Put16(p + 28, nameLength);
    Put16(p + 30, extraLength);
    Put16(p + 32, commentLength);
    Put16(p + 34, volumeNumber);
    Put16(p + 36, internalAttributes);
    Put32(p + 38, externalAttributes);
    Put32(p + 42, localHeaderOffset);
}

void EndRecord::Parse(const unsigned char* p) {
    signature = Get32(p);
    thisVolume = Get16(p + 4);
    directoryVolume = Get16(p + 6);
    entriesOnVolume = Get16(p + 8);
    totalEntries = Get16(p + 10);
    directorySize = Get32(p + 12);
    // The comment bytes follow the 22-byte record and are not read here.
    directoryOffset = Get32(p + 16);
    commentLength = Get16(p + 20);
}

void EndRecord::Serialize(unsigned char* p) const {
    Put32(p, signature);
    Put16(p + 4, thisVolume);
    Put16(p + 6, directoryVolume);
    Put16(p + 8, entriesOnVolume);
    Put16(p + 10, totalEntries);
    Put32(p + 12, directorySize);
    Put32(p + 16, directoryOffset);
    Put16(p + 20, commentLength);
}

void Zip64EndRecord::Parse(const unsigned char* p) {
    signature = Get32(p);
    // recordSize is 8 bytes and counts what follows it; for the fixed part that is 56 - 12 = 44,
    // which is kFixedRecordSize.
    recordSize = Get64(p + 4);
    versionMadeBy = Get16(p + 12);
    versionNeeded = Get16(p + 14);
    // Volume numbers widen to 4 bytes here, and counts, size and offset widen to 8.
    thisVolume = Get32(p + 16);
    directoryVolume = Get32(p + 20);
    entriesOnVolume = Get64(p + 24);
    totalEntries = Get64(p + 32);
    directorySize = Get64(p + 40);
    directoryOffset = Get64(p + 48);
}

void Zip64EndRecord::Serialize(unsigned char* p) const {
    Put32(p, signature);
    Put64(p + 4, recordSize);
    Put16(p + 12, versionMadeBy);
    Put16(p + 14, versionNeeded);
    Put32(p + 16, thisVolume);
    Put32(p + 20, directoryVolume);
    Put64(p + 24, entriesOnVolume);
    Put64(p + 32, totalEntries);
    Put64(p + 40, directorySize);
    Put64(p + 48, directoryOffset);
}

void Zip64Locator::Parse(const unsigned char* p) {
    signature = Get32(p);
    recordVolume = Get32(p + 4);
    // The 8-byte offset sits between two 4-byte fields, and the record ends at 16 + 4 = 20.
    recordOffset = Get64(p + 8);
    totalVolumes = Get32(p + 16);
}

void Zip64Locator::Serialize(unsigned char* p) const {
    Put32(p, signature);
    Put32(p + 4, recordVolume);
    Put64(p + 8, recordOffset);
    Put32(p + 16, totalVolumes);
}

// p points past any signature, which the caller skips when present.
void DataDescriptor::Parse(const unsigned char* p, bool wide) {
    crc32 = Get32(p);
    // In the wide form the sizes sit at offsets 4 and 12, 8 bytes each, 20 bytes in all; in the
    // narrow form they sit at 4 and 8, 4 bytes each, 12 bytes in all.
    compressedSize = wide ? Get64(p + 4) : Get32(p + 4);
    uncompressedSize = wide ? Get64(p + 12) : Get32(p + 8);
}

void DataDescriptor::Serialize(unsigned char* p, bool wide) const {
    Put32(p, crc32);
    if (wide) {
        Put64(p + 4, compressedSize);
        Put64(p + 12, uncompressedSize);
    } else {
        // Only the low 32 bits of each size are written in the narrow form.
        Put32(p + 4, static_cast<std::uint32_t>(compressedSize));
        Put32(p + 8, static_cast<std::uint32_t>(uncompressedSize));
    }
}

}  // namespace zip_records
