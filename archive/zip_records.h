// Fixed parts of the zip records: little-endian parsing and serialising.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip_records {

inline constexpr std::uint32_t kLocalSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
// The first four bytes of a split archive's first volume (the descriptor's signature again).
inline constexpr std::uint32_t kSplitSignature = kDescriptorSignature;

inline std::uint16_t Get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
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

// CRC and sizes after the data; the signature in front is optional.
struct DataDescriptor {
    static constexpr std::size_t kSize = 12;  // without the signature
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;

    void Parse(const unsigned char* p);
    void Serialize(unsigned char* p) const;
};

}  // namespace zip_records
