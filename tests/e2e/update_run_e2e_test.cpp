// End-to-end update runs: the headless updater brings a game installation up to date from a real
// HTTP patch server, and its events, files, packs and launches are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "settings/exit_codes.h"
#include "tests/e2e/update_session.h"
#include "tests/support/case_name.h"
#include "ui/transfer_texts.h"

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

// Flags value that the box events of failure boxes and of the merging warning carry; the tests
// compare each box's "flags" number against it.
constexpr long long kFailureBox = 0x50030;
// Flags value expected on the question box that the Cancel button raises during a download.
constexpr long long kQuestionBox = 0x50024;

// Drops the last character, the percent sign, and parses the rest, so "37%" gives 37; an empty
// text leaves nothing to parse and std::stoi throws, so callers must skip the empty reset value.
int PercentValue(const std::string& text) { return std::stoi(text.substr(0, text.size() - 1)); }

// Fixture that adds to the session fixture the steps every test here repeats: preparing server and
// installation, running the updater to its end, answering boxes and checking the install folder
// and launch records.
class UpdateRunTest : public e2e::UpdateSessionTest {
protected:
    // Publishes the scenario, starts the server and installs its game at `revision`.
    Published Prepare(const Scenario& scenario, int revision = 1200, int directlyRun = 0, int windowMode = 0,
                      const testing_support::NginxServer::Options& options = {}) {
        // The returned Published tells the tests which patch files each revision was split into,
        // for example several volumes for 1202.
        const Published published = e2e::PublishScenario(site_.Path(), scenario);
        // Options carry extra nginx configuration, such as a limit_rate for the patch location
        // that keeps a download running long enough to act during it.
        StartServer(options);
        Install(scenario.game, revision, directlyRun, windowMode);
        return published;
    }

    // Blocks until the updater process ends and returns every event it printed; the exit code is
    // written through the reference, so callers set it to -1 first.
    std::vector<JsonEvent> Run(const std::vector<std::string>& arguments, int& exitCode) {
        return RunToEnd(arguments, "", exitCode);
    }

    // Answers every box with ok, but only after the dialog had a moment to show what the run
    // posted before the box: a box answered at once ends the process before that is shown.
    std::vector<JsonEvent> RunAnsweringBoxes(int& exitCode, const std::vector<std::string>& arguments = {}) {
        // The loop stops on the first exit event or when no box or exit arrives within 60000 ms;
        // each box gets one "ok" line.
        auto child = Launch(arguments);
        std::vector<JsonEvent> events;
        const auto boxOrExit = [](const JsonEvent& e) { return e.Text("ev") == "box" || e.Text("ev") == "exit"; };
        while (ReadUntil(*child, events, boxOrExit, 60000) && events.back().Text("ev") == "box") {
            // The predicate never matches, so this call only collects the events that arrive
            // during the 300 ms pause before the answer is written.
            ReadUntil(*child, events, [](const JsonEvent&) { return false; }, 300);
            child->WriteLine("ok");
        }
        // Closing input after the last box lets the process see no further commands and finish.
        child->CloseInput();
        ReadRest(*child, events);
        exitCode = child->Wait(60000);
        return events;
    }

    // Looks only in the installation root, where patch files, lists and partial downloads are
    // kept.
    bool PatchFilePresent(const std::string& name) const { return fs::exists(install_ / name); }

    // The runner of the launch event ("" for a program started directly).
    std::string RunnerWords(bool windowsGame) const {
        // The fake runner's path followed by its own switch, as the launch event reports it for a
        // game started through the runner.
        return windowsGame ? (launches_ / "fake-wine").string() + " --fake-wine" : "";
    }
    // What the recorded command line holds before the game's parameters: the runner's own word
    // and the program, for a game started through the runner.
    std::string ProgramWords(bool windowsGame) const {
        // Ends with a space so the game's parameters can be appended directly, as the fake program
        // records them on one line.
        return windowsGame ? "--fake-wine " + install_.Path().string() + "/release/vy.exe " : "";
    }
};

// The overall bar only moves forward and ends full; the button ends on the Start text.
void ExpectFinishedProgress(const std::vector<JsonEvent>& events) {
    // p1 holds every value the overall bar took: the empty reset, then "0%", then the progress of
    // the run.
    const auto p1 = VarValues(events, "p1");
    ASSERT_GE(p1.size(), 3u);
    EXPECT_EQ(p1[0], "");
    EXPECT_EQ(p1[1], "0%");
    EXPECT_EQ(p1.back(), "100%");
    // Starts at the third value because the first one is empty and cannot be parsed; from "0%" on
    // each value must be at least the one before it.
    for (std::size_t i = 2; i < p1.size(); ++i) {
        EXPECT_LE(PercentValue(p1[i - 1]), PercentValue(p1[i])) << "p1 went back at " << i;
    }
    const auto frames = EventsOf(events, "frame");
    // Stays -1 when no pm1 frame event exists at all, which then fails the check against 100.
    long long lastPm1 = -1;
    for (const auto& frame : frames) {
        if (frame.Text("clip") == "pm1") lastPm1 = frame.Number("frame");
    }
    EXPECT_EQ(lastPm1, 100);
    const auto caption = VarValues(events, "Btn_Up_Text");
    ASSERT_FALSE(caption.empty());
    // The caption shows Cancel while the run goes and Start once it has finished; both the first
    // and last values are checked.
    EXPECT_EQ(caption.front(), e2e::UpdateSessionTest::Text("Cancel"));
    EXPECT_EQ(caption.back(), e2e::UpdateSessionTest::Text("Start"));
    EXPECT_EQ(VarValues(events, "Btn_Over_Text").back(), e2e::UpdateSessionTest::Text("Start"));
    EXPECT_EQ(VarValues(events, "Btn_Down_Text").back(), e2e::UpdateSessionTest::Text("Start"));
}

