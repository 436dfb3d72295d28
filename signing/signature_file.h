// minisign signature files (.minisig): untrusted comment, signature, trusted comment, and the
// global signature over the signature and the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "signing/public_key.h"

namespace signing {

enum class SignatureAlgorithm {
    Prehashed,  // "ED": Ed25519 over the BLAKE2b-512 hash of the message
    Legacy,     // "Ed": Ed25519 over the message itself
};

struct SignatureFile {
    std::string untrustedComment;
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
    KeyId keyId{};
    std::array<unsigned char, 64> signature{};
    std::string trustedComment;
    std::array<unsigned char, 64> globalSignature{};
};

// minisign's own files are a few hundred bytes, its comments at most a few kilobytes: a larger
// signature file is refused before it is read.
inline constexpr std::uint64_t kMaxSignatureFileBytes = 16 * 1024;

// Reads the four lines. Throws SigningError for a file larger than kMaxSignatureFileBytes, a
// missing or extra line, a comment line without its prefix, base64 that is not, an algorithm
// other than "ED" and "Ed", or a field of the wrong size. Checks no signature.
SignatureFile ParseSignatureFile(std::string_view bytes);

// The file as minisign writes it, each line ending with LF. Throws SigningError when a comment
// holds a line end or another control character.
std::string FormatSignatureFile(const SignatureFile& file);

}  // namespace signing
