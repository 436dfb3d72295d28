// Against the real minisign program, both ways: our keys and signatures checked by minisign -V,
// minisign's keys (-G -W) and signatures (-S, and legacy -S -l) taken by ours.
#include <gtest/gtest.h>

#include <fstream>

#include "signing/message_signing.h"
#include "signing/public_key.h"
#include "signing/secret_key.h"
#include "signing/signature_check.h"
#include "signing/signature_file.h"
#include "signing/signing_error.h"
#include "tests/signing/signing_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunShell;
using testing_support::TempDir;

class MinisignInteropTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunShell("command -v minisign >/dev/null"), 0) << "minisign is not installed (scripts/setup.sh)";
        message_ = "release-manifest 1\nsequence 1\n" + std::string(100000, 'm') + "\n";
        dir_.Write("message", message_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    // minisign's exit status, its output kept in dir_/out.
    int Minisign(const std::string& arguments) const {
        return RunShell("cd " + dir_.Path().string() + " && minisign " + arguments + " >out 2>&1 </dev/null");
    }
    std::string Output() const { return ReadFileBytes(dir_ / "out"); }

    TempDir dir_;
    std::string message_;
};

TEST_F(MinisignInteropTest, MinisignVerifiesOurKeyAndSignature) {
    const signing::KeyPair pair = signing::GenerateKeyPair();
    dir_.Write("our.pub", signing::PublicKeyFile(pair.publicKey));
    dir_.Write("message.minisig", signing::FormatSignatureFile(signing::SignMessage(
                                      pair.secretKey, message_, "timestamp:1\tfile:message", "ours")));
    // -H: minisign accepts only the prehashed (ED) format.
    ASSERT_EQ(Minisign("-V -H -p our.pub -m message"), 0) << Output();
    EXPECT_NE(Output().find("Signature and comment signature verified"), std::string::npos) << Output();
    EXPECT_NE(Output().find("timestamp:1\tfile:message"), std::string::npos) << Output();
    ASSERT_EQ(Minisign("-V -P " + signing::PublicKeyText(pair.publicKey) + " -m message"), 0) << Output();
    // The referee refuses what ours refuses: a changed message.
    dir_.Write("message", message_ + "x");
    EXPECT_NE(Minisign("-V -p our.pub -m message"), 0) << Output();
}

TEST_F(MinisignInteropTest, MinisignSignsWithOurSecretKeyFile) {
    const signing::KeyPair pair = signing::GenerateKeyPair();
    dir_.Write("our.key", signing::SecretKeyFile(pair.secretKey));
    ASSERT_EQ(Minisign("-S -s our.key -m message -t 'from minisign'"), 0) << Output();
    const auto signature = signing::ParseSignatureFile(ReadFileBytes(dir_ / "message.minisig"));
    EXPECT_EQ(signature.algorithm, signing::SignatureAlgorithm::Prehashed);
    EXPECT_EQ(signature.trustedComment, "from minisign");
    EXPECT_NO_THROW(signing::VerifySignature({&pair.publicKey, 1}, signature, message_));
}

TEST_F(MinisignInteropTest, OursTakesMinisignsKeysAndBothSignatureFormats) {
    ASSERT_EQ(Minisign("-G -W -p m.pub -s m.key"), 0) << Output();
    const signing::PublicKey publicKey = signing::ParsePublicKeyFile(ReadFileBytes(dir_ / "m.pub"));
    const signing::SecretKey secretKey = signing::ParseSecretKeyFile(ReadFileBytes(dir_ / "m.key"), std::nullopt);
    EXPECT_EQ(secretKey.Public().key, publicKey.key);
    EXPECT_EQ(secretKey.id, publicKey.id);

    ASSERT_EQ(Minisign("-S -s m.key -m message -x ed.minisig"), 0) << Output();
    const auto prehashed = signing::ParseSignatureFile(ReadFileBytes(dir_ / "ed.minisig"));
    EXPECT_EQ(prehashed.algorithm, signing::SignatureAlgorithm::Prehashed);
    EXPECT_NO_THROW(signing::VerifySignature({&publicKey, 1}, prehashed, message_));

    // minisign 0.11 still writes the legacy format with -l.
    ASSERT_EQ(Minisign("-S -l -s m.key -m message -x legacy.minisig"), 0) << Output();
    const auto legacy = signing::ParseSignatureFile(ReadFileBytes(dir_ / "legacy.minisig"));
    EXPECT_EQ(legacy.algorithm, signing::SignatureAlgorithm::Legacy);
    EXPECT_NO_THROW(signing::VerifySignature({&publicKey, 1}, legacy, message_));
    EXPECT_THROW(signing::VerifySignature({&publicKey, 1}, legacy, message_ + " "), signing::SigningError);

    // And minisign checks what ours signs with its key.
    dir_.Write("message.minisig", signing::FormatSignatureFile(signing::SignMessage(secretKey, message_, "t", "u")));
    EXPECT_EQ(Minisign("-V -p m.pub -m message"), 0) << Output();
}

TEST_F(MinisignInteropTest, TrustedCommentChangedIsRefusedByBoth) {
    ASSERT_EQ(Minisign("-G -W -p m.pub -s m.key"), 0) << Output();
    ASSERT_EQ(Minisign("-S -s m.key -m message -t 'sequence 1'"), 0) << Output();
    std::string file = ReadFileBytes(dir_ / "message.minisig");
    file.replace(file.find("sequence 1"), 10, "sequence 9");
    dir_.Write("message.minisig", file);
    EXPECT_NE(Minisign("-V -p m.pub -m message"), 0) << Output();
    const signing::PublicKey publicKey = signing::ParsePublicKeyFile(ReadFileBytes(dir_ / "m.pub"));
    EXPECT_THROW(signing::VerifySignature({&publicKey, 1}, signing::ParseSignatureFile(file), message_),
                 signing::SigningError);
}

}  // namespace
