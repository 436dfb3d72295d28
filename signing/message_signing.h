// Making minisign signatures, and the bytes each of its two signatures covers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "signing/secret_key.h"
#include "signing/signature_file.h"

namespace signing {

// What a signature of `algorithm` over message signs: the message's BLAKE2b-512 hash for
// "ED", the message itself for "Ed".
std::vector<unsigned char> SignedBytes(SignatureAlgorithm algorithm, std::string_view message);

// What the global signature signs: the signature, then the trusted comment.
std::vector<unsigned char> GloballySignedBytes(const SignatureFile& signature);

// A prehashed ("ED") signature of message with key, carrying both comments. Throws SigningError
// when a comment is not one line.
SignatureFile SignMessage(const SecretKey& key, std::string_view message, std::string trustedComment,
                          std::string untrustedComment);

}  // namespace signing
