// patchtool keygen, sign, verify and publish --sign as an operator runs them: against the real
// minisign both ways, with minisign's own keys (an encrypted one too), and verify reporting each
// tampering of a signed server directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "signing/message_signing.h"
#include "signing/release_manifest.h"
#include "signing/secret_key.h"
#include "signing/signature_file.h"
#include "signing/utc_time.h"
#include "tests/e2e/game_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/patchtool_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::RunShell;
using testing_support::TempDir;
using tool_testing::Quoted;
using tool_testing::RunPatchtool;
using tool_testing::ToolRun;

constexpr const char* kPasswordVariable = "PATCHTOOL_KEY_PASSWORD";

std::string Bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return bytes;
}

// Sets the key password for the patchtool runs of one test.
class PasswordInEnvironment {
public:
    explicit PasswordInEnvironment(const char* password) { ::setenv(kPasswordVariable, password, 1); }
    ~PasswordInEnvironment() { ::unsetenv(kPasswordVariable); }
};

class PatchtoolSigningTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunShell("command -v minisign >/dev/null"), 0) << "minisign is not installed (scripts/setup.sh)";
        ::unsetenv(kPasswordVariable);
        // A server with a split revision, a whole one and a prepared one.
        server_.Write("revisions_v2.txt", "1201.z01_02\n1201.zip\n1202.zip\n");
        server_.Write("prepare_revision_v2.txt", "1203.zip\n");
        server_.Write("1201.z01", Bytes(70000, 1));
        server_.Write("1201.z02", Bytes(70000, 2));
        server_.Write("1201.zip", Bytes(3000, 3));
        server_.Write("1202.zip", Bytes(12345, 4));
        server_.Write("1203.zip", Bytes(100, 5));
    }
    std::string Key(const char* name) const { return Quoted((keys_ / name).string()); }
    std::string Server() const { return Quoted(server_.Path().string()); }
    ToolRun Run(const std::string& arguments) const { return RunPatchtool(work_, arguments); }
    ToolRun Keygen(const char* pub = "k.pub", const char* sec = "k.key") const {
        return Run("keygen --public-key " + Key(pub) + " --secret-key " + Key(sec));
    }
    ToolRun Sign(const char* sec = "k.key", const std::string& options = "") const {
        return Run("sign --server " + Server() + " --secret-key " + Key(sec) + " " + options);
    }
    ToolRun Verify(const std::string& key) const { return Run("verify --server " + Server() + " --public-key " + key); }
    std::string Manifest() const { return ReadFileBytes(server_ / signing::kReleaseManifestName); }
    std::string Signature() const { return ReadFileBytes(server_ / signing::kReleaseSignatureName); }
    // minisign's exit status; its output in work_/minisign.txt.
    int Minisign(const std::string& arguments) const {
        return RunShell("minisign " + arguments + " >" + Quoted((work_ / "minisign.txt").string()) + " 2>&1");
    }
    int MinisignVerifies(const char* pub) const {
        return Minisign("-V -p " + Key(pub) + " -m " + Quoted((server_ / signing::kReleaseManifestName).string()));
    }
    std::string MinisignOutput() const { return ReadFileBytes(work_ / "minisign.txt"); }

    TempDir server_;
    TempDir keys_;
    TempDir work_;
};

// ---- keygen ----

