// Keys, signatures and small edits for the signing tests.
#include "tests/signing/signing_fixtures.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "signing/base64.h"
#include "signing/message_signing.h"

namespace signing_testing {

signing::KeyPair FixedKeyPair(unsigned char seedByte, unsigned char idByte) {
    if (sodium_init() < 0) std::abort();
    std::array<unsigned char, 32> seed{};
    seed.fill(seedByte);
    signing::KeyPair pair;
    crypto_sign_seed_keypair(pair.publicKey.key.data(), pair.secretKey.key.data(), seed.data());
    pair.secretKey.id.fill(idByte);
    pair.publicKey.id = pair.secretKey.id;
    return pair;
}

signing::SignatureFile LegacySignature(const signing::SecretKey& key, const std::string& message,
                                       const std::string& trustedComment) {
    signing::SignatureFile file;
    file.untrustedComment = "signature from minisign secret key";
    file.algorithm = signing::SignatureAlgorithm::Legacy;
    file.keyId = key.id;
    file.trustedComment = trustedComment;
    crypto_sign_detached(file.signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), key.key.data());
    const auto global = signing::GloballySignedBytes(file);
    crypto_sign_detached(file.globalSignature.data(), nullptr, global.data(), global.size(), key.key.data());
    return file;
}

std::string EncryptedSecretKeyFile(const signing::SecretKey& key, const std::string& password,
                                   std::uint64_t opsLimit, std::uint64_t memLimit) {
    std::vector<unsigned char> record{'E', 'd', 'S', 'c', 'B', '2'};
    std::vector<unsigned char> salt(32);
    randombytes_buf(salt.data(), salt.size());
    record.insert(record.end(), salt.begin(), salt.end());
    for (const std::uint64_t limit : {opsLimit, memLimit}) {
        for (int i = 0; i < 8; ++i) record.push_back(static_cast<unsigned char>(limit >> (8 * i)));
    }
    std::vector<unsigned char> sealed(key.id.begin(), key.id.end());
    sealed.insert(sealed.end(), key.key.begin(), key.key.end());
    std::vector<unsigned char> checked{'E', 'd'};
    checked.insert(checked.end(), sealed.begin(), sealed.end());
    std::array<unsigned char, 32> sum{};
    crypto_generichash(sum.data(), sum.size(), checked.data(), checked.size(), nullptr, 0);
    sealed.insert(sealed.end(), sum.begin(), sum.end());
    std::vector<unsigned char> stream(sealed.size());
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           salt.data(), opsLimit, static_cast<std::size_t>(memLimit)) != 0) {
        std::abort();
    }
    for (std::size_t i = 0; i < sealed.size(); ++i) record.push_back(sealed[i] ^ stream[i]);
    return "untrusted comment: minisign encrypted secret key\n" + Base64(record) + "\n";
}

std::string WithLine(const std::string& text, std::size_t index, const std::string& line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = std::min(text.find('\n', start), text.size());
    return text.substr(0, start) + line + text.substr(end);
}

std::string LineOf(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

std::string Base64(const std::vector<unsigned char>& bytes) { return signing::EncodeBase64(bytes); }

std::vector<unsigned char> Unbase64(const std::string& text) {
    return signing::DecodeBase64(text).value_or(std::vector<unsigned char>());
}

}  // namespace signing_testing
