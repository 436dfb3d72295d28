// Applying patch files: archive folder stripping, extraction and merges into the installation,
// status lines and steps, stops, failures with their boxes and roll-back, containment, disk space
// and letter case.
#include "settings/exit_codes.h"
#include "update/patch_application.h"
#include "rules/archive_folder.h"
#include "update/run_stopped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "platform/module_path.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/recording_run_events.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"
#include "ui/progress_senders.h"
#include "update/free_space.h"
#include "update/run_state.h"

namespace {

namespace fs = std::filesystem;
using pack_testing::PackFile;
using testing_support::ReadFileBytes;
using testing_support::RunShell;
using update::PatchVolume;

constexpr const char* kFailedUpdate = "The update could not be applied.";
constexpr const char* kPrefixError = "Staging error";

// Incompressible bytes; `seed` tells versions apart.
std::string Noise(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u + seed * 7919u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return bytes;
}

// The free space the run is told about while a test replaces the query.
std::optional<std::uint64_t> fakeFreeBytes;
std::optional<std::uint64_t> FakeFreeSpace(const std::string& /*path*/) { return fakeFreeBytes; }

// ---- StripArchiveFolder ----

struct StripCase {
    const char* name;
    bool enabled;
    std::string path;
    std::string folder;
    std::string expected;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class StripArchiveFolderTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripArchiveFolderTest, Rewrites) {
    const StripCase& c = GetParam();
    std::string path = c.path;
    update::StripArchiveFolder(c.enabled, path, c.folder);
    EXPECT_EQ(path, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripArchiveFolderTest,
    testing::Values(
        StripCase{"top_folder", true, "1202/release/data.pkq", "1202/", "release/data.pkq"},
        StripCase{"no_folder", true, "release/data.pkq", "1202/", "release/data.pkq"},
        StripCase{"folder_in_the_middle", true, "release/1202/data.pkq", "1202/", "release/data.pkq"},
        StripCase{"last_matching_component_wins", true, "1202/a/1202/b.txt", "1202/", "1202/a/b.txt"},
        StripCase{"letter_case_ignored", true, "Patch/release/data.pkq", "PATCH/", "release/data.pkq"},
        StripCase{"runs_of_separators", true, "1202//release///data.pkq", "1202/", "release/data.pkq"},
        StripCase{"no_extension_keeps_trailing_separator", true, "1202/release/readme", "1202/",
                  "release/readme/"},
        StripCase{"folder_entry_itself", true, "1202/", "1202/", ""},
        StripCase{"only_a_prefix_of_a_component", true, "x1202/data.pkq", "1202/", "x1202/data.pkq"},
        StripCase{"absolute_path_stays_absolute", true, "/games/t/1202/data.pkq", "1202/",
                  "/games/t/data.pkq"},
        StripCase{"disabled", false, "1202/release/data.pkq", "1202/", "1202/release/data.pkq"},
        StripCase{"empty_folder", true, "1202/release/data.pkq", "", "1202/release/data.pkq"}),
    testing_support::CaseName());

// ---- the installation and the run ----

// A temporary tree: the installation ("install/") and room beside it for archives being made and
// for anything that must not be written.
class PatchApplicationTest : public testing::Test {
public:
    PatchApplicationTest() {
        setenv("UPDATER_NO_PAUSES", "1", 1);
        // Applying moves the current directory into the installation, which goes with the test.
        fs::create_directories(install_);
        ModuleDir = install_.string() + "/";
        ManualMode = 0;
        UpdaterConfig = {};
        UpdaterConfig.Updating = "Updating";
        UpdaterConfig.Extracting = "Extracting";
        UpdaterConfig.Merging = "Merging";
        UpdaterConfig.Repairing = "Repairing";
        UpdaterConfig.Arranging = "Arranging";
        UpdaterConfig.Fail = "Fail";
        UpdaterConfig.FailedUpdateFile = kFailedUpdate;
        UpdaterConfig.PrefixError = kPrefixError;
        Install("updater.revision.txt", "1201");
    }
    ~PatchApplicationTest() override {
        update::SetFreeSpaceQuery(nullptr);
        fs::current_path(startDirectory_);
    }

    fs::path Install(const std::string& name, const std::string& bytes) {
        return top_.Write("install/" + name, bytes);
    }
    void InstallPack(const std::string& name, const std::vector<PackFile>& files) {
        fs::create_directories((install_ / name).parent_path());
        pack_testing::MakePack(install_ / name, files);
    }
    // Files under src/ as the patch's archive holds them.
    void Source(const std::string& name, const std::string& bytes) { top_.Write("src/" + name, bytes); }
    void SourcePack(const std::string& name, const std::vector<PackFile>& files) {
        fs::create_directories((top_ / "src" / name).parent_path());
        pack_testing::MakePack(top_ / "src" / name, files);
    }
    // Zips everything under src/ into install/<revision>.zip (options: e.g. "-s 64k").
    void Zip(const std::string& options = "", std::uint32_t revision = 1202) {
        const std::string archive = (install_ / (std::to_string(revision) + ".zip")).string();
        ASSERT_EQ(RunShell("cd '" + (top_ / "src").string() + "' && zip -q -r -D " + options + " '" +
                           archive + "' ."),
                  0);
        ASSERT_EQ(RunShell("unzip -tqq '" + archive + "' >/dev/null 2>&1 || 7z t '" + archive +
                           "' >/dev/null 2>&1"),
                  0);
    }

    std::string Revision() const { return ReadFileBytes(install_ / "updater.revision.txt"); }

    // Files of the installation whose names hold one of the staging markers.
    std::vector<std::string> StagingFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(install_)) {
            const std::string name = entry.path().filename().string();
            for (const char* marker : {".source", ".backup", ".arrange", ".copying"}) {
                if (name.find(marker) != std::string::npos) found.push_back(name);
            }
        }
        return found;
    }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
        return texts;
    }

    void ApplyZip(std::uint32_t revision = 1202) {
        run_.revisionVolumes = {PatchVolume{true, revision, 0}};
        run_.stepsTotal = 1;
        update::ApplyVolume(run_, 0);
    }

    const fs::path startDirectory_ = fs::current_path();
    testing_support::TempDir top_;
    const fs::path install_ = top_ / "install";
    testing_support::RecordingBoxHost boxes_;
    testing_support::RecordingWindow window_;
    ui::ProgressSenders senders_{window_};
    update::RunState run_{senders_};
};

