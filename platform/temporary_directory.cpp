// A private directory for a command's scratch files, by mkdtemp.
#include "platform/temporary_directory.h"

#include <stdlib.h>

#include <cstdlib>

namespace platform {

std::optional<std::string> MakeTemporaryDirectory(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return pattern;
}

}  // namespace platform
