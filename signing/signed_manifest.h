// A release manifest accepted only under a valid signature by one of the publisher's keys.
#pragma once

#include <span>
#include <string_view>

#include "signing/public_key.h"
#include "signing/release_manifest.h"
#include "signing/signature_file.h"

namespace signing {

struct SignedManifest {
    ReleaseManifest manifest;
    SignatureFile signature;
    PublicKey key;  // the key that made the signature
};

// The manifest of `manifestBytes` once the signature file `signatureBytes` verifies over it with
// one of `keys`; the manifest is read only then. Throws SigningError naming the file and the
// fault (each size cap is checked before anything else). Expiry and sequence are the caller's.
SignedManifest ReadSignedManifest(std::string_view manifestBytes, std::string_view signatureBytes,
                                  std::span<const PublicKey> keys);

}  // namespace signing