const std::vector<PackFile> kInstalledFiles = {{"a.txt", "old a"}, {"b.txt", "old b"}};
const std::vector<PackFile> kNewFiles = {{"b.txt", "new b"}, {"c.txt", "new c"}};

// ---- merges, fresh installs, steps ----

TEST_F(PatchApplicationTest, InstalledPackReceivesTheSourceAndTheMerge) {
    InstallPack("release/data.pkq", kInstalledFiles);
    SourcePack("1202/release/data.pkq", kNewFiles);
    Zip();

    ApplyZip();

    const auto entries = pack_testing::ReadPack(install_ / "release/data.pkq");
    std::vector<std::string> contents;
    for (const auto& e : entries) contents.push_back(e.name + "=" + e.data);
    EXPECT_EQ(contents, (std::vector<std::string>{"a.txt=old a", "b.txt=new b", "c.txt=new c"}));
    const auto lines = window_.StatusLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"Updating '1202'", "1202.zip Extracting 'release/data.pkq.source'",
                                        "1202.zip Merging 'data.pkq : b.txt'",
                                        "1202.zip Merging 'data.pkq : c.txt'"}));
    EXPECT_EQ(Revision(), "1202");
    EXPECT_TRUE(StagingFiles().empty()) << StagingFiles().front();
    EXPECT_FALSE(fs::exists(install_ / "1202"));
    EXPECT_EQ(run_.stepsDone, 1);
    EXPECT_EQ(window_.Messages(ui::MsgTotalPercent).back().wParam, 100u);
    EXPECT_EQ(run_.mergeInProgress.load(), 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PatchApplicationTest, FreshInstallationTakesThePackAsItIsAndEntriesOutsideTheFolder) {
    SourcePack("1202/release/data.pkq", kNewFiles);
    Source("docs/notes.txt", "notes outside the archive folder");
    Zip();
    const std::string packBytes = ReadFileBytes(top_ / "src/1202/release/data.pkq");

    ApplyZip();

    EXPECT_TRUE(ReadFileBytes(install_ / "release/data.pkq") == packBytes);
    EXPECT_EQ(ReadFileBytes(install_ / "docs/notes.txt"), "notes outside the archive folder");
    // New files are written without status lines; nothing is merged.
    EXPECT_EQ(window_.StatusLines(), (std::vector<std::string>{"Updating '1202'"}));
    EXPECT_EQ(Revision(), "1202");
    EXPECT_TRUE(StagingFiles().empty());
    EXPECT_EQ(run_.stepsDone, 1);
}

