// Checking a signed patch server directory as an installation would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "signing/public_key.h"

// Every problem of the signed release in server, one line each, naming the file concerned:
// the signature does not verify with one of keys (then nothing else is checked: an unsigned
// manifest says nothing), the manifest cannot be read, it expired at or before now, a file it
// names is missing or has another size or SHA-256, or a list is not covered or names a patch
// file the manifest does not. Empty when all holds. Never raises for what it finds.
std::vector<std::string> ReleaseProblems(const std::filesystem::path& server, std::span<const signing::PublicKey> keys,
                                         std::int64_t now);
