// A release manifest accepted only under a valid signature.
#include "signing/signed_manifest.h"

#include "signing/signature_check.h"
#include "signing/signing_error.h"

namespace signing {

SignedManifest ReadSignedManifest(std::string_view manifestBytes, std::string_view signatureBytes,
                                  std::span<const PublicKey> keys) {
    if (manifestBytes.size() > kMaxReleaseManifestBytes) {
        throw SigningError(std::string(kReleaseManifestName) + ": larger than " +
                           std::to_string(kMaxReleaseManifestBytes) + " bytes");
    }
    SignedManifest signedManifest;
    try {
        signedManifest.signature = ParseSignatureFile(signatureBytes);
        signedManifest.key = VerifySignature(keys, signedManifest.signature, manifestBytes);
    } catch (const SigningError& error) {
        throw SigningError(std::string(kReleaseSignatureName) + ": " + error.what());
    }
    signedManifest.manifest = ParseReleaseManifest(manifestBytes);
    return signedManifest;
}

}  // namespace signing