// Installs revision 1200, serves 1201 to 1203 plus a prepared 1204, and checks the whole
// installation against the model of 1203.
TEST_F(UpdateRunTest, FullRunBringsTheGameFrom1200To1203) {
    const Scenario scenario = e2e::StandardScenario();
    const Published published = Prepare(scenario);
    const auto statusLines = ExpectedStatusLines(scenario, published);

    int exitCode = -1;
    const auto events = Run({}, exitCode);
    EXPECT_EQ(exitCode, 0);
    // The status variable is first reset to the empty text, then takes each expected status line
    // in order.
    std::vector<std::string> expectedStatus = {""};
    expectedStatus.insert(expectedStatus.end(), statusLines.begin(), statusLines.end());
    EXPECT_EQ(VarValues(events, "status"), expectedStatus);
    ExpectFinishedProgress(events);
    // No box and no launch: the installation is not set to start the game directly, and no Start
    // command is written.
    EXPECT_TRUE(EventsOf(events, "box").empty());
    EXPECT_TRUE(EventsOf(events, "launch").empty());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Text("ev"), "exit");

    const GameTree expected = Expected(scenario, published, 1203, true);
    EXPECT_EQ(TreeDifferences(expected, ReadTree(install_.Path())), "");
    // The revision file holds only the number, with no line end.
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1203");
    EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
    // Every patch file of an applied revision, split volumes included, is deleted after its
    // application.
    for (int revision : {1201, 1202, 1203}) {
        for (const auto& name : published.patchFiles.at(revision)) EXPECT_FALSE(PatchFilePresent(name)) << name;
    }
    // The prepared file for the next revision is fetched ahead and kept.
    EXPECT_TRUE(PatchFilePresent("1204.zip"));
    // The split revision really came in several volumes.
    EXPECT_GE(published.patchFiles.at(1202).size(), 4u);
}

// A download of hundreds of buffers and an extraction of as many: the progress events come a
// few a second per variable or clip and end on the last values, while every status and caption
// comes in order; the caption Start before the status Complete. The overall bar moves during
// the first download.
TEST_F(UpdateRunTest, ProgressEventsAreThinnedOutAndEndOnTheLastValues) {
    // A single revision of 6 MiB (6 << 20 bytes); with the patch location limited to 3 MB a second
    // its download lasts around two seconds, long enough for many progress updates.
    const Scenario scenario = e2e::LargeRevisionScenario(6u << 20);
    testing_support::NginxServer::Options options;
    options.extraServerConfig = "location /patch/ { limit_rate 3m; }";
    const Published published = Prepare(scenario, 1200, 0, 0, options);
    const std::string archive = published.patchFiles.at(1201).back();
    const auto archiveSize = fs::file_size(site_ / "patch" / archive);
    // 400 buffers of 8192 bytes make 3,276,800 bytes, so the archive surely spans hundreds of
    // buffers and would flood the events if each buffer were reported.
    ASSERT_GT(archiveSize, 400u * 8192u);

    int exitCode = -1;
    const auto start = std::chrono::steady_clock::now();
    const auto events = Run({}, exitCode);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(exitCode, 0);

    // Every event that is not progress, in order, and the progress events of each family.
    std::vector<std::string> others;
    std::map<std::string, int> progress;
    for (const JsonEvent& e : events) {
        const std::string ev = e.Text("ev");
        // Var events are grouped by variable name and frame events by clip; every other event gets
        // an empty name and goes to the ordered list.
        const std::string name = ev == "var" ? e.Text("name") : ev == "frame" ? e.Text("clip") : "";
        if (name == "p1" || name == "p2" || name == "pm1" || name == "pm2" || name == "amount" || name == "speed" ||
            name == "timeleft") {
            ++progress[ev + " " + name];
        } else {
            // Each non-progress event becomes one "event name value" string, which later lets the
            // order of captions and statuses be checked with a plain search.
            others.push_back(ev + " " + name + " " + (ev == "var" ? e.Text("value") : ""));
        }
    }
    // One progress event per 250 ms interval, plus one; for example 2.6 s elapsed gives 10 + 1 =
    // 11 intervals. The bound adds one more, and one for each non-progress event, each of which
    // may come with a progress update of its own.
    const auto intervals = static_cast<int>(elapsed / std::chrono::milliseconds(250)) + 1;
    const int bound = intervals + 1 + static_cast<int>(others.size());
    for (const auto& [family, count] : progress) {
        EXPECT_LE(count, bound) << family << " in " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                                << " ms";
    }
    // About 800 buffers for download and extraction together; fewer than 200 p2 updates shows they
    // were thinned out.
    EXPECT_LT(progress["var p2"], 200) << "one a buffer would be above 800";

    // The last values are there: the whole archive's amount before its application began.
    const auto amounts = VarValues(events, "amount");
    // The amount text of a complete transfer, whole size out of whole size, must appear, so the
    // final download value was not dropped by the thinning.
    EXPECT_NE(std::find(amounts.begin(), amounts.end(), ui::AmountText(archiveSize, archiveSize)), amounts.end())
        << testing::PrintToString(amounts);
    // A completed run shows no transfer.
    EXPECT_EQ(amounts.back(), "");
    EXPECT_EQ(VarValues(events, "speed").back(), "");
    ExpectFinishedProgress(events);
    // The exact status sequence of a one-revision run: reset, checking, preparing, downloading the
    // archive, updating 1201, extracting its one entry, complete.
    EXPECT_EQ(VarValues(events, "status"),
              (std::vector<std::string>{"", Text("Checking"), Text("Prepairing"), Text("Downloading") + " '" + archive + "'",
                                        Text("Updating") + " '1201'",
                                        "1201.zip " + Text("Extracting") + " 'release/readme.txt'",
                                        Text("Complete")}));

    // The caption Start comes before the status Complete.
    const auto startCaption = std::find(others.begin(), others.end(), "var Btn_Up_Text " + Text("Start"));
    const auto complete = std::find(others.begin(), others.end(), "var status " + Text("Complete"));
    EXPECT_LT(startCaption - others.begin(), complete - others.begin());

    // The overall bar moved while the archive came: 50% is the end of its download.
    bool downloading = false;
    bool movedBetween = false;
    for (const JsonEvent& e : events) {
        if (e.Text("ev") != "var") continue;
        if (e.Text("name") == "status") downloading = e.Text("value").starts_with(Text("Downloading"));
        if (downloading && e.Text("name") == "p1") {
            const int percent = PercentValue(e.Text("value"));
            // Strictly between 0 and 50: the bar moved before the download finished rather than
            // jumping at its end.
            movedBetween = movedBetween || (percent > 0 && percent < 50);
        }
    }
    EXPECT_TRUE(movedBetween);
}

