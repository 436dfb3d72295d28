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
    // The entries' data ends where the old directory starts (or, once it is gone, at the end).
    const std::uint64_t dataEnd = directory_->onDisk ? base + directory_->end.directoryOffset : store_.GetLength();
    const std::uint64_t start = base + items[position].entry.localHeaderOffset;
    const bool last = position + 1 == items.size();
    const std::uint64_t next = last ? dataEnd : base + items[position + 1].entry.localHeaderOffset;
    // Entries must lie in the file in directory order: the move and the offset updates rely on it.
    if (start >= next || next > dataEnd) Fail(CZipException::kBadZipFile);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::uint64_t offset = base + items[i].entry.localHeaderOffset;
        if ((i < position && offset >= start) || (i > position && (offset < next || offset > dataEnd))) {
            Fail(CZipException::kBadZipFile);
        }
    }
    CutOldDirectory();
    const std::uint64_t length = store_.GetLength();
    std::uint64_t shift = 0;
    if (last) {
        store_.SetLength(start);
    } else {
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
        items[i].entry.localHeaderOffset -= shift;
    }
    return true;
}
