// CRC-32 through ISA-L or zlib.
#include "archive/zip_crc.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#ifdef UPDATER_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace zip_crc {

// Continues a running CRC-32; a new one starts from 0.
std::uint32_t Update(std::uint32_t crc, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
#ifdef UPDATER_HAVE_ISAL
    return crc32_gzip_refl(crc, bytes, size);
#else
    // zlib's crc32 takes a uInt length, so larger buffers are fed in slices; ISA-L takes the whole
    // size at once.
    for (std::size_t at = 0; at < size;) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(size - at, UINT_MAX));
        crc = static_cast<std::uint32_t>(crc32(crc, bytes + at, n));
        at += n;
    }
    return crc;
#endif
}

}  // namespace zip_crc
