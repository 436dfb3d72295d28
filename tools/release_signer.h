// Signing a patch server directory: its release manifest and the manifest's signature.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "signing/secret_key.h"

struct SignedRelease {
    std::uint64_t sequence = 0;
    std::int64_t expires = 0;   // seconds since 1970-01-01 UTC
    std::size_t files = 0;      // file records in the manifest
};

// The files a manifest of the server directory covers: the two lists, then every patch file
// they name, each once, then the release index (R.index) of every revision they name that has
// one. Raises std::runtime_error for a list line the updater rejects.
std::vector<std::string> ReleaseFileNames(const std::filesystem::path& server);

// Writes release.manifest for the directory as it is now (the size and SHA-256 of every file
// ReleaseFileNames gives; all must exist), with the sequence after the current manifest's (1
// without one) and expiring `days` days after now, then its ED signature by key, each replaced
// atomically and the signature last, so a reader never sees a new manifest under no signature
// but the old one's (which does not match it). Raises platform::FileException for a missing or
// unreadable file, std::runtime_error for a current manifest that cannot be read.
SignedRelease SignRelease(const std::filesystem::path& server, const signing::SecretKey& key, int days,
                          std::int64_t now);

// Prints "release signed in SERVER: sequence N, F file(s), expires T" on stdout.
void PrintSignedRelease(const std::filesystem::path& server, const SignedRelease& release);

// After a command changed server's lists: signs it as SignRelease does when key is given, and
// prints it; otherwise, when server is signed (holds release.manifest), warns on stderr that the
// signature no longer covers the lists and says how to sign again. Raises like SignRelease.
void SignChangedRelease(const std::filesystem::path& server, const std::optional<signing::SecretKey>& key, int days);
