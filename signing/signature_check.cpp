// Checking a minisign signature with libsodium's Ed25519 and BLAKE2b.
#include "signing/signature_check.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "signing/message_signing.h"
#include "signing/signing_error.h"
#include "signing/sodium_library.h"

namespace signing {
namespace {

bool Holds(const std::array<unsigned char, 64>& signature, std::span<const unsigned char> signed_,
           const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), signed_.data(), signed_.size(), key.key.data()) == 0;
}

std::string KeyIds(std::span<const PublicKey> keys) {
    std::string ids;
    for (const PublicKey& key : keys) ids += (ids.empty() ? "" : ", ") + KeyIdText(key.id);
    return ids;
}

}  // namespace

const PublicKey& VerifySignature(std::span<const PublicKey> keys, const SignatureFile& signature,
                                 std::string_view message) {
    UseSodium();
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const PublicKey& candidate) { return candidate.id == signature.keyId; });
    if (key == keys.end()) {
        throw SigningError("signed by the key " + KeyIdText(signature.keyId) + ", not by the expected key " +
                           KeyIds(keys));
    }
    if (!Holds(signature.signature, SignedBytes(signature.algorithm, message), *key)) {
        throw SigningError("the signature does not match: the signed file or its signature was changed");
    }
    if (!Holds(signature.globalSignature, GloballySignedBytes(signature), *key)) {
        throw SigningError("the trusted comment's signature does not match: the trusted comment was changed");
    }
    return *key;
}

}  // namespace signing