// A second run on an installation already at 1203 checks, asks for the prepared file once more and
// completes, changing nothing.
TEST_F(UpdateRunTest, SecondRunWithNothingToDoCompletesAtOnce) {
    const Scenario scenario = e2e::StandardScenario();
    const Published published = Prepare(scenario);
    int exitCode = -1;
    Run({}, exitCode);
    ASSERT_EQ(exitCode, 0);
    // Snapshot of the tree after the first run, compared with the tree after the second one.
    const GameTree afterFirst = ReadTree(install_.Path());

    const auto events = Run({}, exitCode);
    EXPECT_EQ(exitCode, 0);
    // The prepared file is complete: asked for once more, nothing transferred.
    EXPECT_EQ(VarValues(events, "status"),
              (std::vector<std::string>{"", Text("Checking"), Text("Prepairing"), Text("Downloading") + " '1204.zip'",
                                        Text("Complete")}));
    ExpectFinishedProgress(events);
    EXPECT_TRUE(EventsOf(events, "box").empty());
    EXPECT_EQ(TreeDifferences(afterFirst, ReadTree(install_.Path())), "");
}

// Both lists and every patch file of 1201 to 1203 are copied next to the game, and the run is
// given the "manualy" argument, after which no request must reach the server.
TEST_F(UpdateRunTest, ManualModeAppliesLocalFilesWithoutAnyRequest) {
    const Scenario scenario = e2e::StandardScenario();
    const Published published = Prepare(scenario);
    for (const char* list : {"revisions_v2.txt", "prepare_revision_v2.txt"}) {
        fs::copy_file(site_ / "patch" / list, install_ / list);
    }
    for (int revision : {1201, 1202, 1203}) {
        for (const auto& name : published.patchFiles.at(revision)) fs::copy_file(site_ / "patch" / name, install_ / name);
    }

    int exitCode = -1;
    const auto events = Run({"manualy"}, exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto boxes = EventsOf(events, "box");
    ASSERT_EQ(boxes.size(), 1u);
    // Manual mode ends with exactly one box, whose flags differ from the failure and question
    // boxes.
    EXPECT_EQ(boxes[0].Number("flags"), 0x50040);
    EXPECT_EQ(VarValues(events, "status").back(), Text("Complete"));
    EXPECT_EQ(VarValues(events, "p1").back(), "100%");
    EXPECT_EQ(TreeDifferences(Expected(scenario, published, 1203, false), ReadTree(install_.Path())), "");
    // An empty access log proves the run made no request at all, not even for the lists.
    EXPECT_EQ(server_->AccessLog(), std::vector<std::string>{});
}

// The first half of the served 1201.zip is placed under its own name, as an interrupted download
// would leave it; the run must fetch only the rest.
TEST_F(UpdateRunTest, PartialPatchFileIsResumedWithARangeRequest) {
    const Scenario scenario = e2e::StandardScenario();
    const Published published = Prepare(scenario);
    const std::string whole = ReadFileBytes(site_ / "patch/1201.zip");
    // Integer division: for a 10001-byte archive half is 5000 and the resumed request must deliver
    // the remaining 5001 bytes.
    const std::size_t half = whole.size() / 2;
    install_.Write("1201.zip", whole.substr(0, half));

    int exitCode = -1;
    Run({}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1203");
    EXPECT_EQ(TreeDifferences(Expected(scenario, published, 1203, true), ReadTree(install_.Path())), "");
    std::vector<std::string> requests;
    for (const std::string& line : server_->AccessLog()) {
        if (line.find("/patch/1201.zip") != std::string::npos) requests.push_back(line);
    }
    // Exactly one request for 1201.zip: the file was not fetched again from its start.
    ASSERT_EQ(requests.size(), 1u);
    // "$connection $connection_requests $status $request_method $uri $http_range $body_bytes_sent"
    EXPECT_NE(requests[0].find(" 206 GET /patch/1201.zip bytes=" + std::to_string(half) + "- " +
                               std::to_string(whole.size() - half)),
              std::string::npos)
        << requests[0];
}

// Leftovers of a run killed or cancelled before the revision file moved on, found once it has: the
// next run removes them as it starts, even when it fails later, and keeps what is still to come.
TEST_F(UpdateRunTest, PatchFilesOfInstalledRevisionsAreRemovedWhenTheRunStarts) {
    // Installed at 1201, so every patch file of 1200 and 1201, partial ones and their validators
    // included, is a leftover.
    const Scenario scenario = e2e::StandardScenario();
    Prepare(scenario, 1201);
    for (const char* name : {"1200.zip", "1201.zip", "1201.zip.part", "1201.zip.part.validator"}) {
        install_.Write(name, "left behind");
    }
    // Removing a volume of 1202 makes this run fail partway, showing the leftovers go already at
    // its start.
    fs::remove(site_ / "patch/1202.z02");

    int exitCode = -1;
    RunAnsweringBoxes(exitCode);
    // The failure box ends the process with the fatal-box exit code, and the revision stays at
    // 1201.
    EXPECT_EQ(exitCode, kExitFatalBox);
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1201");
    for (const char* name : {"1200.zip", "1201.zip", "1201.zip.part", "1201.zip.part.validator"}) {
        EXPECT_FALSE(PatchFilePresent(name)) << name;
    }
    // The first volume of 1202 was fetched before its sibling failed and stays for the next run.
    EXPECT_TRUE(PatchFilePresent("1202.z01"));
}

// One launch scenario: how the installation is set to start the game, what is written once the run
// finishes, and the parameters expected on the launch.
struct LaunchCase {
    const char* name;
    int directlyRun;
    int windowMode;
    std::vector<std::string> commandsAfterStart;  // written once the button offers Start
    // Expected both on the launch event and on the command line the fake game records.
    std::string params;
    bool windowsGame = false;  // started through the fake runner
};

// Lets googletest print a case by its name instead of its bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class LaunchAfterRunTest : public UpdateRunTest, public testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchAfterRunTest, StartsTheGameInItsFolderWithTheServiceSwitches) {
    const LaunchCase& c = GetParam();
    const Scenario scenario = e2e::StandardScenario();
    // Set before Prepare so the installation and the launch both use the chosen kind of game.
    windowsGame_ = c.windowsGame;
    Prepare(scenario, 1200, c.directlyRun, c.windowMode);

    auto child = Launch();
    std::vector<JsonEvent> events;
    // Cases with no commands rely on the directly-run setting; the others wait for Complete and
    // then press the button, possibly after choosing window mode.
    if (!c.commandsAfterStart.empty()) {
        // Complete comes after the Start caption, so a script waiting for it finds Start offered.
        ASSERT_TRUE(ReadUntil(*child, events, VarIs("status", Text("Complete")))) << Tail(events);
        EXPECT_EQ(VarValues(events, "Btn_Down_Text").back(), Text("Start"));
        for (const auto& command : c.commandsAfterStart) child->WriteLine(command);
    }
    // Closing input here ends the command stream; the updater must still have launched the game by
    // itself or through the button.
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), 0);

    // Started by the run itself, the game follows the Complete status at once: the process may
    // end before the dialog shows it.
    if (!c.commandsAfterStart.empty()) {
        EXPECT_EQ(VarValues(events, "status").back(), Text("Complete"));
    }
    const auto launches = EventsOf(events, "launch");
    ASSERT_EQ(launches.size(), 1u);
    const std::string root = install_.Path().string() + "/";
    EXPECT_EQ(launches[0].Text("file"), root + "release/vy.exe");
    EXPECT_EQ(launches[0].Text("params"), c.params);
    EXPECT_EQ(launches[0].Text("dir"), root + "release/");
    EXPECT_EQ(launches[0].Text("runner"), RunnerWords(c.windowsGame));
    EXPECT_GT(launches[0].Number("result"), 32);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Text("ev"), "exit");
    EXPECT_EQ(events.back().Number("code"), 0);
    // The fake program writes its command line and its working folder to launches.txt, possibly
    // after the updater has ended, so the file is awaited for up to 5000 ms; the folder is
    // compared in canonical form.
    EXPECT_EQ(e2e::WaitForFile(launches_ / "launches.txt", 5000),
              ProgramWords(c.windowsGame) + c.params + "\n" + fs::canonical(install_ / "release").string() + "\n");
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1203");
}

