// The size and SHA-256 of a file, as the release manifest records them.
#pragma once

#include <cstdint>
#include <string>

namespace signing {

struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// Reads the regular file at path once. Throws platform::FileException naming the path when it
// is missing, unreadable, or not a regular file (a link is not followed: ELOOP).
FileDigest DigestFile(const std::string& path);

}  // namespace signing
