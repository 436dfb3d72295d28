// Removing an entry in place: the later entries' data moves down over it.
#include <memory>

#include "archive/zip_container.h"
#include "archive/zip_directory.h"

namespace {

// Larger than the transfer buffer: a removal moves the whole tail of the archive.
constexpr std::size_t kMoveChunk = 0x40000;

}  // namespace

bool CZipContainer::RemoveEntry(int index) {
    if (!CanModify() || openState_ != stateNone || index < 0 || index >= GetCount()) return false;
    auto& items = directory_->items;
    const auto position = static_cast<std::size_t>(index);
    const std::uint64_t base = directory_->bytesBefore;
    CutOldDirectory();
    const std::uint64_t length = store_.GetLength();
    const std::uint64_t start = base + items[position].entry.localHeaderOffset;
    if (start > length) Fail(CZipException::kBadZipFile);
    std::uint64_t shift = 0;
    if (position + 1 == items.size()) {
        store_.SetLength(start);
    } else {
        const std::uint64_t next = base + items[position + 1].entry.localHeaderOffset;
        // Entries must lie in directory order; anything else would move the wrong bytes.
        if (next <= start || next > length) Fail(CZipException::kBadZipFile);
        shift = next - start;
        auto chunk = std::make_unique<unsigned char[]>(kMoveChunk);
        try {
            for (std::uint64_t from = next; from < length;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - from, kMoveChunk));
                store_.Seek(from);
                store_.Read(chunk.get(), n, true);
                store_.Seek(from - shift);
                store_.Write(chunk.get(), n);
                from += n;
            }
            store_.Flush();
        } catch (const CZipException&) {
            Fail(CZipException::kBadDataMove);  // the file ended before the expected count
        }
        store_.SetLength(length - shift);
    }
    directory_->Remove(position);
    for (std::size_t i = position; i < items.size(); ++i) {
        items[i].entry.localHeaderOffset = static_cast<std::uint32_t>(items[i].entry.localHeaderOffset - shift);
    }
    return true;
}
