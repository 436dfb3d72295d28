// The size and SHA-256 of a file, read through the platform's binary file.
#include "signing/file_digest.h"

#include <cerrno>
#include <vector>

#include "platform/binary_file.h"
#include "platform/exception.h"
#include "platform/file_status.h"
#include "signing/sha256.h"

namespace signing {

FileDigest DigestFile(const std::string& path) {
    // Only a regular file is opened: a FIFO would block the reader, a device never end.
    const auto status = platform::GetLinkStatus(path);
    if (!status) throw platform::FileException(errno, path);
    if (status->kind != platform::FileKind::Regular) {
        throw platform::FileException(status->kind == platform::FileKind::Directory      ? EISDIR
                                      : status->kind == platform::FileKind::SymbolicLink ? ELOOP
                                                                                         : EINVAL,
                                      path);
    }
    platform::BinaryFile file = platform::OpenBinaryFile(path, platform::BinaryFile::Mode::Read);
    Sha256 hash;
    FileDigest digest;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::size_t got = file.Read(buffer.data(), buffer.size());
        if (got == 0) break;
        hash.Update({buffer.data(), got});
        digest.size += got;
    }
    digest.sha256 = hash.HexDigest();
    return digest;
}

}  // namespace signing