TEST_F(PatchtoolSigningTest, KeygenWritesAPairWithTheSecretKeyForItsOwnerOnly) {
    const ToolRun run = Keygen();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    struct stat info {};
    ASSERT_EQ(::stat((keys_ / "k.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const signing::PublicKey publicKey = signing::ParsePublicKeyFile(ReadFileBytes(keys_ / "k.pub"));
    const signing::SecretKey secretKey = signing::ParseSecretKeyFile(ReadFileBytes(keys_ / "k.key"), std::nullopt);
    EXPECT_EQ(secretKey.Public().key, publicKey.key);
    // The one-line key is printed for the configuration.
    EXPECT_NE(run.output.find(signing::PublicKeyText(publicKey)), std::string::npos) << run.output;
}

TEST_F(PatchtoolSigningTest, KeygenRefusesToOverwriteEitherFile) {
    for (const char* existing : {"k.pub", "k.key"}) {
        SCOPED_TRACE(existing);
        fs::remove_all(keys_.Path());
        fs::create_directories(keys_.Path());
        keys_.Write(existing, "precious");
        const ToolRun run = Keygen();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find("File exists"), std::string::npos) << run.errors;
        EXPECT_EQ(ReadFileBytes(keys_ / existing), "precious");
        EXPECT_EQ(std::distance(fs::directory_iterator(keys_.Path()), fs::directory_iterator()), 1);
    }
}

// ---- sign, and minisign as the referee ----

TEST_F(PatchtoolSigningTest, OurKeygenAndSignAreCheckedByMinisign) {
    ASSERT_EQ(Keygen().exitCode, 0);
    const ToolRun run = Sign();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(MinisignVerifies("k.pub"), 0) << MinisignOutput();
    EXPECT_NE(MinisignOutput().find("Signature and comment signature verified"), std::string::npos);
    EXPECT_EQ(Verify(Key("k.pub")).exitCode, 0);
}

TEST_F(PatchtoolSigningTest, ManifestCoversBothListsAndEveryNamedFile) {
    ASSERT_EQ(Keygen().exitCode, 0);
    ASSERT_EQ(Sign().exitCode, 0);
    const signing::ReleaseManifest manifest = signing::ParseReleaseManifest(Manifest());
    EXPECT_EQ(manifest.sequence, 1u);
    for (const char* name : {"revisions_v2.txt", "prepare_revision_v2.txt", "1201.z01", "1201.z02", "1201.zip",
                             "1202.zip", "1203.zip"}) {
        const signing::ManifestFile* file = manifest.Find(name);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->size, fs::file_size(server_ / name)) << name;
        // The referee for the hash: coreutils' sha256sum.
        ASSERT_EQ(RunShell("sha256sum " + Quoted((server_ / name).string()) + " >" +
                           Quoted((work_ / "sum").string())), 0);
        EXPECT_EQ(ReadFileBytes(work_ / "sum").substr(0, 64), file->sha256) << name;
    }
    EXPECT_EQ(manifest.files.size(), 7u);
}

TEST_F(PatchtoolSigningTest, SequenceGrowsAndExpiryFollowsTheOption) {
    ASSERT_EQ(Keygen().exitCode, 0);
    const std::int64_t before = signing::UtcNow();
    ASSERT_EQ(Sign().exitCode, 0);
    auto manifest = signing::ParseReleaseManifest(Manifest());
    EXPECT_GE(manifest.expires, before + 30 * 86400);
    EXPECT_LE(manifest.expires, signing::UtcNow() + 30 * 86400);
    ASSERT_EQ(Sign("k.key", "--expires 2").exitCode, 0);
    manifest = signing::ParseReleaseManifest(Manifest());
    EXPECT_EQ(manifest.sequence, 2u);
    EXPECT_LE(manifest.expires, signing::UtcNow() + 2 * 86400);
    EXPECT_GE(manifest.expires, before + 2 * 86400);
}

TEST_F(PatchtoolSigningTest, SignRefusesAListedFileThatIsMissing) {
    ASSERT_EQ(Keygen().exitCode, 0);
    fs::remove(server_ / "1201.z02");
    const ToolRun run = Sign();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("1201.z02"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(server_ / signing::kReleaseManifestName));
    EXPECT_FALSE(fs::exists(server_ / signing::kReleaseSignatureName));
}

TEST_F(PatchtoolSigningTest, SignRefusesAnUnreadableCurrentManifest) {
    ASSERT_EQ(Keygen().exitCode, 0);
    server_.Write(signing::kReleaseManifestName, "release-manifest 1\nsequence x\n");
    const ToolRun run = Sign();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("next sequence"), std::string::npos) << run.errors;
}

