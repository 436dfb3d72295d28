// The release manifest: what a signed release holds, one record a line.
//
//     release-manifest 1
//     sequence <decimal, grows with every signing>
//     expires <YYYY-MM-DDTHH:MM:SSZ>
//     file <name> <size in bytes> <SHA-256, lower-case hex>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace signing {

inline constexpr const char* kReleaseManifestName = "release.manifest";
inline constexpr const char* kReleaseSignatureName = "release.manifest.minisig";

// Forty thousand file records and more: a larger manifest is refused before it is read.
inline constexpr std::uint64_t kMaxReleaseManifestBytes = 4 * 1024 * 1024;

struct ManifestFile {
    std::string name;    // a bare file name in the server directory
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

struct ReleaseManifest {
    std::uint64_t sequence = 0;
    std::int64_t expires = 0;  // seconds since 1970-01-01 UTC
    std::vector<ManifestFile> files;

    // The record of the file `name` (exact bytes), or null. A linear search: for one file at a time.
    const ManifestFile* Find(std::string_view name) const;
    // Past its expiry at `now` (seconds since 1970-01-01 UTC): the expiry moment itself is valid.
    bool ExpiredAt(std::int64_t now) const { return now > expires; }
};

// Reads a manifest. Throws SigningError naming the line and the fault for: a file larger than
// kMaxReleaseManifestBytes, a first line other than "release-manifest 1", a record kind it does
// not know, a field separator other than one space, a missing or repeated sequence or expires,
// no file record or two for one name, a sequence or size that is not a plain decimal (no sign,
// no leading zero) within 64 bits, a sequence of 0, an expiry that is not a real UTC moment, a
// hash that is not 64 lower-case hex digits, a name that is not a plain file name (printable
// ASCII without space, '/' or '\', neither "." nor ".."), or a last line without its LF.
ReleaseManifest ParseReleaseManifest(std::string_view bytes);

// The manifest's text, records in the order above, files in the given order. Throws
// SigningError when a field would not read back (a bad name or hash, sequence 0).
std::string FormatReleaseManifest(const ReleaseManifest& manifest);

}  // namespace signing