// Window mode 1 comes either from the installation setting or from the startwindow command sent
// after the run, as the fourth case shows with an installed mode of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchAfterRunTest,
    testing::Values(LaunchCase{"directly_run", 1, 0, {}, "-SERVICE -WINDOWMODE 0"},
                    LaunchCase{"directly_run_window_mode", 1, 1, {}, "-SERVICE -WINDOWMODE 1"},
                    LaunchCase{"start_button", 0, 0, {"Btn"}, "-SERVICE -WINDOWMODE 0"},
                    LaunchCase{"window_mode_chosen_after_the_run", 0, 0, {"startwindow", "Btn"},
                               "-SERVICE -WINDOWMODE 1"},
                    LaunchCase{"windows_game_directly_run", 1, 0, {}, "-SERVICE -WINDOWMODE 0", true},
                    LaunchCase{"windows_game_start_button", 0, 1, {"Btn"}, "-SERVICE -WINDOWMODE 1", true}),
    testing_support::CaseName());

// One self-patch scenario: where the marker comes from, the starting revision, and which patch
// files must remain or be gone when the game takes over.
struct SelfPatchCase {
    const char* name;
    bool markerInstalled;  // else the marker comes with revision 1201
    int installedRevision;
    int windowMode;
    int revisionAfter;
    std::vector<std::string> patchFilesLeft;
    std::vector<std::string> patchFilesGone;  // deleted, or never fetched
    bool windowsGame = false;                 // started through the fake runner
};

