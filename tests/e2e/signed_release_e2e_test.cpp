// Signed releases end to end: an installation with a ReleaseKey takes from a real HTTP server
// only what a release manifest signed with that key names, and refuses each attack on the server
// with a failure box before anything of it is applied.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/wait.h>

#include "settings/exit_codes.h"
#include "signing/file_digest.h"
#include "signing/message_signing.h"
#include "signing/public_key.h"
#include "signing/release_manifest.h"
#include "signing/secret_key.h"
#include "signing/signature_file.h"
#include "signing/utc_time.h"
#include "tests/e2e/update_session.h"
#include "tests/signing/signing_fixtures.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using e2e::EventsOf;
using e2e::GameTree;
using e2e::Published;
using e2e::ReadTree;
using e2e::Scenario;
using e2e::TreeDifferences;
using e2e::VarValues;
using testing_support::JsonEvent;
using testing_support::ReadFileBytes;

constexpr long long kFailureBox = 0x50030;
constexpr std::int64_t kDay = 24 * 60 * 60;

// The publisher's key pair, and one that is not trusted.
const signing::KeyPair& Publisher() {
    static const signing::KeyPair pair = signing_testing::FixedKeyPair(1, 0x11);
    return pair;
}
const signing::KeyPair& Stranger() {
    static const signing::KeyPair pair = signing_testing::FixedKeyPair(2, 0x22);
    return pair;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The manifest of every file in the patch directory but those named in `leaveOut`.
signing::ReleaseManifest ManifestOf(const fs::path& patch, std::uint64_t sequence, std::int64_t expires,
                                    const std::vector<std::string>& leaveOut = {}) {
    signing::ReleaseManifest manifest;
    manifest.sequence = sequence;
    manifest.expires = expires;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(patch)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.starts_with(signing::kReleaseManifestName)) continue;
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
        const signing::FileDigest digest = signing::DigestFile((patch / name).string());
        manifest.files.push_back({name, digest.size, digest.sha256});
    }
    return manifest;
}

// Writes the manifest and its signature by `key` into the patch directory.
void Sign(const fs::path& patch, const signing::ReleaseManifest& manifest, const signing::SecretKey& key,
          const std::string& trustedComment = "timestamp:1 file:release.manifest") {
    const std::string text = signing::FormatReleaseManifest(manifest);
    WriteFile(patch / signing::kReleaseManifestName, text);
    WriteFile(patch / signing::kReleaseSignatureName,
              signing::FormatSignatureFile(
                  signing::SignMessage(key, text, trustedComment, "signature from minisign secret key")));
}

void SignHonestly(const fs::path& patch, std::uint64_t sequence) {
    Sign(patch, ManifestOf(patch, sequence, signing::UtcNow() + 30 * kDay), Publisher().secretKey);
}

std::string Key(const char* key) { return e2e::UpdateSessionTest::Text(key); }

class SignedReleaseTest : public e2e::UpdateSessionTest {
protected:
    // Publishes the standard scenario signed (sequence 5), keeps a pristine copy, starts the server
    // and installs the game at 1200 with `releaseKey`.
    Published Prepare(const std::string& releaseKey) {
        published_ = e2e::PublishScenario(site_.Path(), scenario_);
        SignHonestly(Patch(), 5);
        fs::copy(Patch(), site_ / "pristine", fs::copy_options::recursive);
        StartServer();
        Install(scenario_.game);
        SetReleaseKey(releaseKey);
        return published_;
    }

    fs::path Patch() const { return site_ / "patch"; }

    void SetReleaseKey(const std::string& releaseKey) {
        const fs::path config = install_ / "updater.config.xml";
        std::string text = ReadFileBytes(config);
        text.insert(text.rfind("</Updater>"), "<String Key=\"ReleaseKey\" Value=\"" + releaseKey + "\"/>\n");
        WriteFile(config, text);
        installed_ = ReadTree(install_.Path());
    }

