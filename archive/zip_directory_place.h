// Where an archive's central directory lies, read from its end records alone.
#pragma once

#include <cstdint>
#include <string>

// The central directory's volume (0 for a single file), its position in that volume's file and
// its size in bytes.
struct DirectoryPlace {
    std::uint32_t volume = 0;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

// Reads the end records of the archive at path (the last volume of a split archive; only its
// last 64 KiB and the Zip64 records they point at are read) and says where its directory lies,
// so a caller holding only parts of an archive knows which bytes to get before opening it.
// Raises CZipException (-101, -109) or platform::FileException as opening does.
DirectoryPlace LocateDirectory(const std::string& path);