void PrintTo(const SelfPatchCase& c, std::ostream* os) { *os << c.name; }

class SelfPatchTest : public UpdateRunTest, public testing::WithParamInterface<SelfPatchCase> {};

TEST_P(SelfPatchTest, StopsAfterThatPatchFileAndHandsOverToTheGame) {
    const SelfPatchCase& c = GetParam();
    Scenario scenario = e2e::StandardScenario();
    // The marker file's contents, with CRLF line ends, which the run reads and leaves in place.
    const std::string marker = "[SelfPatch]\r\nRun=1\r\n";
    // Either the marker is already installed, or it arrives as a file of the first revision, 1201.
    if (c.markerInstalled) {
        scenario.game.files["release/patch/patch.ini"] = marker;
    } else {
        scenario.revisions[0].files.push_back({"1201/release/patch/patch.ini", marker});
    }
    windowsGame_ = c.windowsGame;
    Prepare(scenario, c.installedRevision, 0, c.windowMode);

    int exitCode = -1;
    const auto events = Run({}, exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto launches = EventsOf(events, "launch");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].Text("params"), "-SERVICE -WINDOWMODE " + std::to_string(c.windowMode));
    EXPECT_EQ(launches[0].Text("dir"), install_.Path().string() + "/release/");
    EXPECT_EQ(launches[0].Text("runner"), RunnerWords(c.windowsGame));
    const auto statuses = VarValues(events, "status");
    // No Complete status: the run stops after the patch file that carries or meets the marker and
    // starts the game instead of finishing.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Text("Complete")), 0);
    EXPECT_TRUE(EventsOf(events, "box").empty());
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), std::to_string(c.revisionAfter));
    for (const auto& name : c.patchFilesLeft) EXPECT_TRUE(PatchFilePresent(name)) << name;
    // Files listed as gone were either deleted after their application or never downloaded.
    for (const auto& name : c.patchFilesGone) EXPECT_FALSE(PatchFilePresent(name)) << name;
    // The marker is only read: it stays for the game.
    EXPECT_EQ(ReadFileBytes(install_ / "release/patch/patch.ini"), marker);
    EXPECT_EQ(e2e::WaitForFile(launches_ / "launches.txt", 5000),
              ProgramWords(c.windowsGame) + "-SERVICE -WINDOWMODE " + std::to_string(c.windowMode) + "\n" +
                  fs::canonical(install_ / "release").string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelfPatchTest,
    testing::Values(
        SelfPatchCase{"marker_brought_by_1201", false, 1200, 0, 1201, {}, {"1201.zip", "1202.z01", "1202.zip", "1204.zip"}},
        // A split volume changes no revision: nothing of 1202 is deleted before the hand-over.
        SelfPatchCase{"marker_installed_stops_after_a_split_volume", true, 1201, 1, 1201, {"1202.z01"},
                      {"1202.z02", "1202.zip", "1203.zip"}},
        SelfPatchCase{"windows_game_marker_brought_by_1201", false, 1200, 1, 1201, {},
                      {"1201.zip", "1202.z01", "1202.zip", "1204.zip"}, true}),
    testing_support::CaseName());

