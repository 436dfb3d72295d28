// minisign secret key files, read and written with libsodium's Ed25519, BLAKE2b and scrypt.
#include "signing/secret_key.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "signing/base64.h"
#include "signing/minisign_lines.h"
#include "signing/signing_error.h"
#include "signing/sodium_library.h"

namespace signing {
namespace {

// The record: algorithm "Ed", key derivation ("Sc" scrypt, or two zero bytes for none), checksum
// algorithm "B2" (BLAKE2b-256), the scrypt salt and limits, then the id, the secret key and the
// checksum, these three XORed with the scrypt output when encrypted.
constexpr std::size_t kSaltSize = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t kChecksumSize = crypto_generichash_BYTES;
constexpr std::size_t kSealedSize = 8 + 64 + kChecksumSize;
constexpr std::size_t kSaltOffset = 6;
constexpr std::size_t kOpsLimitOffset = kSaltOffset + kSaltSize;
constexpr std::size_t kMemLimitOffset = kOpsLimitOffset + 8;
constexpr std::size_t kSealedOffset = kMemLimitOffset + 8;
constexpr std::size_t kRecordSize = kSealedOffset + kSealedSize;
constexpr std::string_view kNoDerivation("\0\0", 2);
constexpr std::string_view kScrypt = "Sc";

// minisign encrypts with libsodium's "sensitive" scrypt limits; twice those is the most a key
// file may ask of the reader.
constexpr std::uint64_t kMaxOpsLimit = 2ull * crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
constexpr std::uint64_t kMaxMemLimit = 2ull * crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

std::string_view Field(const std::vector<unsigned char>& record, std::size_t offset, std::size_t size) {
    return {reinterpret_cast<const char*>(record.data()) + offset, size};
}

std::uint64_t LittleEndian(const std::vector<unsigned char>& record, std::size_t offset) {
    std::uint64_t value = 0;
    for (std::size_t i = 8; i-- > 0;) value = value << 8 | record[offset + i];
    return value;
}

std::array<unsigned char, kChecksumSize> Checksum(const SecretKey& key) {
    std::array<unsigned char, 2 + 8 + 64> input{'E', 'd'};
    std::copy(key.id.begin(), key.id.end(), input.begin() + 2);
    std::copy(key.key.begin(), key.key.end(), input.begin() + 10);
    std::array<unsigned char, kChecksumSize> sum{};
    crypto_generichash(sum.data(), sum.size(), input.data(), input.size(), nullptr, 0);
    sodium_memzero(input.data(), input.size());
    return sum;
}

// XORs the sealed part with the key scrypt derives from password and the record's salt and limits.
void Unseal(std::vector<unsigned char>& record, const std::string& password) {
    const std::uint64_t opsLimit = LittleEndian(record, kOpsLimitOffset);
    const std::uint64_t memLimit = LittleEndian(record, kMemLimitOffset);
    if (opsLimit > kMaxOpsLimit || memLimit > kMaxMemLimit) {
        throw SigningError("secret key: its scrypt limits are beyond what minisign uses");
    }
    std::array<unsigned char, kSealedSize> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           record.data() + kSaltOffset, opsLimit,
                                           static_cast<std::size_t>(memLimit)) != 0) {
        throw SigningError("secret key: the key could not be derived from the password (out of memory?)");
    }
    for (std::size_t i = 0; i < kSealedSize; ++i) record[kSealedOffset + i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
}

// The key pair the seed makes must be the one stored, or the file is damaged.
void CheckHalvesAgree(const SecretKey& key) {
    std::array<unsigned char, 32> publicKey{};
    std::array<unsigned char, 64> secretKey{};
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), key.key.data());
    const bool same = sodium_memcmp(secretKey.data(), key.key.data(), secretKey.size()) == 0;
    sodium_memzero(secretKey.data(), secretKey.size());
    if (!same) throw SigningError("secret key: damaged (its public half does not belong to its secret half)");
}

}  // namespace

PublicKey SecretKey::Public() const {
    PublicKey publicKey;
    publicKey.id = id;
    std::copy(key.begin() + 32, key.end(), publicKey.key.begin());
    return publicKey;
}

KeyPair GenerateKeyPair() {
    UseSodium();
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.key.data(), pair.secretKey.key.data());
    randombytes_buf(pair.secretKey.id.data(), pair.secretKey.id.size());
    pair.publicKey.id = pair.secretKey.id;
    return pair;
}

SecretKey ParseSecretKeyFile(std::string_view bytes, const std::optional<std::string>& password) {
    UseSodium();
    const auto lines = SplitMinisignLines(bytes, 2, "secret key file");
    AfterPrefix(lines[0], kUntrustedCommentPrefix, "secret key file");
    auto record = DecodeBase64(lines[1]);
    if (!record) throw SigningError("secret key: not base64");
    if (record->size() != kRecordSize) {
        throw SigningError("secret key: " + std::to_string(record->size()) + " bytes where " +
                           std::to_string(kRecordSize) + " belong");
    }
    if (Field(*record, 0, 2) != "Ed") throw SigningError("secret key: not an Ed25519 key (algorithm other than \"Ed\")");
    if (Field(*record, 4, 2) != "B2") throw SigningError("secret key: unknown checksum algorithm");
    const std::string_view derivation = Field(*record, 2, 2);
    const bool encrypted = derivation == kScrypt;
    if (!encrypted && derivation != kNoDerivation) throw SigningError("secret key: unknown key derivation");
    if (encrypted) {
        if (!password) throw SecretKeyPasswordNeeded("secret key: encrypted, and no password was given");
        Unseal(*record, *password);
    }
    SecretKey key;
    std::copy_n(record->begin() + kSealedOffset, key.id.size(), key.id.begin());
    std::copy_n(record->begin() + kSealedOffset + 8, key.key.size(), key.key.begin());
    const auto stored = record->data() + kSealedOffset + 8 + 64;
    // minisign -G -W leaves an unencrypted key's checksum zero; any other value must match.
    const bool zeroChecksum = !encrypted && sodium_is_zero(stored, kChecksumSize);
    const bool matches = sodium_memcmp(Checksum(key).data(), stored, kChecksumSize) == 0;
    sodium_memzero(record->data(), record->size());
    if (!zeroChecksum && !matches) {
        throw SigningError(encrypted ? "secret key: wrong password (or a damaged key)"
                                     : "secret key: damaged (its checksum does not match)");
    }
    CheckHalvesAgree(key);
    return key;
}

std::string SecretKeyFile(const SecretKey& key) {
    UseSodium();
    std::vector<unsigned char> record(kRecordSize, 0);
    record[0] = 'E';
    record[1] = 'd';
    record[4] = 'B';
    record[5] = '2';
    std::copy(key.id.begin(), key.id.end(), record.begin() + kSealedOffset);
    std::copy(key.key.begin(), key.key.end(), record.begin() + kSealedOffset + 8);
    const auto sum = Checksum(key);
    std::copy(sum.begin(), sum.end(), record.begin() + kSealedOffset + 8 + 64);
    std::string file = std::string(kUntrustedCommentPrefix) + "minisign secret key " + KeyIdText(key.id) +
                       ", not encrypted\n" + EncodeBase64(record) + "\n";
    sodium_memzero(record.data(), record.size());
    return file;
}

}  // namespace signing
