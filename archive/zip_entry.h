// One entry record of a zip archive's central directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "archive/zip_records.h"

// A plain value: the fields of one central record (sizes and offset at full width, from the
// Zip64 extra field where the record has one) plus the two name annotations. Owned by the
// container's directory; callers get copies from CZipContainer::GetEntryInfo and hand records to
// CZipContainer::OpenNewEntry. Byte buffers are std::string holding raw bytes.
struct CZipEntry {
    static constexpr std::uint16_t kFlagEncrypted = 0x0001;
    static constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
    static constexpr std::uint16_t kFlagUtf8 = 0x0800;
    static constexpr std::uint32_t kAttributeReadOnly = 0x01;
    static constexpr std::uint32_t kAttributeDirectory = 0x10;
    static constexpr std::uint32_t kAttributeArchive = 0x20;
    // The host in the high byte of versionMadeBy whose archives keep the Unix file mode in the
    // high half of externalAttributes.
    static constexpr int kHostUnix = 3;

    std::uint32_t signature = zip_records::kCentralSignature;
    std::uint16_t versionMadeBy = 20;
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 8;  // 0 stored, 8 deflate
    std::uint16_t modTime = 0; // DOS time
    std::uint16_t modDate = 0; // DOS date
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;  // includes the 12-byte encryption header
    // Writing: the size announced to OpenNewEntry (0: small), which reserves Zip64 fields in the
    // local header when the data may pass the classic limit.
    std::uint64_t uncompressedSize = 0;
    std::uint16_t volumeNumber = 0;    // volume holding the local header
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = kAttributeArchive;  // Windows attributes in the low byte
    std::uint64_t localHeaderOffset = 0;  // relative to its volume (or the archive data)

    std::string extraField;
    // Native form (UTF-8, "/" separators) unless rawName is set: then the stored bytes.
    std::string name;
    std::string comment;
    bool rawName = false;
    // The deciphered stored name, filled by CZipContainer::DecodeEntryNames only.
    std::string decodedName;

    // The name buffer as text, byte for byte.
    const std::string& GetName() const noexcept { return name; }
    bool IsDirectory() const noexcept { return (externalAttributes & kAttributeDirectory) != 0; }
    bool IsEncrypted() const noexcept { return (flags & kFlagEncrypted) != 0; }
    bool HasDataDescriptor() const noexcept { return (flags & kFlagDataDescriptor) != 0; }

    // Modification time as calendar time (local time, daylight saving decided by the system);
    // -1 when the DOS date/time is not a valid moment.
    std::time_t GetTime() const;
    // Stores a calendar time as DOS date/time (local time; years before 1980 become 1980-01-01).
    void SetTime(std::time_t time);
};
