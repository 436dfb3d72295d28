// Tests of the release acceptance and the checks of a release's files, on a temporary
// installation directory with the release files written by the signing library.
#include "update/release_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "signing/message_signing.h"
#include "signing/public_key.h"
#include "signing/signature_file.h"
#include "tests/signing/signing_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "update/accepted_sequence.h"
#include "update/release_refused.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;

constexpr std::int64_t kNow = 1'800'000'000;
const std::string kListSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

const signing::KeyPair& Publisher() {
    static const signing::KeyPair pair = signing_testing::FixedKeyPair(1, 0x11);
    return pair;
}

class ReleaseCheckTest : public testing::Test {
protected:
    ReleaseCheckTest() {
        ModuleDir = dir_.Path().string() + "/";
        UpdaterConfig.ReleaseKey = signing::PublicKeyText(Publisher().publicKey);
    }
    ~ReleaseCheckTest() override {
        ModuleDir = savedModuleDir_;
        UpdaterConfig.ReleaseKey.clear();
    }

    // Writes a manifest of sequence `sequence`, expiring at `expires`, naming the file "1201.zip"
    // (the bytes "abc") and the revision list, signed by the publisher.
    void WriteRelease(std::uint64_t sequence, std::int64_t expires = kNow + 60) {
        signing::ReleaseManifest manifest;
        manifest.sequence = sequence;
        manifest.expires = expires;
        manifest.files = {{"1201.zip", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                          {"revisions_v2.txt", 9, kListSha}};
        const std::string text = signing::FormatReleaseManifest(manifest);
        dir_.Write(signing::kReleaseManifestName, text);
        dir_.Write(signing::kReleaseSignatureName,
                   signing::FormatSignatureFile(signing::SignMessage(Publisher().secretKey, text, "t", "u")));
    }

    // AcceptRelease's refusal ("" when it accepts).
    static std::string Refusal() {
        try {
            update::AcceptRelease(kNow);
            return "";
        } catch (const update::ReleaseRefused& refused) {
            return refused.what();
        }
    }

    testing_support::TempDir dir_;
    std::string savedModuleDir_ = ModuleDir;
};

TEST_F(ReleaseCheckTest, AcceptsAndRaisesTheAcceptedSequence) {
    WriteRelease(5);
    EXPECT_EQ(update::AcceptRelease(kNow).sequence, 5u);
    EXPECT_EQ(ReadFileBytes(dir_.Path() / update::kAcceptedSequenceName), "5");
    // The same release again, and a newer one.
    EXPECT_EQ(Refusal(), "");
    WriteRelease(6);
    EXPECT_EQ(Refusal(), "");
    EXPECT_EQ(ReadFileBytes(dir_.Path() / update::kAcceptedSequenceName), "6");
}

struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& dir)> setUp;  // after an honest release of sequence 5
    std::string refusal;                              // the start of what()
    std::string sequenceAfter;                        // the accepted sequence file after it
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ReleaseRefusalTest : public ReleaseCheckTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ReleaseRefusalTest, NamesTheCauseAndKeepsTheAcceptedSequence) {
    const RefusalCase& c = GetParam();
    WriteRelease(5);
    c.setUp(dir_.Path());
    const std::string refusal = Refusal();
    EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
    const fs::path sequence = dir_.Path() / update::kAcceptedSequenceName;
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(sequence)) ? ReadFileBytes(sequence) : "", c.sequenceAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseRefusalTest,
    testing::Values(
        RefusalCase{"older_sequence",
                    [](const fs::path& dir) { std::ofstream(dir / update::kAcceptedSequenceName) << "6"; },
                    "release.manifest: sequence 5 is older than the accepted 6", "6"},
        RefusalCase{"accepted_sequence_not_a_number",
                    [](const fs::path& dir) { std::ofstream(dir / update::kAcceptedSequenceName) << "5x"; },
                    "updater.sequence.txt: not a decimal number", "5x"},
        RefusalCase{"accepted_sequence_too_long",
                    [](const fs::path& dir) {
                        std::ofstream(dir / update::kAcceptedSequenceName) << std::string(40, '1');
                    },
                    "updater.sequence.txt: ", std::string(40, '1')},
        RefusalCase{"accepted_sequence_a_link",
                    [](const fs::path& dir) {
                        std::ofstream(dir / "elsewhere") << "1";
                        fs::create_symlink(dir / "elsewhere", dir / update::kAcceptedSequenceName);
                    },
                    "updater.sequence.txt: ", ""},
        RefusalCase{"manifest_missing", [](const fs::path& dir) { fs::remove(dir / "release.manifest"); },
                    "release.manifest: ", ""},
        RefusalCase{"manifest_a_link",
                    [](const fs::path& dir) {
                        fs::rename(dir / "release.manifest", dir / "real");
                        fs::create_symlink(dir / "real", dir / "release.manifest");
                    },
                    "release.manifest: ", ""},
        RefusalCase{"key_not_a_key", [](const fs::path&) { UpdaterConfig.ReleaseKey += " RWnotakey"; },
                    "ReleaseKey RWnotakey: ", ""},
        RefusalCase{"signed_by_a_key_not_listed",
                    [](const fs::path&) {
                        UpdaterConfig.ReleaseKey =
                            signing::PublicKeyText(signing_testing::FixedKeyPair(2, 0x22).publicKey);
                    },
                    "release.manifest", ""}),
    testing_support::CaseName());

