// minisign public keys: the one-line form and the .pub file, good and broken.
#include "signing/public_key.h"

#include <gtest/gtest.h>

#include <optional>

#include "signing/signing_error.h"
#include "tests/signing/signing_fixtures.h"
#include "tests/support/case_name.h"

namespace {

using signing_testing::Base64;
using signing_testing::Unbase64;

// A key minisign 0.11 made (minisign -G -W), with the id it printed for it.
const std::string kMinisignKey = "RWRChHzjKZBOGNC1fSSBfnkewph/KvyigjP+5gHOCLvQe8scDCUjkrQe";
const std::string kMinisignKeyId = "184E9029E37C8442";

std::string Reencoded(std::vector<unsigned char> bytes, std::size_t at, unsigned char value) {
    bytes[at] = value;
    return Base64(bytes);
}

std::string Resized(std::vector<unsigned char> bytes, std::size_t size) {
    bytes.resize(size, 0x41);
    return Base64(bytes);
}

TEST(PublicKeyTest, ReadsMinisignsKeyWithTheIdMinisignShows) {
    const signing::PublicKey key = signing::ParsePublicKey(kMinisignKey);
    EXPECT_EQ(signing::KeyIdText(key.id), kMinisignKeyId);
    EXPECT_EQ(signing::PublicKeyText(key), kMinisignKey);
}

TEST(PublicKeyTest, WritesThePubFileMinisignWrites) {
    // minisign -G -W wrote exactly these two lines for the key.
    const std::string file = "untrusted comment: minisign public key " + kMinisignKeyId + "\n" + kMinisignKey + "\n";
    EXPECT_EQ(signing::PublicKeyFile(signing::ParsePublicKey(kMinisignKey)), file);
    EXPECT_EQ(signing::PublicKeyText(signing::ParsePublicKeyFile(file)), kMinisignKey);
}

struct KeyTextCase {
    const char* name;
    std::string text;
    std::optional<std::string> fault;  // nullopt: accepted
};

void PrintTo(const KeyTextCase& c, std::ostream* os) { *os << c.name; }

class PublicKeyTextTest : public testing::TestWithParam<KeyTextCase> {};

TEST_P(PublicKeyTextTest, AcceptsOnlyAWellFormedKey) {
    const KeyTextCase& c = GetParam();
    if (!c.fault) {
        EXPECT_EQ(signing::PublicKeyText(signing::ParsePublicKey(c.text)), kMinisignKey);
        return;
    }
    try {
        signing::ParsePublicKey(c.text);
        FAIL() << "accepted";
    } catch (const signing::SigningError& error) {
        EXPECT_NE(std::string(error.what()).find(*c.fault), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublicKeyTextTest,
    testing::Values(KeyTextCase{"minisigns_key", kMinisignKey, std::nullopt},
                    KeyTextCase{"empty", "", "bytes where 42 belong"},
                    KeyTextCase{"truncated", kMinisignKey.substr(0, 52), "bytes where 42 belong"},
                    KeyTextCase{"cut_inside_a_quad", kMinisignKey.substr(0, 50), "not base64"},
                    KeyTextCase{"garbled_character", "RWRChHzjKZBOGNC1fSSB!nkewph/KvyigjP+5gHOCLvQe8scDCUjkrQe", "not base64"},
                    KeyTextCase{"trailing_blank", kMinisignKey + " ", "not base64"},
                    KeyTextCase{"trailing_line_end", kMinisignKey + "\n", "not base64"},
                    KeyTextCase{"one_byte_more", Resized(Unbase64(kMinisignKey), 43), "43 bytes where 42"},
                    KeyTextCase{"prehashed_algorithm_name", Reencoded(Unbase64(kMinisignKey), 1, 'D'), "algorithm"},
                    KeyTextCase{"other_algorithm", Reencoded(Unbase64(kMinisignKey), 0, 'X'), "algorithm"}),
    testing_support::CaseName());

struct KeyFileCase {
    const char* name;
    std::string bytes;
    bool accepted;
};

void PrintTo(const KeyFileCase& c, std::ostream* os) { *os << c.name; }

class PublicKeyFileTest : public testing::TestWithParam<KeyFileCase> {};

TEST_P(PublicKeyFileTest, AcceptsTwoLinesWithTheCommentFirst) {
    const KeyFileCase& c = GetParam();
    if (c.accepted) {
        EXPECT_EQ(signing::PublicKeyText(signing::ParsePublicKeyFile(c.bytes)), kMinisignKey);
    } else {
        EXPECT_THROW(signing::ParsePublicKeyFile(c.bytes), signing::SigningError);
    }
}

const std::string kComment = "untrusted comment: minisign public key 184E9029E37C8442";

INSTANTIATE_TEST_SUITE_P(
    Cases, PublicKeyFileTest,
    testing::Values(KeyFileCase{"as_minisign_writes_it", kComment + "\n" + kMinisignKey + "\n", true},
                    KeyFileCase{"without_final_line_end", kComment + "\n" + kMinisignKey, true},
                    KeyFileCase{"crlf_line_ends", kComment + "\r\n" + kMinisignKey + "\r\n", true},
                    KeyFileCase{"key_alone", kMinisignKey + "\n", false},
                    KeyFileCase{"comment_without_prefix", "minisign public key\n" + kMinisignKey + "\n", false},
                    KeyFileCase{"third_line", kComment + "\n" + kMinisignKey + "\nmore\n", false},
                    KeyFileCase{"blank_line_between", kComment + "\n\n" + kMinisignKey + "\n", false},
                    KeyFileCase{"empty", "", false}),
    testing_support::CaseName());

}  // namespace