TEST_F(PatchApplicationTest, SplitVolumeOnlyCountsAStepAndTheZipReadsEveryPart) {
    const std::string big = Noise(150000, 3);
    Source("1202/release/big.bin", big);
    Install("release/big.bin", "old");
    Zip("-s 64k");
    ASSERT_TRUE(fs::exists(install_ / "1202.z01"));
    run_.revisionVolumes = {PatchVolume{false, 1202, 1}, PatchVolume{false, 1202, 2}, PatchVolume{true, 1202, 0}};
    run_.stepsTotal = 3;

    update::ApplyVolume(run_, 0);
    update::ApplyVolume(run_, 1);
    EXPECT_EQ(run_.stepsDone, 2);
    EXPECT_EQ(Revision(), "1201");
    EXPECT_EQ(ReadFileBytes(install_ / "release/big.bin"), "old");
    EXPECT_TRUE(window_.StatusLines().empty());

    update::ApplyVolume(run_, 2);
    EXPECT_EQ(run_.stepsDone, 3);
    EXPECT_EQ(Revision(), "1202");
    EXPECT_TRUE(ReadFileBytes(install_ / "release/big.bin") == big);
    // An installed file is overwritten with progress to the dialog's window.
    EXPECT_EQ(window_.Messages(ui::MsgFileBytes).back().wParam, big.size());
    EXPECT_EQ(window_.StatusLines(),
              (std::vector<std::string>{"Updating '1202'", "1202.zip Extracting 'release/big.bin'"}));
}

TEST_F(PatchApplicationTest, OverwrittenFilePostsPercentAndBytesAfterEveryBlock) {
    const std::string big = Noise(150000, 4);
    Source("1202/release/big.bin", big);
    Install("release/big.bin", "old");
    Zip();
    ApplyZip();
    ASSERT_TRUE(ReadFileBytes(install_ / "release/big.bin") == big);
    // Blocks of 65535 bytes: each brings the percent of the file, then bytes done of the total.
    const std::vector<testing_support::PostedMessage> messages = window_.Messages();
    std::vector<std::uint64_t> bytesDone;
    for (std::size_t i = 1; i < messages.size(); ++i) {
        if (messages[i].message != ui::MsgFileBytes) continue;
        bytesDone.push_back(messages[i].wParam);
        EXPECT_EQ(messages[i].lParam, 150000);
        EXPECT_EQ(messages[i - 1].message, ui::MsgFilePercent);
        EXPECT_EQ(messages[i - 1].wParam, messages[i].wParam * 100 / 150000);
        EXPECT_EQ(messages[i - 1].lParam, 0);
    }
    EXPECT_EQ(bytesDone, (std::vector<std::uint64_t>{65535, 131070, 150000}));
}

