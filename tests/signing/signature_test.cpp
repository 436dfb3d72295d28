// minisign signature files and their check: ED and legacy Ed signatures, and every way a file
// or a message can be broken or changed.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "signing/message_signing.h"
#include "signing/signature_check.h"
#include "signing/signature_file.h"
#include "signing/signing_error.h"
#include "tests/signing/signing_fixtures.h"
#include "tests/support/case_name.h"

namespace {

using signing_testing::Base64;
using signing_testing::FixedKeyPair;
using signing_testing::LineOf;
using signing_testing::Unbase64;
using signing_testing::WithLine;

const std::string kMessage = "release-manifest 1\nsequence 7\n";

std::string Signed(const std::string& message = kMessage) {
    const signing::KeyPair pair = FixedKeyPair(5, 0x55);
    return signing::FormatSignatureFile(signing::SignMessage(pair.secretKey, message, "timestamp:1\tfile:m", "u"));
}

std::string EditSignatureLine(const std::string& file, const std::function<void(std::vector<unsigned char>&)>& edit) {
    auto bytes = Unbase64(LineOf(file, 1));
    edit(bytes);
    return WithLine(file, 1, Base64(bytes));
}

TEST(SignatureFileTest, OurSignatureHasMinisignsFourLines) {
    const std::string file = Signed();
    EXPECT_EQ(LineOf(file, 0), "untrusted comment: u");
    EXPECT_EQ(Unbase64(LineOf(file, 1)).size(), 74u);
    EXPECT_EQ(LineOf(file, 1).substr(0, 3), "RUR");  // base64 of "ED", the prehashed algorithm
    EXPECT_EQ(LineOf(file, 2), "trusted comment: timestamp:1\tfile:m");
    EXPECT_EQ(Unbase64(LineOf(file, 3)).size(), 64u);
    EXPECT_EQ(file.back(), '\n');
}

TEST(SignatureFileTest, ReadsBackWhatItWrote) {
    const signing::SignatureFile file = signing::ParseSignatureFile(Signed());
    EXPECT_EQ(signing::FormatSignatureFile(file), Signed());
    EXPECT_EQ(file.algorithm, signing::SignatureAlgorithm::Prehashed);
    EXPECT_EQ(file.trustedComment, "timestamp:1\tfile:m");
}

TEST(SignatureFileTest, CommentsWithLineEndsAreNotWritten) {
    const signing::KeyPair pair = FixedKeyPair(5, 0x55);
    EXPECT_THROW(signing::SignMessage(pair.secretKey, kMessage, "a\nb", "u"), signing::SigningError);
    EXPECT_THROW(signing::SignMessage(pair.secretKey, kMessage, "t", "a\rb"), signing::SigningError);
}

struct BrokenFileCase {
    const char* name;
    std::function<std::string(const std::string& file)> edit;
    const char* fault;
};

void PrintTo(const BrokenFileCase& c, std::ostream* os) { *os << c.name; }

class BrokenSignatureFileTest : public testing::TestWithParam<BrokenFileCase> {};

TEST_P(BrokenSignatureFileTest, IsRefusedWithItsFault) {
    try {
        signing::ParseSignatureFile(GetParam().edit(Signed()));
        FAIL() << "accepted";
    } catch (const signing::SigningError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().fault), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSignatureFileTest,
    testing::Values(
        BrokenFileCase{"empty", [](const std::string&) { return std::string(); }, "4 lines expected, 0"},
        BrokenFileCase{"truncated_after_signature", [](const std::string& f) { return f.substr(0, f.find("\ntrusted") + 1); },
                       "4 lines expected, 2"},
        BrokenFileCase{"truncated_inside_global_signature", [](const std::string& f) { return f.substr(0, f.size() - 10); },
                       "global signature is not base64"},
        BrokenFileCase{"fifth_line", [](const std::string& f) { return f + "extra\n"; }, "more"},
        BrokenFileCase{"garbled_signature", [](const std::string& f) { return WithLine(f, 1, "RUR*" + LineOf(f, 1).substr(4)); },
                       "signature is not base64"},
        BrokenFileCase{"signature_one_byte_short",
                       [](const std::string& f) { return EditSignatureLine(f, [](auto& b) { b.pop_back(); }); },
                       "73 bytes where 74"},
        BrokenFileCase{"unknown_algorithm",
                       [](const std::string& f) { return EditSignatureLine(f, [](auto& b) { b[1] = 'X'; }); },
                       "unknown signature algorithm"},
        BrokenFileCase{"untrusted_comment_prefix_missing", [](const std::string& f) { return WithLine(f, 0, "comment: u"); },
                       "untrusted comment"},
        BrokenFileCase{"trusted_comment_prefix_missing",
                       [](const std::string& f) { return WithLine(f, 2, "trusted_comment: x"); }, "trusted comment"},
        BrokenFileCase{"lines_swapped",
                       [](const std::string& f) { return WithLine(WithLine(f, 1, LineOf(f, 3)), 3, LineOf(f, 1)); },
                       "64 bytes where 74"},
        BrokenFileCase{"larger_than_the_cap",
                       [](const std::string& f) {
                           return WithLine(f, 2, "trusted comment: " + std::string(signing::kMaxSignatureFileBytes, 'x'));
                       },
                       "larger than"}),
    testing_support::CaseName());

// The check: a signature file and message, edited or not, against the signer's key.
struct CheckCase {
    const char* name;
    std::function<std::string(const std::string& file)> editFile;
    std::string message;
    std::optional<std::string> fault;  // nullopt: verifies
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class SignatureCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(SignatureCheckTest, VerifiesOnlyTheUnchangedSignature) {
    const CheckCase& c = GetParam();
    const signing::KeyPair signer = FixedKeyPair(5, 0x55);
    const signing::KeyPair other = FixedKeyPair(6, 0x66);
    const std::vector<signing::PublicKey> keys{other.publicKey, signer.publicKey};
    const signing::SignatureFile file = signing::ParseSignatureFile(c.editFile(Signed()));
    if (!c.fault) {
        EXPECT_EQ(signing::VerifySignature(keys, file, c.message).id, signer.publicKey.id);
        return;
    }
    try {
        signing::VerifySignature(keys, file, c.message);
        FAIL() << "verified";
    } catch (const signing::SigningError& error) {
        EXPECT_NE(std::string(error.what()).find(*c.fault), std::string::npos) << error.what();
    }
}

std::string Same(const std::string& file) { return file; }

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureCheckTest,
    testing::Values(
        CheckCase{"unchanged", Same, kMessage, std::nullopt},
        CheckCase{"untrusted_comment_changed", [](const std::string& f) { return WithLine(f, 0, "untrusted comment: x"); },
                  kMessage, std::nullopt},
        CheckCase{"message_one_byte_changed", Same, "release-manifest 1\nsequence 8\n", "signature does not match"},
        CheckCase{"message_longer", Same, kMessage + "\n", "signature does not match"},
        CheckCase{"message_empty", Same, "", "signature does not match"},
        CheckCase{"signature_byte_changed",
                  [](const std::string& f) { return EditSignatureLine(f, [](auto& b) { b[40] ^= 0x10; }); }, kMessage,
                  "signature does not match"},
        CheckCase{"prehashed_read_as_legacy",
                  [](const std::string& f) { return EditSignatureLine(f, [](auto& b) { b[1] = 'd'; }); }, kMessage,
                  "signature does not match"},
        CheckCase{"other_key_id",
                  [](const std::string& f) { return EditSignatureLine(f, [](auto& b) { b[2] = 0x77; }); }, kMessage,
                  "not by the expected key"},
        CheckCase{"trusted_comment_changed",
                  [](const std::string& f) { return WithLine(f, 2, "trusted comment: timestamp:2\tfile:m"); }, kMessage,
                  "trusted comment was changed"},
        CheckCase{"trusted_comment_emptied", [](const std::string& f) { return WithLine(f, 2, "trusted comment: "); },
                  kMessage, "trusted comment was changed"},
        CheckCase{"global_signature_changed",
                  [](const std::string& f) {
                      auto bytes = Unbase64(LineOf(f, 3));
                      bytes[0] ^= 1;
                      return WithLine(f, 3, Base64(bytes));
                  },
                  kMessage, "trusted comment was changed"}),
    testing_support::CaseName());

TEST(SignatureCheckTest, SignatureByAnotherKeyUnderTheExpectedIdFails) {
    // A forger who copies the publisher's key id still needs the publisher's secret key.
    const signing::KeyPair publisher = FixedKeyPair(5, 0x55);
    signing::KeyPair forger = FixedKeyPair(7, 0x55);
    const auto file = signing::SignMessage(forger.secretKey, kMessage, "t", "u");
    EXPECT_THROW(signing::VerifySignature({&publisher.publicKey, 1}, file, kMessage), signing::SigningError);
}

TEST(SignatureCheckTest, LegacySignatureVerifies) {
    const signing::KeyPair pair = FixedKeyPair(5, 0x55);
    const auto file = signing::ParseSignatureFile(
        signing::FormatSignatureFile(signing_testing::LegacySignature(pair.secretKey, kMessage, "legacy")));
    EXPECT_EQ(file.algorithm, signing::SignatureAlgorithm::Legacy);
    EXPECT_NO_THROW(signing::VerifySignature({&pair.publicKey, 1}, file, kMessage));
    EXPECT_THROW(signing::VerifySignature({&pair.publicKey, 1}, file, kMessage + "x"), signing::SigningError);
}

TEST(SignatureCheckTest, NoKeyVerifiesNothing) {
    const auto file = signing::ParseSignatureFile(Signed());
    EXPECT_THROW(signing::VerifySignature({}, file, kMessage), signing::SigningError);
}

}  // namespace