TEST_F(ReleaseCheckTest, ExpiredManifestIsRefused) {
    WriteRelease(5, kNow - 1);
    EXPECT_TRUE(Refusal().starts_with("release.manifest: expired at ")) << Refusal();
    EXPECT_FALSE(fs::exists(dir_.Path() / update::kAcceptedSequenceName));
    WriteRelease(5, kNow);
    EXPECT_EQ(Refusal(), "");
}

TEST_F(ReleaseCheckTest, KeysAreSeparatedBySpacesAndBlankMeansUnsigned) {
    for (const char* blank : {"", " ", "  \t "}) {
        UpdaterConfig.ReleaseKey = blank;
        EXPECT_FALSE(update::ReleasesSigned()) << '"' << blank << '"';
    }
    const std::string other = signing::PublicKeyText(signing_testing::FixedKeyPair(2, 0x22).publicKey);
    UpdaterConfig.ReleaseKey = "  " + other + "   " + signing::PublicKeyText(Publisher().publicKey) + " ";
    EXPECT_TRUE(update::ReleasesSigned());
    WriteRelease(5);
    EXPECT_EQ(Refusal(), "");
}

TEST_F(ReleaseCheckTest, FileChecksDeleteWhatDiffers) {
    WriteRelease(5);
    const signing::ReleaseManifest manifest = update::AcceptRelease(kNow);
    struct Case {
        const char* bytes;
        const char* refusal;  // "" when it matches
    };
    for (const Case& c : {Case{"abc", ""}, Case{"abd", "1201.zip: SHA-256 "}, Case{"abcd", "1201.zip: 4 bytes instead of 3"},
                          Case{"", "1201.zip: 0 bytes instead of 3"}}) {
        dir_.Write("1201.zip", c.bytes);
        std::string refusal;
        try {
            update::CheckReleaseFile(manifest, "1201.zip");
        } catch (const update::ReleaseRefused& refused) {
            refusal = refused.what();
        }
        EXPECT_TRUE(refusal.starts_with(c.refusal)) << c.bytes << ": " << refusal;
        EXPECT_EQ(refusal.empty(), std::string(c.refusal).empty()) << c.bytes;
        EXPECT_EQ(fs::exists(dir_.Path() / "1201.zip"), refusal.empty()) << c.bytes;
    }
    EXPECT_THROW(update::CheckReleaseFile(manifest, "b.zip"), update::ReleaseRefused);
    EXPECT_THROW(update::ReleaseRecord(manifest, "b.zip"), update::ReleaseRefused);
    EXPECT_EQ(update::ReleaseRecord(manifest, "1201.zip").size, 3u);
}

TEST_F(ReleaseCheckTest, ListsMayNameOnlyFilesOfTheManifest) {
    WriteRelease(5);
    const signing::ReleaseManifest manifest = update::AcceptRelease(kNow);
    EXPECT_NO_THROW(update::CheckListCovered(manifest, {}, "revisions_v2.txt"));
    EXPECT_NO_THROW(update::CheckListCovered(manifest, {{true, 1201, 0}}, "revisions_v2.txt"));
    try {
        update::CheckListCovered(manifest, {{true, 1201, 0}, {false, 1202, 1}}, "revisions_v2.txt");
        ADD_FAILURE() << "a list naming 1202.z01 was accepted";
    } catch (const update::ReleaseRefused& refused) {
        EXPECT_STREQ(refused.what(), "revisions_v2.txt names 1202.z01, which release.manifest does not hold");
    }
}

}  // namespace