// One broken-server scenario: how the patch directory is damaged, the boxes expected in order, the
// last status and the revision left recorded.
struct FailureCase {
    const char* name;
    std::function<void(const fs::path& patchDirectory)> breakServer;
    std::vector<std::pair<long long, std::string>> boxes;  // flags and text, in order; {server}: its address
    std::string lastStatus;
    int revisionAfter;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public UpdateRunTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, EndsWithTheBoxesOfThatFailure) {
    const FailureCase& c = GetParam();
    const Scenario scenario = e2e::StandardScenario();
    Prepare(scenario);
    // The damage is done after publishing and installing, so only the updater run meets it.
    c.breakServer(site_ / "patch");

    int exitCode = -1;
    const auto events = RunAnsweringBoxes(exitCode);
    EXPECT_EQ(exitCode, kExitFatalBox);
    std::vector<std::pair<long long, std::string>> boxes;
    for (const auto& box : EventsOf(events, "box")) boxes.emplace_back(box.Number("flags"), box.Text("text"));
    auto expectedBoxes = c.boxes;
    for (auto& [flags, text] : expectedBoxes) {
        // Replaces every "{server}" (8 characters) with the server's base URL; the search restarts
        // from the text's start after each replacement.
        for (auto at = text.find("{server}"); at != std::string::npos; at = text.find("{server}")) {
            text.replace(at, 8, server_->BaseUrl());
        }
    }
    EXPECT_EQ(boxes, expectedBoxes);
    EXPECT_EQ(VarValues(events, "status").back(), c.lastStatus);
    EXPECT_TRUE(EventsOf(events, "launch").empty());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Text("ev"), "exit");
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), std::to_string(c.revisionAfter));
    // Packs are as the last recorded revision left them; no backup survives a failed run.
    const GameTree model = e2e::ModelAfter(scenario, c.revisionAfter);
    const GameTree actual = ReadTree(install_.Path());
    for (const char* pack : {"release/data.pkq", "release/sound.pkq"}) {
        // A pack that cannot be read counts as missing, so a corrupted pack fails here before the
        // comparison.
        ASSERT_TRUE(actual.packs.contains(pack)) << pack << " unreadable or missing";
        EXPECT_TRUE(actual.packs.at(pack) == model.packs.at(pack)) << pack;
    }
    // Staging files may remain after a failure, but none of them may be a backup or an arranged
    // copy.
    for (const auto& file : e2e::StagingFiles(install_.Path())) {
        EXPECT_EQ(file.find(".backup"), std::string::npos) << file;
        EXPECT_EQ(file.find(".arrange"), std::string::npos) << file;
    }
}

// Looks up a text without a fixture object, so the static case tables below can build their
// expected texts.
std::string Key(const char* key) { return e2e::UpdateSessionTest::Text(key); }

void Remove(const fs::path& path) { fs::remove(path); }
// Truncates and writes the bytes in binary mode, so the served file holds exactly those bytes.
void Replace(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

// Failures in the lists leave revision 1200; a missing 1202 volume leaves 1201 because 1201 was
// applied first; a missing prepared 1204 leaves 1203 after every revision was applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    testing::Values(
        FailureCase{"revision_list_missing", [](const fs::path& p) { Remove(p / "revisions_v2.txt"); },
                    {{kFailureBox, Key("FailedDownLoadList") +
                                       "\n\nrevisions_v2.txt\nCould not download {server}patch/revisions_v2.txt: the "
                                       "server answered with status 404 (626)"}},
                    Key("Prepairing") + " '" + Key("Fail") + "'", 1200},
        // A list beyond the size limit is refused like one that cannot be fetched.
        FailureCase{"revision_list_beyond_the_size_limit",
                    [](const fs::path& p) { Replace(p / "revisions_v2.txt", std::string(1024 * 1024 + 1, '\n')); },
                    {{kFailureBox, Key("FailedDownLoadList") +
                                       "\n\nrevisions_v2.txt\nCould not download {server}patch/revisions_v2.txt: the "
                                       "object has 1048577 bytes, more than the limit of 1048576 (626)"}},
                    Key("Prepairing") + " '" + Key("Fail") + "'", 1200},
        FailureCase{"prepare_list_missing", [](const fs::path& p) { Remove(p / "prepare_revision_v2.txt"); },
                    {{kFailureBox, Key("FailedDownLoadPrepareList") +
                                       "\n\nprepare_revision_v2.txt\nCould not download "
                                       "{server}patch/prepare_revision_v2.txt: the server answered with status 404 "
                                       "(641)"}},
                    Key("Prepairing") + " '" + Key("Fail") + "'", 1200},
        FailureCase{"revision_list_malformed",
                    [](const fs::path& p) { Replace(p / "revisions_v2.txt", "1201.zip\nnot a patch\n"); },
                    {{kFailureBox, Key("FailedAnalysisDownLoadList") + "\n\nrevisions_v2.txt (656)"}},
                    Key("Prepairing") + " '" + Key("Fail") + "'", 1200},
        FailureCase{"prepare_list_malformed",
                    [](const fs::path& p) { Replace(p / "prepare_revision_v2.txt", "1204.z03_01\n"); },
                    {{kFailureBox, Key("FailedAnalyDnLoadPrepareList") + "\n\nprepare_revision_v2.txt (671)"}},
                    Key("Prepairing") + " '" + Key("Fail") + "'", 1200},
        FailureCase{"split_volume_missing", [](const fs::path& p) { Remove(p / "1202.z02"); },
                    {{kFailureBox, "1202.z02 " + Key("FailedDownLoadFile") +
                                       "\nCould not download {server}patch/1202.z02: the server answered with "
                                       "status 404 (798)"}},
                    Key("Downloading") + " '" + Key("Fail") + "'", 1201},
        FailureCase{"prepared_file_missing", [](const fs::path& p) { Remove(p / "1204.zip"); },
                    {{kFailureBox, "1204.zip " + Key("FailedDownLoadFile") +
                                       "\nCould not download {server}patch/1204.zip: the server answered with "
                                       "status 404 (870)"}},
                    Key("Downloading") + " '" + Key("Fail") + "'", 1203},
        FailureCase{"archive_entry_damaged",
                    [](const fs::path& p) { e2e::DamageEntry(p / "1201.zip", "1201/release/bin/new.dll"); },
                    {{kFailureBox, Key("FailedUpdateFile")}, {kFailureBox, Key("PrefixError") + " (262)"}},
                    Key("Repairing"), 1200},
        FailureCase{"archive_not_a_zip",
                    [](const fs::path& p) { Replace(p / "1201.zip", std::string(70000, 'x')); },
                    {{kFailureBox, Key("FailedUpdateFile")}, {kFailureBox, Key("PrefixError") + " (262)"}},
                    Key("Repairing"), 1200},
        // The pack was merged before the damaged entry: its backup brings the old pack back.
        FailureCase{"archive_damaged_after_a_merge",
                    [](const fs::path& p) { e2e::DamageEntry(p / "1203.zip", "1203/release/extra.pkq"); },
                    {{kFailureBox, Key("FailedUpdateFile")}, {kFailureBox, Key("FailedUpdateFile") + " (900)"}},
                    Key("Updating") + " '" + Key("Fail") + "'", 1202}),
    testing_support::CaseName());

