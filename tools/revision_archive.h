// A revision's patch archive: written from the published files, then read back whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/progress_line.h"

// One entry: its name in the archive and the file or folder it is made of.
struct ArchiveItem {
    std::string name;              // "R/<path>"; a folder's ends with "/"
    std::filesystem::path source;  // bytes, modification time and attributes come from here
    bool store = false;            // no compression: a pack's data is compressed and enciphered already
};

// Writes the single-file archive zipPath with the items in order. Non-ASCII names carry the UTF-8
// flag. On failure the file is removed; raises like CZipContainer and platform::FileException.
void WriteRevisionArchive(const std::filesystem::path& zipPath, const std::vector<ArchiveItem>& items,
                          ProgressLine& progress);

struct ArchiveTotals {
    int entries = 0;
    std::uint64_t uncompressed = 0;  // bytes of data before compression
    std::uint64_t compressed = 0;    // the same after compression
};

// Reads every entry of the archive zipPath (split or not) through the updater's archive reader
// and checks its CRC. Raises std::runtime_error naming an entry that does not read back, and
// like CZipContainer.
ArchiveTotals CheckRevisionArchive(const std::filesystem::path& zipPath, ProgressLine& progress);