    // Puts the honest release back on the server, signed anew with a higher sequence.
    void RestoreHonestServer() {
        fs::remove_all(Patch());
        fs::copy(site_ / "pristine", Patch(), fs::copy_options::recursive);
        SignHonestly(Patch(), 9);
    }

    // Runs the updater, answering each box with ok; the boxes as "text (flags)".
    std::vector<JsonEvent> RunAnsweringBoxes(int& exitCode, const std::vector<std::string>& arguments = {}) {
        auto child = Launch(arguments);
        std::vector<JsonEvent> events;
        // A completed run waits for the player: its Complete status ends the reading too, and
        // closing the input then lets it exit.
        const std::string complete = Text("Complete");
        const auto boxExitOrComplete = [&complete](const JsonEvent& e) {
            return e.Text("ev") == "box" || e.Text("ev") == "exit" ||
                   (e.Text("ev") == "var" && e.Text("name") == "status" && e.Text("value") == complete);
        };
        while (ReadUntil(*child, events, boxExitOrComplete, 60000) && events.back().Text("ev") == "box") {
            child->WriteLine("ok");
        }
        child->CloseInput();
        ReadRest(*child, events);
        exitCode = child->Wait(60000);
        return events;
    }

    // The installation without what a failed run may leave: the lists, the release files, the
    // accepted sequence, and the patch files (whole or partial).
    GameTree InstalledWithoutRunFiles() const {
        GameTree tree = ReadTree(install_.Path());
        std::erase_if(tree.files, [&](const auto& entry) {
            const std::string& path = entry.first;
            if (path == "revisions_v2.txt" || path == "prepare_revision_v2.txt" || path == "updater.sequence.txt" ||
                path.starts_with(signing::kReleaseManifestName)) {
                return true;
            }
            for (const auto& [revision, names] : published_.patchFiles) {
                for (const auto& name : names) {
                    if (path.starts_with(name)) return true;
                }
            }
            return false;
        });
        return tree;
    }

    // A whole honest run brings the game to 1203.
    void ExpectHonestRunSucceeds() {
        int exitCode = -1;
        const auto events = RunToEnd({}, "", exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(EventsOf(events, "box").empty()) << Tail(events);
        ASSERT_FALSE(VarValues(events, "status").empty());
        EXPECT_EQ(VarValues(events, "status").back(), Text("Complete"));
        EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1203");
        GameTree expected = Expected(scenario_, published_, 1203, true);
        GameTree actual = ReadTree(install_.Path());
        for (const char* name : {"release.manifest", "release.manifest.minisig", "updater.sequence.txt"}) {
            EXPECT_TRUE(actual.files.erase(name)) << name;
        }
        EXPECT_EQ(TreeDifferences(expected, actual), "");
    }

    Scenario scenario_ = e2e::StandardScenario();
    Published published_;
};

// One attack: what is changed on the server (or in the installation) before the run, and the
// failure box it must end with.
struct AttackCase {
    const char* name;
    std::function<void(const fs::path& patch, const fs::path& install)> attack;
    std::string boxStart;  // the box's text starts with this
    std::string boxHolds;  // and holds this (the cause)
    std::string boxEnd;    // and ends with this (the site)
};

void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.name; }

class SignedReleaseAttackTest : public SignedReleaseTest, public testing::WithParamInterface<AttackCase> {};

TEST_P(SignedReleaseAttackTest, EndsWithABoxAppliesNothingAndTheNextHonestRunSucceeds) {
    const AttackCase& c = GetParam();
    Prepare(signing::PublicKeyText(Publisher().publicKey));
    c.attack(Patch(), install_.Path());
    const GameTree before = InstalledWithoutRunFiles();

    int exitCode = -1;
    const auto events = RunAnsweringBoxes(exitCode);
    EXPECT_EQ(exitCode, kExitFatalBox);
    const auto boxes = EventsOf(events, "box");
    ASSERT_EQ(boxes.size(), 1u) << Tail(events);
    EXPECT_EQ(boxes[0].Number("flags"), kFailureBox);
    const std::string text = boxes[0].Text("text");
    EXPECT_TRUE(text.starts_with(c.boxStart)) << text;
    EXPECT_NE(text.find(c.boxHolds), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(c.boxEnd)) << text;
    EXPECT_TRUE(EventsOf(events, "launch").empty());
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1200");
    EXPECT_EQ(TreeDifferences(before, InstalledWithoutRunFiles()), "");
    EXPECT_EQ(TreeDifferences(installed_, InstalledWithoutRunFiles()), "");
    // A patch file that failed its check is not kept for a later run.
    EXPECT_FALSE(fs::exists(install_ / "1201.zip"));

    RestoreHonestServer();
    ExpectHonestRunSucceeds();
    EXPECT_EQ(ReadFileBytes(install_ / "updater.sequence.txt"), "9");
}

