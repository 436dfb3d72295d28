// SHA-256 through libsodium.
#include "signing/sha256.h"

#include <array>

#include "signing/sodium_library.h"

namespace signing {

Sha256::Sha256() {
    UseSodium();
    crypto_hash_sha256_init(&state_);
}

void Sha256::Update(std::string_view bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Sha256::HexDigest() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
    crypto_hash_sha256_final(&state_, hash.data());
    std::string hex(hash.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
    hex.pop_back();
    return hex;
}

}  // namespace signing
