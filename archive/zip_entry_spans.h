// Where each entry of an archive file lies: its local header, data and descriptor as one span.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/zip_container.h"

// The bytes of one entry in its archive file: local header, data and descriptor, up to the next
// entry in file order (or the directory).
struct EntrySpan {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// Spans of every entry of an open container, in its directory order. Raises -101 when two
// entries share a start or one starts at or past the directory.
std::vector<EntrySpan> EntrySpans(const std::vector<CZipEntry>& entries, const ArchiveLayout& layout,
                                  const std::string& path);

// Copies of every entry record of an open container, in directory order.
std::vector<CZipEntry> EntriesOf(const CZipContainer& archive);