// Flips the bytes in the middle of a file, keeping its size.
void Garble(const fs::path& path) {
    std::string bytes = ReadFileBytes(path);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16 && i < bytes.size(); ++i) bytes[i] ^= 0x5a;
    WriteFile(path, bytes);
}

std::string ListBox() { return Key("FailedDownLoadList") + "\n\n"; }
std::string PrepareListBox() { return Key("FailedDownLoadPrepareList") + "\n\n"; }
std::string ArchiveBox() { return "1201.zip " + Key("FailedDownLoadFile"); }

// The next revision's files are checked on the fetch ahead's thread while the revision before is
// applied, so the run does not read them a second time; one that fails that check is left to the
// run's own check, which refuses it as it refuses a file it fetched itself.
TEST_F(SignedReleaseTest, FilesFetchedAheadAreCheckedOnTheirThread) {
    scenario_ = e2e::SlowToApplyThenSplitScenario();
    Prepare(signing::PublicKeyText(Publisher().publicKey));
    const std::vector<std::string> next = published_.patchFiles.at(1202);
    const std::string garbled = next.back();
    Garble(Patch() / garbled);

    // Cancel pressed as 1201's application begins: the question holds the run there until every
    // file of 1202 has come.
    auto child = Launch();
    std::vector<JsonEvent> events;
    ASSERT_TRUE(ReadUntil(*child, events, e2e::StatusStarts(Key("Updating") + " '1201"), 60000)) << Tail(events);
    child->WriteLine("Btn");
    ASSERT_TRUE(ReadUntil(*child, events, e2e::IsBox, 60000)) << Tail(events);
    for (const std::string& name : next) {
        // The thread fetches them as the server has them, the garbled one too.
        ASSERT_EQ(e2e::WaitForFile(install_ / name, 30000), ReadFileBytes(Patch() / name)) << name;
    }
    child->WriteLine("no");
    ASSERT_TRUE(ReadUntil(*child, events, e2e::IsBox, 60000)) << Tail(events);
    child->WriteLine("ok");
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), kExitFatalBox);

    const auto boxes = EventsOf(events, "box");
    ASSERT_EQ(boxes.size(), 2u) << Tail(events);  // the question, then the failure
    const std::string text = boxes.back().Text("text");
    EXPECT_TRUE(text.starts_with(garbled + " " + Key("FailedDownLoadFile"))) << text;
    EXPECT_NE(text.find("\n" + garbled + ": SHA-256 "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" (798)")) << text;
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1201");
    EXPECT_FALSE(fs::exists(install_ / garbled));
    const std::string log = ReadFileBytes(install_ / "updater.log");
    for (const std::string& name : next) {
        // The thread hashed the garbled file as it arrived and says how it differs.
        const std::string line = name == garbled ? name + " does not match the release (SHA-256 "
                                                 : name + " matches the release\n";
        EXPECT_NE(log.find("ahead: " + line), std::string::npos) << line << "\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, SignedReleaseAttackTest,
    testing::Values(
        AttackCase{"replaced_archive_of_the_same_size",
                   [](const fs::path& patch, const fs::path&) { Garble(patch / "1201.zip"); }, ArchiveBox(),
                   "\n1201.zip: SHA-256 ", " (798)"},
        AttackCase{"longer_archive",
                   [](const fs::path& patch, const fs::path&) {
                       WriteFile(patch / "1201.zip", ReadFileBytes(patch / "1201.zip") + std::string(4096, 'x'));
                   },
                   ArchiveBox(), "bytes, more than the limit of ", " (798)"},
        // A partial file of other bytes, resumed from an honest server: the whole file is checked.
        AttackCase{"resumed_partial_file_of_other_bytes",
                   [](const fs::path& patch, const fs::path& install) {
                       const std::string whole = ReadFileBytes(patch / "1201.zip");
                       WriteFile(install / "1201.zip.part", std::string(whole.size() / 2, 'x'));
                   },
                   ArchiveBox(), "\n1201.zip: SHA-256 ", " (798)"},
        // A whole file of other bytes and the recorded size: the server has nothing more to send
        // (416), and the file is still read and refused.
        AttackCase{"complete_local_file_of_other_bytes",
                   [](const fs::path& patch, const fs::path& install) {
                       const std::string whole = ReadFileBytes(patch / "1201.zip");
                       WriteFile(install / "1201.zip", std::string(whole.size(), 'x'));
                   },
                   ArchiveBox(), "\n1201.zip: SHA-256 ", " (798)"},
        // An honest beginning with one byte changed in it: only the rest is fetched, and the
        // changed byte still counts.
        AttackCase{"resumed_partial_file_with_one_byte_changed",
                   [](const fs::path& patch, const fs::path& install) {
                       std::string part = ReadFileBytes(patch / "1201.zip");
                       part.resize(part.size() / 2);
                       part[part.size() / 3] = static_cast<char>(part[part.size() / 3] ^ 1);
                       WriteFile(install / "1201.zip.part", part);
                   },
                   ArchiveBox(), "\n1201.zip: SHA-256 ", " (798)"},
        // Lists the publisher signed, but a manifest that leaves one of their files out.
        AttackCase{"list_naming_a_file_absent_from_the_manifest",
                   [](const fs::path& patch, const fs::path&) {
                       Sign(patch, ManifestOf(patch, 6, signing::UtcNow() + kDay, {"1203.zip"}),
                            Publisher().secretKey);
                   },
                   ListBox(), "revisions_v2.txt names 1203.zip, which release.manifest does not hold", " (626)"},
        AttackCase{"rollback_to_an_older_sequence",
                   [](const fs::path&, const fs::path& install) { WriteFile(install / "updater.sequence.txt", "7"); },
                   ListBox(), "release.manifest: sequence 5 is older than the accepted 7", " (626)"},
        AttackCase{"expired_manifest",
                   [](const fs::path& patch, const fs::path&) {
                       Sign(patch, ManifestOf(patch, 6, signing::UtcNow() - 60), Publisher().secretKey);
                   },
                   ListBox(), "release.manifest: expired at ", " (626)"},
        // The lists of another release (one that brought only 1201) beside this release's manifest.
        AttackCase{"list_of_another_release",
                   [](const fs::path& patch, const fs::path&) { WriteFile(patch / "revisions_v2.txt", "1201.zip\n"); },
                   ListBox(), "revisions_v2.txt: ", " (626)"},
        AttackCase{"prepare_list_of_another_release",
                   [](const fs::path& patch, const fs::path&) {
                       WriteFile(patch / "prepare_revision_v2.txt", "1205.zip\n");
                   },
                   PrepareListBox(), "prepare_revision_v2.txt: ", " (641)"},
        // An archive of another release under this release's name.
        AttackCase{"archive_of_another_release",
                   [](const fs::path& patch, const fs::path&) {
                       fs::copy_file(patch / "1204.zip", patch / "1201.zip", fs::copy_options::overwrite_existing);
                   },
                   ArchiveBox(), "", " (798)"},
        AttackCase{"signature_by_another_key",
                   [](const fs::path& patch, const fs::path&) {
                       Sign(patch, ManifestOf(patch, 6, signing::UtcNow() + kDay), Stranger().secretKey);
                   },
                   ListBox(), "release.manifest", " (626)"},
        AttackCase{"truncated_signature",
                   [](const fs::path& patch, const fs::path&) {
                       const std::string signature = ReadFileBytes(patch / "release.manifest.minisig");
                       WriteFile(patch / "release.manifest.minisig", signature.substr(0, signature.size() / 2));
                   },
                   ListBox(), "release.manifest.minisig", " (626)"},
        AttackCase{"garbled_signature",
                   [](const fs::path& patch, const fs::path&) {
                       const fs::path path = patch / "release.manifest.minisig";
                       const std::string line = signing_testing::LineOf(ReadFileBytes(path), 1);
                       std::string garbled = line;
                       garbled[20] = garbled[20] == 'A' ? 'B' : 'A';
                       WriteFile(path, signing_testing::WithLine(ReadFileBytes(path), 1, garbled));
                   },
                   ListBox(), "release.manifest", " (626)"},
        AttackCase{"trusted_comment_changed",
                   [](const fs::path& patch, const fs::path&) {
                       const fs::path path = patch / "release.manifest.minisig";
                       WriteFile(path, signing_testing::WithLine(ReadFileBytes(path), 2,
                                                                 "trusted comment: timestamp:2 file:release.manifest"));
                   },
                   ListBox(), "release.manifest", " (626)"},
        AttackCase{"manifest_changed_after_signing",
                   [](const fs::path& patch, const fs::path&) {
                       std::string text = ReadFileBytes(patch / "release.manifest");
                       text.replace(text.find("sequence 5"), 10, "sequence 8");
                       WriteFile(patch / "release.manifest", text);
                   },
                   ListBox(), "release.manifest", " (626)"},
        AttackCase{"no_signature", [](const fs::path& patch, const fs::path&) { fs::remove(patch / "release.manifest.minisig"); },
                   ListBox(), "release.manifest.minisig", " (626)"}),
    testing_support::CaseName());

