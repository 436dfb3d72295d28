// Fuzz target of the release manifest and minisign readers: arbitrary bytes as a manifest (alone
// and under a valid signature), as a signature file, as a public key and its file, and as an
// unencrypted secret key file. Whatever a reader accepts must write back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "signing/message_signing.h"
#include "signing/minisign_lines.h"
#include "signing/public_key.h"
#include "signing/release_manifest.h"
#include "signing/secret_key.h"
#include "signing/signature_check.h"
#include "signing/signature_file.h"
#include "signing/signed_manifest.h"
#include "signing/signing_error.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

bool SameManifest(const signing::ReleaseManifest& a, const signing::ReleaseManifest& b) {
    if (a.sequence != b.sequence || a.expires != b.expires || a.files.size() != b.files.size()) return false;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        if (a.files[i].name != b.files[i].name || a.files[i].size != b.files[i].size ||
            a.files[i].sha256 != b.files[i].sha256) {
            return false;
        }
    }
    return true;
}

void FuzzManifest(std::string_view bytes) {
    signing::ReleaseManifest manifest;
    try {
        manifest = signing::ParseReleaseManifest(bytes);
    } catch (const signing::SigningError&) {
        return;
    }
    Check(bytes.size() <= signing::kMaxReleaseManifestBytes && manifest.sequence > 0 && !manifest.files.empty());
    for (const signing::ManifestFile& file : manifest.files) {
        Check(file.name.find('/') == std::string::npos && file.sha256.size() == 64);
        Check(manifest.Find(file.name) == &file);
    }
    const std::string written = signing::FormatReleaseManifest(manifest);
    Check(SameManifest(signing::ParseReleaseManifest(written), manifest));
}

// The manifest reached through the signed path: signed by a fixed key, it must read as alone.
void FuzzSignedManifest(std::string_view bytes) {
    static const signing::KeyPair pair = signing::GenerateKeyPair();
    if (bytes.size() > signing::kMaxReleaseManifestBytes) return;
    const std::string signature = signing::FormatSignatureFile(signing::SignMessage(pair.secretKey, bytes, "t", "u"));
    bool alone = true;
    try {
        signing::ParseReleaseManifest(bytes);
    } catch (const signing::SigningError&) {
        alone = false;
    }
    try {
        signing::ReadSignedManifest(bytes, signature, {&pair.publicKey, 1});
        Check(alone);
    } catch (const signing::SigningError&) {
        Check(!alone);
    }
}

void FuzzSignatureFile(std::string_view bytes) {
    signing::SignatureFile file;
    try {
        file = signing::ParseSignatureFile(bytes);
    } catch (const signing::SigningError&) {
        return;
    }
    Check(bytes.size() <= signing::kMaxSignatureFileBytes);
    if (!signing::IsOneLineText(file.untrustedComment) || !signing::IsOneLineText(file.trustedComment)) return;
    const signing::SignatureFile again = signing::ParseSignatureFile(signing::FormatSignatureFile(file));
    Check(again.algorithm == file.algorithm && again.keyId == file.keyId && again.signature == file.signature &&
          again.trustedComment == file.trustedComment && again.globalSignature == file.globalSignature);
    // A signature read from arbitrary bytes never holds over them with a key made here.
    static const signing::KeyPair pair = signing::GenerateKeyPair();
    try {
        signing::VerifySignature({&pair.publicKey, 1}, file, bytes);
        std::abort();
    } catch (const signing::SigningError&) {
    }
}

void FuzzKeys(std::string_view bytes) {
    for (const bool asFile : {false, true}) {
        try {
            const signing::PublicKey key = asFile ? signing::ParsePublicKeyFile(bytes) : signing::ParsePublicKey(bytes);
            const signing::PublicKey again = signing::ParsePublicKey(signing::PublicKeyText(key));
            Check(again.id == key.id && again.key == key.key);
        } catch (const signing::SigningError&) {
        }
    }
    try {
        // Without a password, so an encrypted key costs no scrypt run.
        const signing::SecretKey key = signing::ParseSecretKeyFile(bytes, std::nullopt);
        const signing::SecretKey again = signing::ParseSecretKeyFile(signing::SecretKeyFile(key), std::nullopt);
        Check(again.id == key.id && again.key == key.key);
    } catch (const signing::SigningError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FuzzManifest(bytes);
    FuzzSignedManifest(bytes);
    FuzzSignatureFile(bytes);
    FuzzKeys(bytes);
    return 0;
}
