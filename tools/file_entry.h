// Adding new entries to an archive: the data of a file of the disk, or any data fed in blocks,
// stored instead of deflated when deflating does not make it smaller.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_container.h"
#include "tools/byte_progress.h"

// Receives one block of an entry's data.
using EntryDataSink = std::function<void(const void* bytes, std::size_t size)>;
// Feeds the whole of an entry's data to the sink, block by block; called once more to feed it
// again when the data is stored after all.
using EntryData = std::function<void(const EntryDataSink& sink)>;

// Adds a new entry to archive from record (its name and flags) with the data `data` feeds,
// compressed at level (-1 zlib's default, 0 stored). A deflated entry whose data did not shrink
// (compressed size, cipher header aside, not below the size) is removed again and written
// stored, as Info-ZIP's zip does, so readers copy it instead of inflating it. attributesFrom:
// when not empty, the file whose modification time and attributes the entry takes. Raises
// platform::FileException when the entry cannot be started, and like CZipContainer.
void AddEntry(CZipContainer& archive, const CZipEntry& record, int level, const std::string& attributesFrom,
              const EntryData& data);

// Adds the file at path as a new entry of archive as AddEntry does, with the file's modification
// time and attributes and its size announced (see CZipContainer::OpenNewEntry), reading through block. progress (may be empty) gets the bytes read the
// first time. Raises platform::FileException when the file cannot be read, and like AddEntry.
void AddFileEntry(CZipContainer& archive, const CZipEntry& record, const std::filesystem::path& path, int level,
                  std::vector<char>& block, const ByteProgress& progress = {});
