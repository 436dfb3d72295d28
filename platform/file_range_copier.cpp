// Range copies over copy_file_range, with pread and pwrite as the fallback.
#include "platform/file_range_copier.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// Errors that mean "not here": the files' file systems differ or do not support the copy, or a
// file is not a regular one.
bool KernelCopyUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

}  // namespace

std::size_t FileRangeCopier::Copy(BinaryFile& from, std::uint64_t fromOffset, BinaryFile& to, std::uint64_t toOffset,
                                  std::size_t length) {
    if (length == 0) return 0;
    while (kernelCopy_) {
        auto in = static_cast<off_t>(fromOffset);
        auto out = static_cast<off_t>(toOffset);
        const ssize_t copied = ::copy_file_range(from.fd_.Get(), &in, to.fd_.Get(), &out, length, 0);
        if (copied >= 0) return static_cast<std::size_t>(copied);
        if (errno == EINTR) continue;
        if (!KernelCopyUnsupported(errno)) to.Fail(errno);
        kernelCopy_ = false;
    }
    return CopyThroughBlock(from, fromOffset, to, toOffset, length);
}

std::size_t FileRangeCopier::CopyThroughBlock(BinaryFile& from, std::uint64_t fromOffset, BinaryFile& to,
                                              std::uint64_t toOffset, std::size_t length) {
    if (block_.empty()) block_.resize(std::max<std::size_t>(blockSize_, 1));
    const std::size_t got = from.ReadAt(block_.data(), std::min(length, block_.size()), fromOffset);
    to.WriteAt(block_.data(), got, toOffset);
    return got;
}

}  // namespace platform
