// Fuzz target of the release index reader: arbitrary bytes as an index. An index that reads is
// written again and must read back to the same text; nothing but ReleaseIndexError may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/release_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    update::ReleaseIndex index;
    try {
        index = update::ParseReleaseIndex(bytes);
    } catch (const update::ReleaseIndexError&) {
        return 0;
    }
    if (index.revision == 0) std::abort();
    for (const update::IndexFile& file : index.files) {
        if (file.holder > index.revision || file.path.empty() || file.path.front() == '/') std::abort();
    }
    for (const update::IndexPack& pack : index.packs) {
        if (pack.entries.size() > update::kMaxPackEntries) std::abort();
    }
    // The reader takes exactly what the writer gives: one text for one index.
    const std::string written = update::FormatReleaseIndex(index);
    if (written != bytes) std::abort();
    return 0;
}