// The accepted sequence is never read through a link planted in its place, nor written through it.
TEST_F(SignedReleaseTest, LinkPlantedAtTheAcceptedSequenceIsRefused) {
    Prepare(signing::PublicKeyText(Publisher().publicKey));
    const fs::path target = site_ / "elsewhere";
    WriteFile(target, "1");
    fs::create_symlink(target, install_ / "updater.sequence.txt");

    int exitCode = -1;
    const auto events = RunAnsweringBoxes(exitCode);
    EXPECT_EQ(exitCode, kExitFatalBox);
    const auto boxes = EventsOf(events, "box");
    ASSERT_EQ(boxes.size(), 1u) << Tail(events);
    EXPECT_TRUE(boxes[0].Text("text").starts_with(ListBox() + "updater.sequence.txt: ")) << boxes[0].Text("text");
    EXPECT_EQ(ReadFileBytes(target), "1");
    EXPECT_TRUE(fs::is_symlink(install_ / "updater.sequence.txt"));
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1200");
}

// Releases the updater takes: signed by our tools or by minisign -S, and with two keys configured
// (a publisher changing keys) signed by either.
struct AcceptedCase {
    const char* name;
    bool byMinisign;         // signed with minisign -S under a key of minisign -G
    bool strangerListed;     // ReleaseKey holds the stranger's key too
    bool signedByStranger;   // the release is signed with the stranger's key
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class SignedReleaseAcceptedTest : public SignedReleaseTest, public testing::WithParamInterface<AcceptedCase> {};

int RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(SignedReleaseAcceptedTest, BringsTheGameUpToDate) {
    const AcceptedCase& c = GetParam();
    std::string releaseKey = signing::PublicKeyText(Publisher().publicKey);
    const std::string keys = launches_.Path().string();
    if (c.byMinisign) {
        ASSERT_EQ(RunShell("command -v minisign >/dev/null"), 0) << "minisign is not installed (scripts/setup.sh)";
        ASSERT_EQ(RunShell("minisign -G -W -p " + keys + "/m.pub -s " + keys + "/m.key >/dev/null </dev/null"), 0);
        releaseKey = signing_testing::LineOf(ReadFileBytes(launches_ / "m.pub"), 1);
    }
    if (c.strangerListed) releaseKey = signing::PublicKeyText(Stranger().publicKey) + " " + releaseKey;
    Prepare(releaseKey);
    if (c.signedByStranger) Sign(Patch(), ManifestOf(Patch(), 6, signing::UtcNow() + kDay), Stranger().secretKey);
    if (c.byMinisign) {
        ASSERT_EQ(RunShell("minisign -S -s " + keys + "/m.key -m " + (Patch() / "release.manifest").string() +
                           " -x " + (Patch() / "release.manifest.minisig").string() + " >/dev/null </dev/null"),
                  0);
    }
    ExpectHonestRunSucceeds();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedReleaseAcceptedTest,
    testing::Values(AcceptedCase{"signed_by_our_tools", false, false, false},
                    AcceptedCase{"signed_by_minisign", true, false, false},
                    AcceptedCase{"two_keys_signed_by_the_first", false, true, true},
                    AcceptedCase{"two_keys_signed_by_the_second", false, true, false}),
    testing_support::CaseName());

// Manual mode: files placed by hand are checked against the signed manifest placed beside them.
struct ManualCase {
    const char* name;
    std::function<void(const fs::path& install)> change;  // applied to the placed files
    std::string boxStart;                                 // "" for the run that completes
};

void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }

