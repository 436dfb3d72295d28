// SHA-256 through libcrypto's digest interface.
#include "signing/sha256.h"

#include <array>

#include "signing/signing_error.h"

namespace signing {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw SigningError("libcrypto could not start a SHA-256 hash");
    }
}

void Sha256::Update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
        throw SigningError("libcrypto could not hash");
    }
}

std::string Sha256::HexDigest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), hash.data(), &length) != 1) {
        throw SigningError("libcrypto could not finish a SHA-256 hash");
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[hash[i] >> 4];
        hex += kDigits[hash[i] & 0x0f];
    }
    return hex;
}

}  // namespace signing
