// A private directory for a command's scratch files.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Makes a new directory, readable and writable by the owner only, named `prefix` and six random
// characters, in $TMPDIR (else /tmp); its path, or nullopt with errno set. Any thread.
std::optional<std::string> MakeTemporaryDirectory(const std::string& prefix);

}  // namespace platform
