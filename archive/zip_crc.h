// CRC-32 of entry data (the zip and gzip polynomial), continued from a previous value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip_crc {

// crc: the CRC-32 of the data before (0 at the start). Through ISA-L's folding CRC where the
// build has it (several times zlib's speed), through zlib otherwise; both give the same values.
std::uint32_t Update(std::uint32_t crc, const void* data, std::size_t size) noexcept;

}  // namespace zip_crc
