// The release index: what an installation of one revision holds, file by file and pack entry by
// pack entry, and which revision's patch archive holds each content. Written beside the patch
// files by the publisher; read by the updater to install from nothing, verify and repair.
//
//     release-index 1
//     revision <R>
//     patch <file name> <size in bytes>
//     file <size> <SHA-256, lower-case hex> <holder revision> <path>
//     pack <size> <entry count> <path>
//     entry <size> <CRC-32, 8 lower-case hex digits> <holder revision> <name>
//
// One record a line, fields separated by one space, every line ended by LF. `patch` records
// name the patch files of every revision up to R (volumes included), with their sizes. A `pack`
// record is followed by exactly its count of `entry` records. The kinds come in the order above
// (all patch records, then all file records, then the packs), so one index has one text. The holder revision is the one
// whose archive holds that exact content at the entry "<holder>/<path>" (letter case ignored),
// for a pack entry in the pack at that entry; 0 when no archive of the server holds it. Paths
// and names are the rest of the line after the fields before them, so they may hold spaces.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// An index larger than this is refused before it is read; half a million records of a hundred
// bytes fit.
inline constexpr std::uint64_t kMaxReleaseIndexBytes = 64ull * 1024 * 1024;
// The most records (of all kinds) one index may hold, and entries one pack may hold.
inline constexpr std::size_t kMaxReleaseIndexRecords = 1'000'000;
inline constexpr std::size_t kMaxPackEntries = 65535;
// The longest path or entry name a record may hold, in bytes.
inline constexpr std::size_t kMaxIndexPathBytes = 4096;

struct IndexPatchFile {
    std::string name;  // a patch file name, as the lists name it ("1201.z01", "1201.zip")
    std::uint64_t size = 0;
};

struct IndexFile {
    std::string path;  // relative to the installation, "/"-separated
    std::uint64_t size = 0;
    std::string sha256;        // 64 lower-case hex digits
    std::uint32_t holder = 0;  // the revision whose archive holds it; 0: none
};

struct IndexEntry {
    std::string name;  // the deciphered entry name
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t holder = 0;  // the revision whose archive holds it (in its pack); 0: none
};

struct IndexPack {
    std::string path;        // relative to the installation, "/"-separated
    std::uint64_t size = 0;  // the published pack's size (merges lay an installed pack out anew)
    std::vector<IndexEntry> entries;
};

struct ReleaseIndex {
    std::uint32_t revision = 0;
    std::vector<IndexPatchFile> patchFiles;
    std::vector<IndexFile> files;
    std::vector<IndexPack> packs;

    // The bytes the installation holds once complete: its files and its packs as published.
    std::uint64_t TreeBytes() const;
};

// An index that does not read: what() names the line and the fault.
class ReleaseIndexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "R.index".
std::string ReleaseIndexName(std::uint32_t revision);

// Reads an index. Throws ReleaseIndexError naming the line and the fault for: more than
// kMaxReleaseIndexBytes, a first line other than "release-index 1", no revision record or a
// second one, a record kind it does not know, a field separator other than one space, a number
// that is not a plain decimal (no sign, no leading zero) within its range, a revision of 0, a
// holder above the index's revision, a patch file name that is not one of a revision up to the
// index's, a hash or CRC of the wrong shape, a path that is empty, absolute, holds an empty,
// "." or ".." component, a backslash or a control character, or passes kMaxIndexPathBytes, an
// entry name that is empty, holds a control character or is too long, two paths (or two entry
// names of one pack, or two patch files) that differ at most in letter case, a pack with more
// than kMaxPackEntries entries or with fewer entry records than it announces, an entry record
// outside a pack, records out of the order above, more than kMaxReleaseIndexRecords records, or a last line without its LF.
ReleaseIndex ParseReleaseIndex(std::string_view bytes);

// The index's text, records in the order above: patch files, then files, then each pack with its
// entries, each in the given order. Throws ReleaseIndexError when a record would not read back.
std::string FormatReleaseIndex(const ReleaseIndex& index);

}  // namespace update
