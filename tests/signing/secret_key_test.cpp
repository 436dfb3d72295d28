// minisign secret key files: ours, minisign's unencrypted layout, encrypted ones, broken ones.
#include "signing/secret_key.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "signing/signing_error.h"
#include "tests/signing/signing_fixtures.h"
#include "tests/support/case_name.h"

namespace {

using signing_testing::Base64;
using signing_testing::FixedKeyPair;
using signing_testing::LineOf;
using signing_testing::Unbase64;
using signing_testing::WithLine;

// Cheap scrypt limits for keys the tests encrypt themselves (minisign's own take a gigabyte).
constexpr std::uint64_t kTestOpsLimit = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_MIN;
constexpr std::uint64_t kTestMemLimit = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_MIN;

// The offsets minisign's documentation gives for the secret key record.
constexpr std::size_t kDerivationAt = 2;
constexpr std::size_t kChecksumAlgorithmAt = 4;
constexpr std::size_t kMemLimitAt = 46;
constexpr std::size_t kSecretKeyAt = 54 + 8;
constexpr std::size_t kChecksumAt = 54 + 8 + 64;

void ExpectSameKey(const signing::SecretKey& read, const signing::SecretKey& expected) {
    EXPECT_EQ(read.id, expected.id);
    EXPECT_EQ(read.key, expected.key);
}

TEST(SecretKeyTest, OurFileReadsBackAndNamesItsPublicKey) {
    const signing::KeyPair pair = FixedKeyPair(1, 0x11);
    const signing::SecretKey read = signing::ParseSecretKeyFile(signing::SecretKeyFile(pair.secretKey), std::nullopt);
    ExpectSameKey(read, pair.secretKey);
    EXPECT_EQ(read.Public().key, pair.publicKey.key);
    EXPECT_EQ(read.Public().id, pair.publicKey.id);
}

TEST(SecretKeyTest, OurFileHasMinisignsUnencryptedLayout) {
    const signing::KeyPair pair = FixedKeyPair(1, 0x11);
    const auto record = Unbase64(LineOf(signing::SecretKeyFile(pair.secretKey), 1));
    ASSERT_EQ(record.size(), 158u);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 6), std::string("Ed\0\0B2", 6));
    // Salt and limits are zero without encryption, as minisign -G -W leaves them.
    EXPECT_TRUE(std::all_of(record.begin() + 6, record.begin() + 54, [](unsigned char b) { return b == 0; }));
}

TEST(SecretKeyTest, GeneratedPairsDifferAndSignatureHalvesAgree) {
    const signing::KeyPair a = signing::GenerateKeyPair();
    const signing::KeyPair b = signing::GenerateKeyPair();
    EXPECT_NE(a.secretKey.key, b.secretKey.key);
    EXPECT_NE(a.publicKey.id, b.publicKey.id);
    EXPECT_EQ(a.secretKey.Public().key, a.publicKey.key);
    ExpectSameKey(signing::ParseSecretKeyFile(signing::SecretKeyFile(a.secretKey), std::nullopt), a.secretKey);
}

TEST(SecretKeyTest, EncryptedKeyOpensWithItsPassword) {
    const signing::KeyPair pair = FixedKeyPair(2, 0x22);
    const std::string file = signing_testing::EncryptedSecretKeyFile(pair.secretKey, "correct horse", kTestOpsLimit,
                                                                     kTestMemLimit);
    ExpectSameKey(signing::ParseSecretKeyFile(file, std::string("correct horse")), pair.secretKey);
}

TEST(SecretKeyTest, EncryptedKeyWithoutPasswordAsksForOne) {
    const signing::KeyPair pair = FixedKeyPair(2, 0x22);
    const std::string file = signing_testing::EncryptedSecretKeyFile(pair.secretKey, "pw", kTestOpsLimit, kTestMemLimit);
    EXPECT_THROW(signing::ParseSecretKeyFile(file, std::nullopt), signing::SecretKeyPasswordNeeded);
}

TEST(SecretKeyTest, EncryptedKeyRefusesAWrongPassword) {
    const signing::KeyPair pair = FixedKeyPair(2, 0x22);
    const std::string file = signing_testing::EncryptedSecretKeyFile(pair.secretKey, "pw", kTestOpsLimit, kTestMemLimit);
    try {
        signing::ParseSecretKeyFile(file, std::string("pW"));
        FAIL() << "accepted";
    } catch (const signing::SecretKeyPasswordNeeded&) {
        FAIL() << "asked for a password it had";
    } catch (const signing::SigningError& error) {
        EXPECT_NE(std::string(error.what()).find("wrong password"), std::string::npos) << error.what();
    }
}

