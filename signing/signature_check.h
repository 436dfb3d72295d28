// Checking a minisign signature over a message with the publisher's public keys.
#pragma once

#include <span>
#include <string_view>

#include "signing/public_key.h"
#include "signing/signature_file.h"

namespace signing {

// The key of `keys` that made `signature` over `message`: the one whose id the signature names,
// whose Ed25519 signature holds over the message (its BLAKE2b-512 hash for "ED") and whose
// global signature holds over the signature and the trusted comment. Throws SigningError saying
// which fails: no key with the signature's id (another key signed), the signature (the message
// or the signature was changed), or the global signature (the trusted comment was changed).
const PublicKey& VerifySignature(std::span<const PublicKey> keys, const SignatureFile& signature,
                                 std::string_view message);

}  // namespace signing
