// Entry spans of an archive file, from the local header offsets of its directory.
#include "archive/zip_entry_spans.h"

#include <algorithm>

// Works out the byte span of each entry from its local header offset alone. Entries are ordered by
// offset through an index vector. Each span runs from its header to the next header in that order,
// and the last one runs to the directory start. Offsets are shifted by the layout's bytesBefore,
// and the spans are returned in directory order. EntriesOf copies the container's records for this
// use.
std::vector<EntrySpan> EntrySpans(const std::vector<CZipEntry>& entries, const ArchiveLayout& layout,
                                  const std::string& path) {
    std::vector<std::size_t> byOffset(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) byOffset[i] = i;
    std::sort(byOffset.begin(), byOffset.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].localHeaderOffset < entries[b].localHeaderOffset;
    });
    // Spans are written back at each entry's directory index; with no entries the result is empty.
    std::vector<EntrySpan> spans(entries.size());
    for (std::size_t k = 0; k < byOffset.size(); ++k) {
        const std::uint64_t start = layout.bytesBefore + entries[byOffset[k]].localHeaderOffset;
        const std::uint64_t end = k + 1 < byOffset.size()
                                      ? layout.bytesBefore + entries[byOffset[k + 1]].localHeaderOffset
                                      : layout.directoryStart;
        // Equal offsets, or a header at or past the directory, give end <= start and raise -101.
        if (end <= start) throw CZipException(CZipException::kBadZipFile, path);
        spans[byOffset[k]] = {start, end - start};
    }
    return spans;
}

std::vector<CZipEntry> EntriesOf(const CZipContainer& archive) {
    std::vector<CZipEntry> entries(static_cast<std::size_t>(archive.GetCount()));
    for (int i = 0; i < archive.GetCount(); ++i) archive.GetEntryInfo(entries[static_cast<std::size_t>(i)], i);
    return entries;
}