// Broken files: each edit of a good unencrypted file, with a word of the expected fault.
struct BrokenKeyCase {
    const char* name;
    std::function<std::string(const std::string& file)> edit;
    const char* fault;
};

void PrintTo(const BrokenKeyCase& c, std::ostream* os) { *os << c.name; }

std::string EditRecord(const std::string& file, const std::function<void(std::vector<unsigned char>&)>& edit) {
    auto record = Unbase64(LineOf(file, 1));
    edit(record);
    return WithLine(file, 1, Base64(record));
}

class BrokenSecretKeyTest : public testing::TestWithParam<BrokenKeyCase> {};

TEST_P(BrokenSecretKeyTest, IsRefusedWithItsFault) {
    const std::string file = GetParam().edit(signing::SecretKeyFile(FixedKeyPair(3, 0x33).secretKey));
    try {
        signing::ParseSecretKeyFile(file, std::string("any"));
        FAIL() << "accepted";
    } catch (const signing::SigningError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().fault), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSecretKeyTest,
    testing::Values(
        BrokenKeyCase{"truncated_record", [](const std::string& f) { return WithLine(f, 1, LineOf(f, 1).substr(0, 200)); },
                      "bytes where 158 belong"},
        BrokenKeyCase{"garbled_base64", [](const std::string& f) { return WithLine(f, 1, "#" + LineOf(f, 1).substr(1)); },
                      "not base64"},
        BrokenKeyCase{"no_comment_line", [](const std::string& f) { return LineOf(f, 1) + "\n"; }, "2 lines expected"},
        BrokenKeyCase{"comment_without_prefix", [](const std::string& f) { return WithLine(f, 0, "secret key"); },
                      "untrusted comment"},
        BrokenKeyCase{"other_signature_algorithm",
                      [](const std::string& f) { return EditRecord(f, [](auto& r) { r[1] = 'D'; }); }, "algorithm"},
        BrokenKeyCase{"unknown_key_derivation",
                      [](const std::string& f) { return EditRecord(f, [](auto& r) { r[kDerivationAt] = 'X'; }); },
                      "unknown key derivation"},
        BrokenKeyCase{"unknown_checksum_algorithm",
                      [](const std::string& f) { return EditRecord(f, [](auto& r) { r[kChecksumAlgorithmAt] = 'S'; }); },
                      "unknown checksum"},
        BrokenKeyCase{"checksum_changed",
                      [](const std::string& f) { return EditRecord(f, [](auto& r) { r[kChecksumAt] ^= 1; }); },
                      "checksum does not match"},
        BrokenKeyCase{"secret_key_byte_changed",
                      [](const std::string& f) { return EditRecord(f, [](auto& r) { r[kSecretKeyAt] ^= 1; }); },
                      "checksum does not match"},
        // With a zero checksum, as minisign -G -W writes it, the halves still have to agree.
        BrokenKeyCase{"halves_disagree_under_zero_checksum",
                      [](const std::string& f) {
                          return EditRecord(f, [](auto& r) {
                              r[kSecretKeyAt + 40] ^= 1;
                              std::fill(r.begin() + kChecksumAt, r.end(), 0);
                          });
                      },
                      "damaged"},
        BrokenKeyCase{"encrypted_with_absurd_scrypt_memory",
                      [](const std::string& f) {
                          return EditRecord(f, [](auto& r) {
                              r[kDerivationAt] = 'S';
                              r[kDerivationAt + 1] = 'c';
                              r[kMemLimitAt + 5] = 1;  // 2^40 bytes
                          });
                      },
                      "scrypt limits"}),
    testing_support::CaseName());

TEST(SecretKeyTest, ZeroChecksumOfMinisignsUnencryptedKeysIsAccepted) {
    const signing::KeyPair pair = FixedKeyPair(4, 0x44);
    const std::string file = EditRecord(signing::SecretKeyFile(pair.secretKey), [](auto& r) {
        std::fill(r.begin() + kChecksumAt, r.end(), 0);
    });
    ExpectSameKey(signing::ParseSecretKeyFile(file, std::nullopt), pair.secretKey);
}

}  // namespace
