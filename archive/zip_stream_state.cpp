// Tracked zlib allocations and the reset of the entry stream state.
#include "archive/zip_stream_state.h"

#include <cstdlib>
#include <new>

// Holds the zlib state of an entry stream and tracks every zlib allocation. ResetZlib points
// zalloc, zfree and opaque at the CZipAllocations object, so Alloc and Free receive it as opaque.
// EndZlib ends a deflate stream and then frees every block still tracked. StartInflating sets up
// the raw inflater separately.
voidpf CZipAllocations::Alloc(voidpf opaque, uInt items, uInt size) noexcept {
    auto* self = static_cast<CZipAllocations*>(opaque);
    // Rejects item counts whose product with size would overflow size_t; size 0 skips the check.
    if (size != 0 && items > static_cast<std::size_t>(-1) / size) return Z_NULL;
    void* block = std::malloc(static_cast<std::size_t>(items) * size);
    if (block == nullptr) return Z_NULL;
    try {
        self->blocks_.insert(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return Z_NULL;
    }
    return block;
}

void CZipAllocations::Free(voidpf opaque, voidpf address) noexcept {
    auto* self = static_cast<CZipAllocations*>(opaque);
    // Only tracked blocks are freed, so a zfree after FreeAll does nothing.
    if (self->blocks_.erase(address) != 0) std::free(address);
}

void CZipAllocations::FreeAll() noexcept {
    for (void* block : blocks_) std::free(block);
    blocks_.clear();
}

void CZipStreamState::ResetZlib() noexcept {
    zlib = z_stream{};
    zlib.zalloc = &CZipAllocations::Alloc;
    zlib.zfree = &CZipAllocations::Free;
    zlib.opaque = &allocations;
}

void CZipStreamState::StartInflating() {
    // The inflater is reset and reused only when it uses the same engine; otherwise a new one
    // replaces it.
    if (inflater && inflater->GetEngine() == inflateEngine) {
        inflater->Reset();
    } else {
        inflater = std::make_unique<CRawInflater>(inflateEngine);
    }
    codec = Codec::inflating;
}

void CZipStreamState::EndZlib() noexcept {
    if (codec == Codec::deflating) deflateEnd(&zlib);
    codec = Codec::none;
    allocations.FreeAll();
}
