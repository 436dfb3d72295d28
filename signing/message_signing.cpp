// Making minisign signatures with libsodium's Ed25519 and BLAKE2b.
#include "signing/message_signing.h"

#include <sodium.h>

#include "signing/minisign_lines.h"
#include "signing/signing_error.h"
#include "signing/sodium_library.h"

namespace signing {
namespace {

void Sign(std::array<unsigned char, 64>& signature, const std::vector<unsigned char>& bytes, const SecretKey& key) {
    crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), key.key.data());
}

}  // namespace

std::vector<unsigned char> SignedBytes(SignatureAlgorithm algorithm, std::string_view message) {
    UseSodium();
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    if (algorithm == SignatureAlgorithm::Legacy) return {data, data + message.size()};
    std::vector<unsigned char> hash(crypto_generichash_BYTES_MAX);
    crypto_generichash(hash.data(), hash.size(), data, message.size(), nullptr, 0);
    return hash;
}

std::vector<unsigned char> GloballySignedBytes(const SignatureFile& signature) {
    std::vector<unsigned char> bytes(signature.signature.begin(), signature.signature.end());
    bytes.insert(bytes.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    return bytes;
}

SignatureFile SignMessage(const SecretKey& key, std::string_view message, std::string trustedComment,
                          std::string untrustedComment) {
    if (!IsOneLineText(trustedComment) || !IsOneLineText(untrustedComment)) {
        throw SigningError("a signature's comment must be one line without control characters");
    }
    SignatureFile file;
    file.untrustedComment = std::move(untrustedComment);
    file.algorithm = SignatureAlgorithm::Prehashed;
    file.keyId = key.id;
    file.trustedComment = std::move(trustedComment);
    Sign(file.signature, SignedBytes(file.algorithm, message), key);
    Sign(file.globalSignature, GloballySignedBytes(file), key);
    return file;
}

}  // namespace signing
