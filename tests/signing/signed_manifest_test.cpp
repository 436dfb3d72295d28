// A manifest read only under a signature by one of the expected keys.
#include "signing/signed_manifest.h"

#include <gtest/gtest.h>

#include "signing/message_signing.h"
#include "signing/signing_error.h"
#include "tests/signing/signing_fixtures.h"

namespace {

using signing_testing::FixedKeyPair;

const std::string kManifest = "release-manifest 1\nsequence 3\nexpires 2030-01-01T00:00:00Z\nfile a 1 " +
                              std::string(64, 'e') + "\n";

std::string SignatureOf(const std::string& message, const signing::KeyPair& pair) {
    return signing::FormatSignatureFile(signing::SignMessage(pair.secretKey, message, "t", "u"));
}

TEST(SignedManifestTest, ReadsTheManifestWithTheKeyThatSignedIt) {
    const signing::KeyPair old = FixedKeyPair(8, 0x88);
    const signing::KeyPair current = FixedKeyPair(9, 0x99);
    const std::vector<signing::PublicKey> keys{old.publicKey, current.publicKey};
    const auto release = signing::ReadSignedManifest(kManifest, SignatureOf(kManifest, current), keys);
    EXPECT_EQ(release.manifest.sequence, 3u);
    EXPECT_EQ(release.key.id, current.publicKey.id);
    EXPECT_EQ(signing::ReadSignedManifest(kManifest, SignatureOf(kManifest, old), keys).key.id, old.publicKey.id);
}

TEST(SignedManifestTest, ChangedManifestIsRefusedAsTheSignaturesFault) {
    const signing::KeyPair pair = FixedKeyPair(9, 0x99);
    std::string changed = kManifest;
    changed[changed.find("sequence 3") + 9] = '4';
    try {
        signing::ReadSignedManifest(changed, SignatureOf(kManifest, pair), {&pair.publicKey, 1});
        FAIL() << "accepted";
    } catch (const signing::SigningError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("release.manifest.minisig: ", 0), 0u) << error.what();
    }
}

TEST(SignedManifestTest, SignedButMalformedManifestIsRefused) {
    const signing::KeyPair pair = FixedKeyPair(9, 0x99);
    const std::string malformed = kManifest + "owner me\n";
    EXPECT_THROW(signing::ReadSignedManifest(malformed, SignatureOf(malformed, pair), {&pair.publicKey, 1}),
                 signing::SigningError);
}

TEST(SignedManifestTest, OversizedManifestIsRefusedBeforeItsSignatureIsChecked) {
    const signing::KeyPair pair = FixedKeyPair(9, 0x99);
    const std::string huge(signing::kMaxReleaseManifestBytes + 1, 'x');
    try {
        signing::ReadSignedManifest(huge, SignatureOf(huge, pair), {&pair.publicKey, 1});
        FAIL() << "accepted";
    } catch (const signing::SigningError& error) {
        EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
    }
}

}  // namespace