// A damaged archive fails its run once: its file goes with the failure, so the run after the
// server got it right downloads it again and succeeds.
TEST_F(UpdateRunTest, DamagedArchiveIsDownloadedAgainByTheNextRun) {
    // The served archive is damaged for the first run only; its good bytes are kept to restore the
    // server afterwards.
    const Scenario scenario = e2e::StandardScenario();
    Prepare(scenario);
    const fs::path served = site_ / "patch" / "1201.zip";
    const std::string good = ReadFileBytes(served);
    e2e::DamageEntry(served, "1201/release/bin/new.dll");

    int exitCode = -1;
    auto events = RunAnsweringBoxes(exitCode);
    EXPECT_EQ(exitCode, kExitFatalBox);
    std::vector<std::pair<long long, std::string>> boxes;
    for (const auto& box : EventsOf(events, "box")) boxes.emplace_back(box.Number("flags"), box.Text("text"));
    const std::vector<std::pair<long long, std::string>> failureBoxes = {
        {kFailureBox, Key("FailedUpdateFile")}, {kFailureBox, Key("PrefixError") + " (262)"}};
    EXPECT_EQ(boxes, failureBoxes);
    // The downloaded damaged archive is deleted along with the failure, so the next run cannot
    // reuse it.
    EXPECT_FALSE(PatchFilePresent("1201.zip"));
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1200");

    // With the server serving the good archive again, the second run must fetch it anew and reach
    // 1203 without a box.
    Replace(served, good);
    events = Run({}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(EventsOf(events, "box").empty()) << Tail(events);
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1203");
}

// Files the player placed by hand are the player's: a damaged one fails as before and stays.
TEST_F(UpdateRunTest, DamagedArchivePlacedByHandStays) {
    const Scenario scenario = e2e::StandardScenario();
    Prepare(scenario);
    // Lists and archive are placed by hand, and the run is given "manualy", so the files count as
    // the player's.
    for (const char* name : {"revisions_v2.txt", "prepare_revision_v2.txt", "1201.zip"}) {
        fs::copy_file(site_ / "patch" / name, install_ / name);
    }
    e2e::DamageEntry(install_ / "1201.zip", "1201/release/bin/new.dll");
    const std::string damaged = ReadFileBytes(install_ / "1201.zip");

    int exitCode = -1;
    const auto events = RunAnsweringBoxes(exitCode, {"manualy"});
    EXPECT_EQ(exitCode, kExitFatalBox);
    std::vector<std::string> texts;
    for (const auto& box : EventsOf(events, "box")) texts.push_back(box.Text("text"));
    EXPECT_NE(std::find(texts.begin(), texts.end(), Key("FailedUpdateFile")), texts.end()) << Tail(events);
    // Compared byte for byte: the damaged archive is neither deleted nor replaced.
    EXPECT_TRUE(ReadFileBytes(install_ / "1201.zip") == damaged);
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1200");
    // Manual mode made no request, so nothing could have replaced the damaged file from the
    // server.
    EXPECT_TRUE(server_->AccessLog().empty());
}

// The answer written to the cancel question, either "yes" or "no".
struct CancelCase {
    const char* name;
    std::string answer;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelTest : public UpdateRunTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, QuestionWhileDownloading) {
    const CancelCase& c = GetParam();
    // One larger revision served slowly, so that the question comes during its download.
    const Scenario scenario = e2e::LargeRevisionScenario(600 * 1024);
    testing_support::NginxServer::Options slow;
    slow.extraServerConfig = "location /patch/ { limit_rate 256k; }";
    const Published published = Prepare(scenario, 1200, 0, 0, slow);

    auto child = Launch();
    std::vector<JsonEvent> events;
    // The button is pressed only once the download of 1201.zip has been announced, so the question
    // arrives during it.
    ASSERT_TRUE(ReadUntil(*child, events, VarIs("status", Text("Downloading") + " '1201.zip'"))) << Tail(events);
    child->WriteLine("Btn");
    ASSERT_TRUE(ReadUntil(*child, events, [](const JsonEvent& e) { return e.Text("ev") == "box"; })) << Tail(events);
    EXPECT_EQ(events.back().Number("flags"), kQuestionBox);
    EXPECT_EQ(events.back().Text("text"), Text("CancelQuestion"));
    child->WriteLine(c.answer);
    // Input stays open until the box took the answer: at its end a question is answered No anyway.
    ASSERT_TRUE(ReadUntil(*child, events, [](const JsonEvent& e) { return e.Text("ev") == "answer"; }, 10000))
        << "the box never took the answer" << Tail(events);
    EXPECT_EQ(events.back().Text("value"), c.answer);

    if (c.answer == "yes") {
        // After Yes the run stops and the caption returns to Update.
        ASSERT_TRUE(ReadUntil(*child, events, VarIs("Btn_Down_Text", Text("Update")))) << Tail(events);
        // The button starts a new run only once the stopped one has returned.
        bool restarted = false;
        // Pressing the button again is retried up to 20 times, one second each, until the caption
        // shows Cancel, meaning a new run started.
        for (int attempt = 0; attempt < 20 && !restarted; ++attempt) {
            child->WriteLine("Btn");
            restarted = ReadUntil(*child, events, VarIs("Btn_Down_Text", Text("Cancel")), 1000);
        }
        ASSERT_TRUE(restarted) << Tail(events);
    }
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), 0);

    // Only the question box appears: neither answer leads to a failure box.
    const auto boxes = EventsOf(events, "box");
    ASSERT_EQ(boxes.size(), 1u);
    const auto statuses = VarValues(events, "status");
    // A cancelled download must not show up as a failed download in the status.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Text("Downloading") + " '" + Text("Fail") + "'"), 0);
    EXPECT_EQ(statuses.back(), Text("Complete"));
    // Checking shows twice when Yes stopped the run and the button restarted it, once when No let
    // the first run go on.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Text("Checking")), c.answer == "yes" ? 2 : 1);
    EXPECT_EQ(VarValues(events, "Btn_Up_Text").back(), Text("Start"));
    // Either way the installation ends at 1201.
    EXPECT_EQ(TreeDifferences(Expected(scenario, published, 1201, false), ReadTree(install_.Path())), "");
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelTest,
                         testing::Values(CancelCase{"no_keeps_running", "no"},
                                         CancelCase{"yes_stops_and_the_button_restarts", "yes"}),
                         testing_support::CaseName());