TEST_F(PatchApplicationTest, InstalledPackInOtherLetterCaseIsMergedWithoutATwin) {
    InstallPack("Release/Data.pkq", kInstalledFiles);
    SourcePack("1202/release/data.pkq", kNewFiles);
    Zip();

    ApplyZip();

    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(install_)) {
        names.push_back(fs::relative(entry.path(), install_).string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1202.zip", "Release", "Release/Data.pkq", "updater.revision.txt"}));
    EXPECT_EQ(pack_testing::NamesOf(pack_testing::ReadPack(install_ / "Release/Data.pkq")),
              (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    const auto lines = window_.StatusLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "1202.zip Extracting 'release/data.pkq.source'");
    EXPECT_EQ(lines[2], "1202.zip Merging 'Data.pkq : b.txt'");
    EXPECT_EQ(Revision(), "1202");
}

TEST_F(PatchApplicationTest, NothingIsAppliedAfterAStopRequest) {
    Source("1202/a.txt", "new");
    Zip();
    run_.revisionVolumes = {PatchVolume{true, 1202, 0}};
    run_.stopRequested = true;
    EXPECT_THROW(update::ApplyVolume(run_, 0), update::RunStopped);
    EXPECT_EQ(run_.stepsDone, 0);
    EXPECT_EQ(Revision(), "1201");
    EXPECT_FALSE(fs::exists(install_ / "a.txt"));
}

TEST_F(PatchApplicationTest, StopDuringExtractionEndsAfterTheEntryUnderWay) {
    const std::string first = Noise(200000, 1);
    Source("1202/a.bin", first);
    Source("1202/b.bin", Noise(200000, 2));
    Install("a.bin", "old a");
    Install("b.bin", "old b");
    Zip();
    window_.OnPost([this](unsigned message) {
        if (message == ui::MsgFileBytes) run_.stopRequested = true;
    });

    EXPECT_EQ(update::ApplyArchive(run_, PatchVolume{true, 1202, 0}), update::ApplyResult::Stopped);

    // The entry under way is finished whole; the next one is not begun.
    const bool aFirst = ReadFileBytes(install_ / "a.bin") == first;
    EXPECT_EQ(aFirst ? ReadFileBytes(install_ / "b.bin") : ReadFileBytes(install_ / "a.bin"),
              aFirst ? "old b" : "old a");
    EXPECT_TRUE(StagingFiles().empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Revision(), "1201");
}

// ---- failures ----

struct FailureCase {
    const char* name;
    void (*prepare)(PatchApplicationTest& t);
    std::vector<std::string> boxes;  // in order, before the exit
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string BoxLine(const std::string& text) {
    return "BOX 327728 " + platform::ApplicationName() + ": " + text + "\n";
}

class ApplicationFailureTest : public PatchApplicationTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ApplicationFailureTest, ShowsTheBoxesAndEndsWithZero) {
    const FailureCase& c = GetParam();
    c.prepare(*this);
    const auto outcome = testing_support::RunInForkedChild([this] { ApplyZip(); });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox) << outcome.errorOutput;
    std::string expected;
    for (const auto& box : c.boxes) expected += box;
    expected += "EXIT 200\n";
    EXPECT_NE(outcome.errorOutput.find(expected), std::string::npos) << outcome.errorOutput;
    EXPECT_EQ(Revision(), "1201");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationFailureTest,
    testing::Values(
        FailureCase{"not_an_archive",
                    [](PatchApplicationTest& fixture) { fixture.Install("1202.zip", std::string(1000, 'x')); },
                    {BoxLine(kFailedUpdate), BoxLine(std::string(kPrefixError) + " (262)")}},
        FailureCase{"damaged_entry",
                    [](PatchApplicationTest& fixture) {
                        fixture.Source("1202/a.txt", std::string(5000, 'a'));
                        fixture.Zip("-0");
                        // Flip a byte in the middle of the stored data: the CRC no longer fits.
                        const fs::path archive = fixture.install_ / "1202.zip";
                        std::string bytes = ReadFileBytes(archive);
                        bytes[2500] = 'b';
                        fixture.Install("1202.zip", bytes);
                    },
                    {BoxLine(kFailedUpdate), BoxLine(std::string(kPrefixError) + " (262)")}}),
    testing_support::CaseName());

TEST_F(PatchApplicationTest, MissingArchiveShowsTheFileErrorFirst) {
    EXPECT_EQ(update::ApplyArchive(run_, PatchVolume{true, 1202, 0}), update::ApplyResult::Failed);
    const auto boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("1202.zip"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[1].text, kFailedUpdate);
    EXPECT_EQ(boxes[1].flags, 0x50030u);
}

// The installed pack's source whose last entry is damaged: the merge fails while appending and
// leaves the old pack as the backup.
TEST_F(PatchApplicationTest, FailedMergeIsRolledBackFromTheBackup) {
    InstallPack("release/data.pkq", kInstalledFiles);
    const std::string installedBytes = ReadFileBytes(install_ / "release/data.pkq");
    SourcePack("1202/release/data.pkq", {{"b.txt", Noise(3000, 4)}, {"c.txt", Noise(3000, 5)}});
    const fs::path source = top_ / "src/1202/release/data.pkq";
    std::string bytes = ReadFileBytes(source);
    const auto entries = pack_testing::ReadPack(source);
    const std::size_t header = entries.back().localHeaderOffset;
    const std::size_t dataStart = header + 30 + static_cast<unsigned char>(bytes[header + 26]) +
                                  256u * static_cast<unsigned char>(bytes[header + 27]) +
                                  static_cast<unsigned char>(bytes[header + 28]) +
                                  256u * static_cast<unsigned char>(bytes[header + 29]);
    bytes[dataStart + entries.back().compressedSize / 2] ^= 0x55;
    top_.Write("src/1202/release/data.pkq", bytes);
    Zip();

    const auto outcome = testing_support::RunInForkedChild([this] { ApplyZip(); });

    EXPECT_EQ(outcome.exitCode, kExitFatalBox) << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find(BoxLine(kFailedUpdate) + BoxLine(std::string(kFailedUpdate) + " (900)") +
                                       "EXIT 200\n"),
              std::string::npos)
        << outcome.errorOutput;
    EXPECT_TRUE(ReadFileBytes(install_ / "release/data.pkq") == installedBytes);
    EXPECT_FALSE(fs::exists(install_ / "release/data.pkq.backup"));
    EXPECT_EQ(Revision(), "1201");
}

