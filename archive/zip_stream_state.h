// The per-container state of the entry stream being read or written.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <unordered_set>

#include "archive/raw_inflater.h"
#include "archive/zip_cipher.h"

// Records every block zlib allocates through it, so blocks of a stream that was never ended
// can be freed. Owned by a CZipStreamState; not thread-safe; allocation failure is reported to
// zlib as a null block (zlib then returns Z_MEM_ERROR).
class CZipAllocations {
public:
    CZipAllocations() = default;
    ~CZipAllocations() { FreeAll(); }
    CZipAllocations(const CZipAllocations&) = delete;
    CZipAllocations& operator=(const CZipAllocations&) = delete;

    static voidpf Alloc(voidpf opaque, uInt items, uInt size) noexcept;
    static void Free(voidpf opaque, voidpf address) noexcept;
    void FreeAll() noexcept;
    std::size_t Count() const noexcept { return blocks_.size(); }

private:
    std::unordered_set<void*> blocks_;
};

// One per container, reused by every entry. The transfer buffer exists only while an entry is
// open (or being removed).
struct CZipStreamState {
    enum class Codec { none, inflating, deflating };

    z_stream zlib{};  // writing
    Codec codec = Codec::none;
    // Reading: made at the first deflated entry and reset for each one after it.
    CRawInflater::Engine inflateEngine = CRawInflater::Fastest();
    std::unique_ptr<CRawInflater> inflater;
    CZipAllocations allocations;
    std::unique_ptr<unsigned char[]> buffer;
    std::uint64_t uncompressedLeft = 0;  // reading
    std::uint64_t compressedLeft = 0;    // reading
    std::size_t held = 0;                // writing: bytes in the buffer; reading: input bytes in it
    std::size_t inputAt = 0;             // reading: offset of the unread input in the buffer
    std::uint32_t crc = 0;               // reading: running CRC-32 of the delivered data
    bool encrypted = false;
    // The entry's local header has a Zip64 block (written: reserved for its sizes), so its data
    // descriptor has 8-byte sizes.
    bool wideDescriptor = false;
    std::size_t localNameLength = 0;  // writing: bytes of the new entry's name in its local header
    CZipCipher cipher;
    std::uint64_t localHeaderPosition = 0;  // writing: position of the new entry's local header
    std::uint64_t dataIn = 0;               // writing: uncompressed bytes taken
    std::uint64_t dataOut = 0;              // writing: compressed bytes written (without header)
    bool prepared = false;                  // writing: the data comes compressed already
    // Reading the compressed data itself: where its check inflates to, and whether the deflate
    // stream has ended.
    std::unique_ptr<unsigned char[]> checkOutput;
    bool streamEnded = false;
    // Source of the encryption headers' random bytes: made at the first enciphered entry, since
    // opening the device for every entry is costly and most containers never encipher.
    std::optional<std::random_device> random;

    // Prepares the zlib stream to allocate through the tracked list.
    void ResetZlib() noexcept;
    // Prepares the inflater for a new entry (made on first use, in the chosen engine).
    void StartInflating();
    // Ends the entry's codec: frees whatever a deflate stream left behind; the inflater is kept.
    void EndZlib() noexcept;
};
