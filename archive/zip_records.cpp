// Little-endian layouts of the local header, central record, end record and data descriptor.
#include "archive/zip_records.h"

namespace zip_records {

void LocalHeader::Parse(const unsigned char* p) {
    signature = Get32(p);
    versionNeeded = Get16(p + 4);
    flags = Get16(p + 6);
    method = Get16(p + 8);
    modTime = Get16(p + 10);
    modDate = Get16(p + 12);
    crc32 = Get32(p + 14);
    compressedSize = Get32(p + 18);
    uncompressedSize = Get32(p + 22);
    nameLength = Get16(p + 26);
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

void DataDescriptor::Parse(const unsigned char* p) {
    crc32 = Get32(p);
    compressedSize = Get32(p + 4);
    uncompressedSize = Get32(p + 8);
}

void DataDescriptor::Serialize(unsigned char* p) const {
    Put32(p, crc32);
    Put32(p + 4, compressedSize);
    Put32(p + 8, uncompressedSize);
}

}  // namespace zip_records
