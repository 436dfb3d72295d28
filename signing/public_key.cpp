// minisign public keys: the one-line base64 form and the two-line .pub file.
#include "signing/public_key.h"

#include <algorithm>
#include <cstdio>

#include "signing/base64.h"
#include "signing/minisign_lines.h"
#include "signing/signing_error.h"

namespace signing {
namespace {

constexpr std::string_view kKeyAlgorithm = "Ed";
constexpr std::size_t kEncodedSize = 2 + 8 + 32;

}  // namespace

std::string KeyIdText(const KeyId& id) {
    std::string text;
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", *byte);
        text += digits;
    }
    return text;
}

PublicKey ParsePublicKey(std::string_view text) {
    const auto bytes = DecodeBase64(text);
    if (!bytes) throw SigningError("public key: not base64");
    if (bytes->size() != kEncodedSize) {
        throw SigningError("public key: " + std::to_string(bytes->size()) + " bytes where " +
                           std::to_string(kEncodedSize) + " belong");
    }
    if (std::string_view(reinterpret_cast<const char*>(bytes->data()), 2) != kKeyAlgorithm) {
        throw SigningError("public key: not an Ed25519 key (algorithm other than \"Ed\")");
    }
    PublicKey key;
    std::copy_n(bytes->begin() + 2, key.id.size(), key.id.begin());
    std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

PublicKey ParsePublicKeyFile(std::string_view bytes) {
    const auto lines = SplitMinisignLines(bytes, 2, "public key file");
    AfterPrefix(lines[0], kUntrustedCommentPrefix, "public key file");
    return ParsePublicKey(lines[1]);
}

std::string PublicKeyText(const PublicKey& key) {
    std::array<unsigned char, kEncodedSize> bytes{};
    std::copy(kKeyAlgorithm.begin(), kKeyAlgorithm.end(), bytes.begin());
    std::copy(key.id.begin(), key.id.end(), bytes.begin() + 2);
    std::copy(key.key.begin(), key.key.end(), bytes.begin() + 10);
    return EncodeBase64(bytes);
}

std::string PublicKeyFile(const PublicKey& key) {
    return std::string(kUntrustedCommentPrefix) + "minisign public key " + KeyIdText(key.id) + "\n" +
           PublicKeyText(key) + "\n";
}

}  // namespace signing