// One close scenario: the rate limit that keeps the run in the wanted phase, the status that
// triggers "close", and whether a warning is expected.
struct CloseCase {
    const char* name;
    std::string rateLimit;       // nginx limit_rate for the patch files, "" for none
    std::string statusStart;     // "close" is written once a status line starts with this
    bool mergingWarning;         // else the process ends at once
    int exitCode;                // closed before the run completed, or after (the merge goes on)
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseTest : public UpdateRunTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, CloseEndsAtOnceExceptDuringAMerge) {
    const CloseCase& c = GetParam();
    const Scenario scenario = e2e::MergeHeavyScenario();
    testing_support::NginxServer::Options options;
    if (!c.rateLimit.empty()) options.extraServerConfig = "location /patch/ { limit_rate " + c.rateLimit + "; }";
    const Published published = Prepare(scenario, 1200, 0, 0, options);

    auto child = Launch();
    std::vector<JsonEvent> events;
    const std::string start = c.statusStart;
    // Captures the copied prefix by reference; it lives until the test ends, beyond this call.
    ASSERT_TRUE(ReadUntil(*child, events, [&](const JsonEvent& e) {
        return e.Text("ev") == "var" && e.Text("name") == "status" && e.Text("value").starts_with(start);
    })) << Tail(events);
    child->WriteLine("close");
    // During a merge, close raises the merging warning; answering ok lets the merge finish and the
    // run complete with success.
    if (c.mergingWarning) {
        ASSERT_TRUE(ReadUntil(*child, events, [](const JsonEvent& e) { return e.Text("ev") == "box"; })) << Tail(events);
        EXPECT_EQ(events.back().Number("flags"), kFailureBox);
        EXPECT_EQ(events.back().Text("text"), Text("MergingWarning"));
        child->WriteLine("ok");
    }
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), c.exitCode);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Text("ev"), "exit");
    EXPECT_EQ(events.back().Number("code"), c.exitCode);
    EXPECT_EQ(EventsOf(events, "box").size(), c.mergingWarning ? 1u : 0u);
    if (c.mergingWarning) {
        EXPECT_EQ(VarValues(events, "status").back(), Text("Complete"));
        EXPECT_EQ(TreeDifferences(Expected(scenario, published, 1201, false), ReadTree(install_.Path())), "");
    } else {
        // Closed during the download, the revision stays 1200.
        EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1200");
        // Ended before the file was complete (or even created): its bytes wait under the partial
        // name, and the patch file's own name does not show yet.
        EXPECT_FALSE(PatchFilePresent("1201.zip"));
        // The error-code overload does not throw for a missing file; the check then accepts the
        // missing file or one shorter than the served archive.
        std::error_code missing;
        const auto size = fs::file_size(install_ / "1201.zip.part", missing);
        EXPECT_TRUE(missing || size < fs::file_size(site_ / "patch/1201.zip")) << size;
    }
}

// The download case is slowed to 1 MB a second so the close lands during it; the merge case needs
// no limit, since close is only sent once a merge status appears.
INSTANTIATE_TEST_SUITE_P(Cases, CloseTest,
                         testing::Values(CloseCase{"during_a_download", "1m", "Downloading '1201.zip'", false,
                                                   kExitClosedBeforeComplete},
                                         CloseCase{"during_a_merge", "", "1201.zip Merging", true, kExitSuccess}),
                         testing_support::CaseName());

}  // namespace
