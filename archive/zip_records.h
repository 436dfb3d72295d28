// Fixed parts of the zip records: little-endian parsing and serialising.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip_records {

inline constexpr std::uint32_t kLocalSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
// The first four bytes of a split archive's first volume (the descriptor's signature again).
inline constexpr std::uint32_t kSplitSignature = kDescriptorSignature;

inline std::uint16_t Get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const unsigned char* p) {
    return Get32(p) | (std::uint64_t{Get32(p + 4)} << 32);
}
inline void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void Put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

struct LocalHeader {
    static constexpr std::size_t kSize = 30;
    std::uint32_t signature = kLocalSignature;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;

    static constexpr std::size_t kCrcOffset = 14;  // CRC and both sizes, patched after the data
    void Parse(const unsigned char* p);
    void Serialize(unsigned char* p) const;
};

struct CentralRecord {
    static constexpr std::size_t kSize = 46;
    std::uint32_t signature = kCentralSignature;
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint16_t volumeNumber = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;

    void Parse(const unsigned char* p);
    void Serialize(unsigned char* p) const;
};

struct EndRecord {
    static constexpr std::size_t kSize = 22;
    std::uint32_t signature = kEndSignature;
    std::uint16_t thisVolume = 0;
    std::uint16_t directoryVolume = 0;
    std::uint16_t entriesOnVolume = 0;
    std::uint16_t totalEntries = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint16_t commentLength = 0;

    void Parse(const unsigned char* p);
    void Serialize(unsigned char* p) const;
};

// The Zip64 end record: the end record's fields at full width. Read and written without the
// extensible data that may follow its fixed part (recordSize counts from versionMadeBy on).
struct Zip64EndRecord {
    static constexpr std::size_t kSize = 56;
    static constexpr std::uint64_t kFixedRecordSize = kSize - 12;
    std::uint32_t signature = kZip64EndSignature;
    std::uint64_t recordSize = kFixedRecordSize;
    std::uint16_t versionMadeBy = 45;
    std::uint16_t versionNeeded = 45;
    std::uint32_t thisVolume = 0;
    std::uint32_t directoryVolume = 0;
    std::uint64_t entriesOnVolume = 0;
    std::uint64_t totalEntries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;

    void Parse(const unsigned char* p);
    void Serialize(unsigned char* p) const;
};

// Right in front of the end record: where the Zip64 end record lies.
struct Zip64Locator {
    static constexpr std::size_t kSize = 20;
    std::uint32_t signature = kZip64LocatorSignature;
    std::uint32_t recordVolume = 0;
    std::uint64_t recordOffset = 0;
    std::uint32_t totalVolumes = 1;

    void Parse(const unsigned char* p);
    void Serialize(unsigned char* p) const;
};

// CRC and sizes after the data; the signature in front is optional.
// The sizes are 8 bytes each (wide) after a local header with a Zip64 extra field.
struct DataDescriptor {
    static constexpr std::size_t kSize = 12;      // without the signature
    static constexpr std::size_t kWideSize = 20;  // without the signature
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;

    std::size_t Size(bool wide) const { return wide ? kWideSize : kSize; }
    void Parse(const unsigned char* p, bool wide);
    void Serialize(unsigned char* p, bool wide) const;
};

}  // namespace zip_records
