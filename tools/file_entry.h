// Adding a file of the disk to an archive as one entry.
#pragma once

#include <filesystem>
#include <vector>

#include "archive/zip_container.h"
#include "tools/byte_progress.h"

// Adds the file at path as a new entry of archive from record (its name and flags), with the
// file's modification time and attributes, compressed at level (-1 zlib's default, 0 stored),
// reading through block. progress (may be empty) gets the bytes read. Raises
// platform::FileException when the file cannot be read or the entry cannot be started, and like
// CZipContainer::WriteNewEntry.
void AddFileEntry(CZipContainer& archive, const CZipEntry& record, const std::filesystem::path& path, int level,
                  std::vector<char>& block, const ByteProgress& progress = {});
