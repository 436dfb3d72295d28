// minisign secret key files: unencrypted as minisign -G -W writes them, and encrypted with a
// password (scrypt) as minisign -G writes them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "signing/public_key.h"

namespace signing {

// An Ed25519 secret key in libsodium's form (32-byte seed, then the public key) and its id.
struct SecretKey {
    KeyId id{};
    std::array<unsigned char, 64> key{};

    PublicKey Public() const;
};

struct KeyPair {
    PublicKey publicKey;
    SecretKey secretKey;
};

// A new key pair with a random id. Throws SigningError when libsodium cannot start.
KeyPair GenerateKeyPair();

// The key of a secret key file (an untrusted comment line, then base64 of the key record). An
// encrypted key is opened with `password`; without one it throws SecretKeyPasswordNeeded. Throws
// SigningError for a malformed file, a wrong password (its checksum does not match), scrypt
// limits beyond what minisign uses (a file may not make the reader take gigabytes), and a key
// whose secret and public halves disagree.
SecretKey ParseSecretKeyFile(std::string_view bytes, const std::optional<std::string>& password);

// The unencrypted secret key file, laid out as minisign -G -W writes it (its checksum filled in).
std::string SecretKeyFile(const SecretKey& key);

}  // namespace signing