TEST_F(PatchtoolSigningTest, MinisignKeysAndSignaturesAreTakenByOurTools) {
    ASSERT_EQ(Minisign("-G -W -p " + Key("m.pub") + " -s " + Key("m.key")), 0) << MinisignOutput();
    ASSERT_EQ(Sign("m.key").exitCode, 0);
    EXPECT_EQ(Verify(Key("m.pub")).exitCode, 0);
    EXPECT_EQ(MinisignVerifies("m.pub"), 0) << MinisignOutput();
    // An operator signing the manifest with minisign itself, in both formats.
    const std::string manifest = Quoted((server_ / signing::kReleaseManifestName).string());
    const std::string signature = Quoted((server_ / signing::kReleaseSignatureName).string());
    for (const char* format : {"", "-l"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(Minisign(std::string("-S ") + format + " -s " + Key("m.key") + " -m " + manifest + " -x " + signature),
                  0) << MinisignOutput();
        const ToolRun run = Verify(Quoted(signing::PublicKeyText(
            signing::ParsePublicKeyFile(ReadFileBytes(keys_ / "m.pub")))));  // the one-line form
        EXPECT_EQ(run.exitCode, 0) << run.errors;
    }
}

TEST_F(PatchtoolSigningTest, EncryptedMinisignKeyOpensWithThePasswordVariable) {
    ASSERT_EQ(RunShell("printf 'pass word\\npass word\\n' | minisign -G -p " + Key("e.pub") + " -s " + Key("e.key") +
                       " >/dev/null 2>&1"), 0);
    ToolRun run = Sign("e.key");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(kPasswordVariable), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(server_ / signing::kReleaseManifestName));
    {
        PasswordInEnvironment wrong("pass Word");
        run = Sign("e.key");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find("wrong password"), std::string::npos) << run.errors;
    }
    PasswordInEnvironment right("pass word");
    run = Sign("e.key");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(MinisignVerifies("e.pub"), 0) << MinisignOutput();
    EXPECT_EQ(Verify(Key("e.pub")).exitCode, 0);
}

// ---- verify against tampering ----

struct TamperCase {
    const char* name;
    std::function<void(const TempDir& server, const signing::SecretKey& key)> tamper;
    const char* reported;  // a part of the line verify prints for it
};

void PrintTo(const TamperCase& c, std::ostream* os) { *os << c.name; }

class PatchtoolVerifyTamperTest : public PatchtoolSigningTest, public testing::WithParamInterface<TamperCase> {};

