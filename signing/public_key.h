// minisign public keys: the one-line base64 form and the two-line .pub file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace signing {

// The 8 random bytes that name a key pair in its keys and in every signature it makes.
using KeyId = std::array<unsigned char, 8>;

// An Ed25519 public key and its id.
struct PublicKey {
    KeyId id{};
    std::array<unsigned char, 32> key{};
};

// The id as minisign shows it: 16 upper-case hex digits of the little-endian number.
std::string KeyIdText(const KeyId& id);

// The key that the one-line form ("RW..." as minisign -G prints it, the second line of a .pub
// file) encodes. Throws SigningError when it is not base64 of "Ed", an id and 32 key bytes.
PublicKey ParsePublicKey(std::string_view text);

// The key of a .pub file: an untrusted comment line, then the one-line form. Throws SigningError.
PublicKey ParsePublicKeyFile(std::string_view bytes);

std::string PublicKeyText(const PublicKey& key);

// The .pub file minisign writes: "untrusted comment: minisign public key ID", the one-line form.
std::string PublicKeyFile(const PublicKey& key);

}  // namespace signing
