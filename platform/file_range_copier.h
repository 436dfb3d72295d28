// Byte ranges copied from one open file into another, inside the kernel where it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/binary_file.h"

namespace platform {

// Copies ranges between two BinaryFiles by explicit offsets, leaving their current positions
// alone. The kernel's copy (copy_file_range) runs three to four times faster than reading and
// writing on the machines the program meets; where the file system or the files do not offer it,
// the copier falls back to reading and writing through a block of its own, for the rest of its
// life. Owned by one caller, one thread. Failures raise FileException: a failed read names the
// source's path; a failed write, or a failed kernel copy (which does not tell which side
// failed), names the target's path.
class FileRangeCopier {
public:
    // blockSize: the most bytes one plain read and write moves.
    explicit FileRangeCopier(std::size_t blockSize) : blockSize_(blockSize) {}

    // Copies up to length bytes of from at fromOffset into to at toOffset; returns how many
    // (fewer than length when a call moved less). 0 only when from holds no byte at fromOffset
    // (or length is 0).
    std::size_t Copy(BinaryFile& from, std::uint64_t fromOffset, BinaryFile& to, std::uint64_t toOffset,
                     std::size_t length);
    // False once the copier has fallen back to reading and writing.
    bool UsesKernelCopy() const noexcept { return kernelCopy_; }

private:
    std::size_t CopyThroughBlock(BinaryFile& from, std::uint64_t fromOffset, BinaryFile& to, std::uint64_t toOffset,
                                 std::size_t length);

    std::size_t blockSize_;
    std::vector<unsigned char> block_;  // made at the first fallback
    bool kernelCopy_ = true;
};

}  // namespace platform