TEST_P(PatchtoolVerifyTamperTest, ReportsTheTampering) {
    ASSERT_EQ(Keygen().exitCode, 0);
    ASSERT_EQ(Sign().exitCode, 0);
    ASSERT_EQ(Verify(Key("k.pub")).exitCode, 0);
    const signing::SecretKey key = signing::ParseSecretKeyFile(ReadFileBytes(keys_ / "k.key"), std::nullopt);
    GetParam().tamper(server_, key);
    const ToolRun run = Verify(Key("k.pub"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(GetParam().reported), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("installations would refuse"), std::string::npos) << run.errors;
}

std::string ReadIn(const TempDir& server, const char* name) { return ReadFileBytes(server / name); }

// The manifest replaced by `edit` of it, signed anew by key: a validly signed but altered release.
void Resign(const TempDir& server, const signing::SecretKey& key,
            const std::function<void(signing::ReleaseManifest&)>& edit) {
    signing::ReleaseManifest manifest = signing::ParseReleaseManifest(ReadIn(server, signing::kReleaseManifestName));
    edit(manifest);
    const std::string text = signing::FormatReleaseManifest(manifest);
    server.Write(signing::kReleaseManifestName, text);
    server.Write(signing::kReleaseSignatureName,
                 signing::FormatSignatureFile(signing::SignMessage(key, text, "t", "u")));
}

void EditSignature(const TempDir& server, std::size_t line, const std::function<void(std::string&)>& edit) {
    std::string file = ReadIn(server, signing::kReleaseSignatureName);
    std::size_t start = 0;
    for (std::size_t i = 0; i < line; ++i) start = file.find('\n', start) + 1;
    std::string text = file.substr(start, file.find('\n', start) - start);
    const std::size_t length = text.size();
    edit(text);
    server.Write(signing::kReleaseSignatureName, file.replace(start, length, text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchtoolVerifyTamperTest,
    testing::Values(
        TamperCase{"replaced_file_same_size",
                   [](const TempDir& s, const signing::SecretKey&) { s.Write("1202.zip", Bytes(12345, 99)); },
                   "1202.zip: its SHA-256 is not the manifest's"},
        TamperCase{"longer_file",
                   [](const TempDir& s, const signing::SecretKey&) { s.Write("1201.z01", Bytes(70001, 1)); },
                   "1201.z01: 70001 bytes where the manifest has 70000"},
        TamperCase{"missing_file", [](const TempDir& s, const signing::SecretKey&) { fs::remove(s / "1201.zip"); },
                   "1201.zip: cannot be read"},
        TamperCase{"list_names_an_uncovered_file",
                   [](const TempDir& s, const signing::SecretKey&) {
                       s.Write("prepare_revision_v2.txt", "1203.zip\n1204.zip\n");
                       s.Write("1204.zip", "evil");
                   },
                   "1204.zip: named by a list but not in the manifest"},
        TamperCase{"list_line_rejected",
                   [](const TempDir& s, const signing::SecretKey&) { s.Write("revisions_v2.txt", "garbage\n"); },
                   "is not a list line the updater accepts"},
        TamperCase{"expired",
                   [](const TempDir& s, const signing::SecretKey& key) {
                       Resign(s, key, [](signing::ReleaseManifest& m) { m.expires = signing::UtcNow() - 60; });
                   },
                   "release.manifest: expired at"},
        TamperCase{"manifest_changed",
                   [](const TempDir& s, const signing::SecretKey&) {
                       std::string manifest = ReadIn(s, signing::kReleaseManifestName);
                       manifest.replace(manifest.find("sequence 1"), 10, "sequence 9");
                       s.Write(signing::kReleaseManifestName, manifest);
                   },
                   "the signature does not match"},
        TamperCase{"other_key",
                   [](const TempDir& s, const signing::SecretKey&) {
                       Resign(s, signing::GenerateKeyPair().secretKey, [](signing::ReleaseManifest&) {});
                   },
                   "not by the expected key"},
        TamperCase{"garbled_signature",
                   [](const TempDir& s, const signing::SecretKey&) {
                       EditSignature(s, 1, [](std::string& line) { line[20] = line[20] == 'A' ? 'B' : 'A'; });
                   },
                   "release.manifest.minisig: "},
        TamperCase{"truncated_signature",
                   [](const TempDir& s, const signing::SecretKey&) {
                       const std::string file = ReadIn(s, signing::kReleaseSignatureName);
                       s.Write(signing::kReleaseSignatureName, file.substr(0, file.size() / 2));
                   },
                   "release.manifest.minisig: signature file: "},
        TamperCase{"trusted_comment_changed",
                   [](const TempDir& s, const signing::SecretKey&) {
                       EditSignature(s, 2, [](std::string& line) { line += " sequence:99"; });
                   },
                   "the trusted comment was changed"},
        TamperCase{"signature_missing",
                   [](const TempDir& s, const signing::SecretKey&) { fs::remove(s / signing::kReleaseSignatureName); },
                   "release.manifest.minisig: No such file"},
        TamperCase{"oversized_manifest",
                   [](const TempDir& s, const signing::SecretKey&) {
                       s.Write(signing::kReleaseManifestName, std::string(signing::kMaxReleaseManifestBytes + 1, 'x'));
                   },
                   "release.manifest: larger than"}),
    testing_support::CaseName());

TEST_F(PatchtoolSigningTest, VerifyReportsEveryProblemNotOnlyTheFirst) {
    ASSERT_EQ(Keygen().exitCode, 0);
    ASSERT_EQ(Sign().exitCode, 0);
    server_.Write("1202.zip", Bytes(12345, 7));
    server_.Write("1203.zip", Bytes(101, 5));
    const ToolRun run = Verify(Key("k.pub"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("1202.zip: its SHA-256"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("1203.zip: 101 bytes"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("2 problems; installations would refuse"), std::string::npos) << run.errors;
}

// ---- verify of a server address ----

TEST_F(PatchtoolSigningTest, VerifyFetchesAServerAddressAndChecksItTheSameWay) {
    ASSERT_TRUE(testing_support::NginxServer::Available());
    ASSERT_EQ(Keygen().exitCode, 0);
    ASSERT_EQ(Sign().exitCode, 0);
    const testing_support::NginxServer nginx(server_.Path());
    const auto verify = [&](const char* pub) {
        return Run("verify --server " + Quoted(nginx.BaseUrl()) + " --public-key " + Key(pub));
    };
    ToolRun run = verify("k.pub");
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    server_.Write("1202.zip", Bytes(12345, 98));  // same size, other bytes
    run = verify("k.pub");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("1202.zip: its SHA-256 is not the manifest's"), std::string::npos) << run.errors;

    // A longer file is refused from its announced size, before its body is read.
    server_.Write("1202.zip", Bytes(12346, 4));
    run = verify("k.pub");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("1202.zip: the object has 12346 bytes, more than the limit of 12345"), std::string::npos)
        << run.errors;

    server_.Write("1202.zip", Bytes(12345, 4));
    fs::remove(server_ / "1203.zip");
    run = verify("k.pub");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("1203.zip"), std::string::npos) << run.errors;

    ASSERT_EQ(Keygen("other.pub", "other.key").exitCode, 0);
    run = verify("other.pub");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("not by the expected key"), std::string::npos) << run.errors;
}

// ---- publish --sign ----

e2e::GameTree Game(const std::string& version) {
    e2e::GameTree tree;
    tree.files = {{"readme.txt", version}, {"bin/game.dll", Bytes(20000, 11) + version}};
    return tree;
}

TEST_F(PatchtoolSigningTest, PublishSignsAfterWritingTheLists) {
    ASSERT_EQ(Keygen().exitCode, 0);
    const TempDir trees;
    const TempDir server;
    e2e::WriteTree(trees / "old", Game("1"));
    e2e::WriteTree(trees / "new", Game("2"));
    e2e::WriteTree(trees / "newer", Game("3"));
    const auto publish = [&](const char* from, const char* to, int revision, const std::string& options) {
        return Run("publish --old " + Quoted((trees / from).string()) + " --new " + Quoted((trees / to).string()) +
                   " --revision " + std::to_string(revision) + " --server " + Quoted(server.Path().string()) + " " +
                   options);
    };
    ToolRun run = publish("old", "new", 1201, "--sign " + Key("k.key") + " --expires 7");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("release signed"), std::string::npos) << run.output;
    const auto verify = [&] {
        return Run("verify --server " + Quoted(server.Path().string()) + " --public-key " + Key("k.pub"));
    };
    EXPECT_EQ(verify().exitCode, 0);
    auto manifest = signing::ParseReleaseManifest(ReadFileBytes(server / signing::kReleaseManifestName));
    EXPECT_NE(manifest.Find("1201.zip"), nullptr);
    EXPECT_LE(manifest.expires, signing::UtcNow() + 7 * 86400);

    // An unsigned publish leaves the old signature, which no longer covers the new list, and says so.
    run = publish("new", "newer", 1202, "");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("is signed, and its signature no longer covers the lists"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("patchtool sign --server " + server.Path().string()), std::string::npos) << run.errors;
    run = verify();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("1202.zip: named by a list but not in the manifest"), std::string::npos) << run.errors;
    ASSERT_EQ(Run("sign --server " + Quoted(server.Path().string()) + " --secret-key " + Key("k.key")).exitCode, 0);
    EXPECT_EQ(verify().exitCode, 0);
    manifest = signing::ParseReleaseManifest(ReadFileBytes(server / signing::kReleaseManifestName));
    EXPECT_EQ(manifest.sequence, 2u);
}