// ---- containment ----

struct ContainmentCase {
    const char* name;
    void (*prepare)(PatchApplicationTest& t);
};

void PrintTo(const ContainmentCase& c, std::ostream* os) { *os << c.name; }

class ContainmentTest : public PatchApplicationTest, public testing::WithParamInterface<ContainmentCase> {};

TEST_P(ContainmentTest, EntryLeavingTheInstallationFailsAndNothingIsWrittenOutside) {
    fs::create_directories(top_ / "outside");
    GetParam().prepare(*this);

    EXPECT_EQ(update::ApplyArchive(run_, PatchVolume{true, 1202, 0}), update::ApplyResult::Failed);

    EXPECT_EQ(Boxes(), (std::vector<std::string>{kFailedUpdate}));
    EXPECT_TRUE(fs::is_empty(top_ / "outside"));
    EXPECT_FALSE(fs::exists(top_ / "evil.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainmentTest,
    testing::Values(
        ContainmentCase{"parent_component",
                        [](PatchApplicationTest& fixture) {
                            fixture.Source("inside.txt", "inside");
                            fixture.top_.Write("evil.txt", "evil");
                            ASSERT_EQ(RunShell("cd '" + (fixture.top_ / "src").string() + "' && zip -q '" +
                                               (fixture.install_ / "1202.zip").string() + "' inside.txt ../evil.txt"),
                                      0);
                            fs::remove(fixture.top_ / "evil.txt");
                        }},
        ContainmentCase{"directory_link_to_outside",
                        [](PatchApplicationTest& fixture) {
                            fs::create_directory_symlink(fixture.top_ / "outside", fixture.install_ / "release");
                            fixture.Source("1202/release/x.txt", "through the link");
                            fixture.Zip();
                        }},
        ContainmentCase{"directory_link_in_other_letter_case",
                        [](PatchApplicationTest& fixture) {
                            fs::create_directory_symlink(fixture.top_ / "outside", fixture.install_ / "Release");
                            fixture.Source("1202/release/x.pkq", "through the link");
                            fixture.Zip();
                        }}),
    testing_support::CaseName());

TEST_F(PatchApplicationTest, DirectoryLinkWithinTheInstallationIsFollowed) {
    fs::create_directories(install_ / "data");
    fs::create_directory_symlink(install_ / "data", install_ / "release");
    Source("1202/release/x.txt", "through the link");
    Zip();
    EXPECT_EQ(update::ApplyArchive(run_, PatchVolume{true, 1202, 0}), update::ApplyResult::Applied);
    EXPECT_EQ(ReadFileBytes(install_ / "data/x.txt"), "through the link");
}

// Swaps a folder for a link to an outside directory when the extraction of an installed file is
// announced: after the run checked where the entry lands, before the entry is written.
class FolderSwapOnExtracting : public testing_support::RecordingRunEvents {
public:
    FolderSwapOnExtracting(fs::path folder, fs::path outside) : folder_(std::move(folder)), outside_(std::move(outside)) {}
    void StatusLine(const std::string& line) override {
        RecordingRunEvents::StatusLine(line);
        if (swapped_ || line.find("Extracting") == std::string::npos) return;
        swapped_ = true;
        fs::rename(folder_, folder_.string() + ".moved");
        fs::create_directory_symlink(outside_, folder_);
    }

private:
    fs::path folder_;
    fs::path outside_;
    bool swapped_ = false;
};

TEST_F(PatchApplicationTest, FolderSwappedForALinkBetweenCheckAndWriteLandsNothingOutside) {
    fs::create_directories(top_ / "outside");
    Install("release/x.txt", "old");
    Source("1202/release/x.txt", "new");
    Zip();
    FolderSwapOnExtracting events(install_ / "release", top_ / "outside");
    update::RunState run{events};

    EXPECT_EQ(update::ApplyArchive(run, PatchVolume{true, 1202, 0}), update::ApplyResult::Failed);

    EXPECT_EQ(Boxes(), (std::vector<std::string>{kFailedUpdate}));
    EXPECT_TRUE(fs::is_empty(top_ / "outside"));
    EXPECT_EQ(ReadFileBytes(install_ / "release.moved/x.txt"), "old");
}

// ---- disk space ----

TEST_F(PatchApplicationTest, TooLittleRoomForTheExtractionIsRefusedBeforeWriting) {
    Source("1202/a.bin", Noise(1536 * 1024, 6));
    Source("1202/b.bin", Noise(1024 * 1024, 7));
    Zip();
    fakeFreeBytes = 1024 * 1024 + 5;
    update::SetFreeSpaceQuery(&FakeFreeSpace);

    EXPECT_EQ(update::ApplyArchive(run_, PatchVolume{true, 1202, 0}), update::ApplyResult::Failed);

    const auto boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "There is not enough free disk space to update: 3 MB are needed, 1 MB are available.");
    EXPECT_EQ(boxes[0].flags, 0x50030u);
    EXPECT_EQ(boxes[1].text, kFailedUpdate);
    EXPECT_FALSE(fs::exists(install_ / "a.bin"));
    EXPECT_FALSE(fs::exists(install_ / "b.bin"));
}

// The box's text when 3 MB are needed (2.5 MiB rounded up) and 1 MB is available (1 MiB and a
// few bytes rounded down): the configured NotEnoughDiskSpace text with its placeholders filled,
// or the built-in one without it.
struct DiskSpaceTextCase {
    const char* name;
    std::string configured;  // empty: the configuration gives no text
    std::string shown;
};

void PrintTo(const DiskSpaceTextCase& c, std::ostream* os) { *os << c.name; }

class DiskSpaceTextTest : public PatchApplicationTest, public testing::WithParamInterface<DiskSpaceTextCase> {};

TEST_P(DiskSpaceTextTest, BoxShowsTheConfiguredTextFilled) {
    Source("1202/a.bin", Noise(1536 * 1024, 6));
    Source("1202/b.bin", Noise(1024 * 1024, 7));
    Zip();
    fakeFreeBytes = 1024 * 1024 + 5;
    update::SetFreeSpaceQuery(&FakeFreeSpace);
    UpdaterConfig.NotEnoughDiskSpace = GetParam().configured;

    EXPECT_EQ(update::ApplyArchive(run_, PatchVolume{true, 1202, 0}), update::ApplyResult::Failed);

    EXPECT_EQ(Boxes(), (std::vector<std::string>{GetParam().shown, kFailedUpdate}));
    EXPECT_EQ(boxes_.Boxes().at(0).flags, 0x50030u);
    EXPECT_FALSE(fs::exists(install_ / "a.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskSpaceTextTest,
    testing::Values(
        DiskSpaceTextCase{"built_in_without_the_key", "",
                          "There is not enough free disk space to update: 3 MB are needed, 1 MB are available."},
        DiskSpaceTextCase{"placeholders_filled", "Needed: {needed} MB. Free: {available} MB.",
                          "Needed: 3 MB. Free: 1 MB."},
        DiskSpaceTextCase{"no_placeholders", "The disk is full.", "The disk is full."},
        DiskSpaceTextCase{"placeholder_twice", "{needed} MB ({needed} MB), {available}",
                          "3 MB (3 MB), 1"},
        DiskSpaceTextCase{"unknown_braces_left_as_they_are", "{free} {available MB} {} {{needed}} {needed",
                          "{free} {available MB} {} {3} {needed"},
        DiskSpaceTextCase{"placeholders_side_by_side", "{available}{needed}", "13"},
        DiskSpaceTextCase{"printf_conversions_stay_text", "%s %d %n%% {needed}", "%s %d %n%% 3"},
        DiskSpaceTextCase{"korean_text", "디스크 공간: {needed} MB 필요, {available} MB 남음",
                          "디스크 공간: 3 MB 필요, 1 MB 남음"}),
    testing_support::CaseName());

TEST_F(PatchApplicationTest, TooLittleRoomForTheMergeLeavesThePackUntouched) {
    InstallPack("release/data.pkq", {{"big.bin", Noise(3 * 1024 * 1024, 8), 0}});
    const std::string installedBytes = ReadFileBytes(install_ / "release/data.pkq");
    SourcePack("1202/release/data.pkq", kNewFiles);
    Zip();
    const auto sourceSize = fs::file_size(top_ / "src/1202/release/data.pkq");
    // Room for the source, not for the pack written anew beside the old one.
    fakeFreeBytes = sourceSize + 1024 * 1024;
    update::SetFreeSpaceQuery(&FakeFreeSpace);

    EXPECT_EQ(update::ApplyArchive(run_, PatchVolume{true, 1202, 0}), update::ApplyResult::Failed);

    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "There is not enough free disk space to update: 4 MB are needed, 1 MB are available.",
                           kFailedUpdate}));
    EXPECT_TRUE(ReadFileBytes(install_ / "release/data.pkq") == installedBytes);
    EXPECT_FALSE(fs::exists(install_ / "release/data.pkq.backup"));
    EXPECT_EQ(run_.mergeInProgress.load(), 0);
}

TEST(FreeSpaceTest, QueryTellsTheRoomOfARealFileSystem) {
    testing_support::TempDir dir;
    const auto bytes = update::QueryFreeSpace(dir.Path().string());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 0u);
    EXPECT_FALSE(update::QueryFreeSpace((dir / "missing/deeper").string()).has_value());
}

}  // namespace