class SignedManualModeTest : public SignedReleaseTest, public testing::WithParamInterface<ManualCase> {};

TEST_P(SignedManualModeTest, AppliesOnlyWhatTheManifestNames) {
    const ManualCase& c = GetParam();
    Prepare(signing::PublicKeyText(Publisher().publicKey));
    for (const char* name : {"revisions_v2.txt", "prepare_revision_v2.txt", "release.manifest",
                             "release.manifest.minisig"}) {
        fs::copy_file(Patch() / name, install_ / name);
    }
    for (int revision : {1201, 1202, 1203}) {
        for (const auto& name : published_.patchFiles.at(revision)) fs::copy_file(Patch() / name, install_ / name);
    }
    c.change(install_.Path());

    int exitCode = -1;
    const auto events = RunAnsweringBoxes(exitCode, {"manualy"});
    EXPECT_EQ(exitCode, c.boxStart.empty() ? kExitSuccess : kExitFatalBox);
    // Manual mode's own notice first, then the failure when there is one.
    const auto boxes = EventsOf(events, "box");
    ASSERT_EQ(boxes.size(), c.boxStart.empty() ? 1u : 2u) << Tail(events);
    EXPECT_EQ(boxes[0].Number("flags"), 0x50040);
    EXPECT_EQ(server_->AccessLog(), std::vector<std::string>{});
    if (c.boxStart.empty()) {
        EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1203");
        return;
    }
    EXPECT_EQ(boxes[1].Number("flags"), kFailureBox);
    EXPECT_TRUE(boxes[1].Text("text").starts_with(c.boxStart)) << boxes[1].Text("text");
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1200");
    EXPECT_EQ(TreeDifferences(installed_, InstalledWithoutRunFiles()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedManualModeTest,
    testing::Values(ManualCase{"signed_files_are_applied", [](const fs::path&) {}, ""},
                    ManualCase{"without_a_manifest_nothing_is_applied",
                               [](const fs::path& install) { fs::remove(install / "release.manifest"); },
                               ListBox() + "release.manifest: "},
                    ManualCase{"without_a_signature_nothing_is_applied",
                               [](const fs::path& install) { fs::remove(install / "release.manifest.minisig"); },
                               ListBox() + "release.manifest.minisig: "},
                    ManualCase{"a_replaced_archive_is_refused",
                               [](const fs::path& install) { Garble(install / "1201.zip"); }, ArchiveBox()},
                    ManualCase{"a_changed_list_is_refused",
                               [](const fs::path& install) { WriteFile(install / "revisions_v2.txt", "1201.zip\n"); },
                               ListBox() + "revisions_v2.txt: "}),
    testing_support::CaseName());

}  // namespace