TEST_F(PatchtoolSigningTest, PublishWithAKeyItCannotOpenWritesNothing) {
    ASSERT_EQ(RunShell("printf 'pw\\npw\\n' | minisign -G -p " + Key("e.pub") + " -s " + Key("e.key") +
                       " >/dev/null 2>&1"), 0);
    const TempDir trees;
    const TempDir server;
    e2e::WriteTree(trees / "old", Game("1"));
    e2e::WriteTree(trees / "new", Game("2"));
    const ToolRun run = Run("publish --old " + Quoted((trees / "old").string()) + " --new " +
                            Quoted((trees / "new").string()) + " --revision 1201 --server " +
                            Quoted(server.Path().string()) + " --sign " + Key("e.key"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(kPasswordVariable), std::string::npos) << run.errors;
    EXPECT_TRUE(fs::is_empty(server.Path()));
}

// ---- usage ----

struct SigningUsageCase {
    const char* name;
    std::string arguments;
    const char* text;
};

void PrintTo(const SigningUsageCase& c, std::ostream* os) { *os << c.name; }

class PatchtoolSigningUsageTest : public testing::TestWithParam<SigningUsageCase> {};

TEST_P(PatchtoolSigningUsageTest, IsAUsageError) {
    const TempDir work;
    const ToolRun run = RunPatchtool(work, GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find(GetParam().text), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchtoolSigningUsageTest,
    testing::Values(
        SigningUsageCase{"keygen_without_secret_key", "keygen --public-key p", "keygen needs"},
        SigningUsageCase{"sign_without_server", "sign --secret-key s", "sign needs"},
        SigningUsageCase{"sign_expires_zero", "sign --server d --secret-key s --expires 0", "--expires takes"},
        SigningUsageCase{"sign_expires_not_a_number", "sign --server d --secret-key s --expires 1w", "--expires takes"},
        SigningUsageCase{"verify_without_key", "verify --server d", "verify needs"},
        SigningUsageCase{"verify_takes_no_secret_key", "verify --server d --public-key p --secret-key s",
                         "unknown option '--secret-key'"},
        SigningUsageCase{"publish_expires_without_sign",
                         "publish --old a --new b --revision 1 --server d --expires 3", "--expires goes with --sign"}),
    testing_support::CaseName());

}  // namespace
