// The cancel question at every stage of a run, with the run's fixed pauses on as a player meets
// them: a stop the player confirms never shows Complete, never deletes what was downloaded, never
// starts the game, never ends in a failure box, leaves the installation at its recorded revision,
// and Update (or the next start) finishes the work.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "tests/e2e/update_session.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using e2e::EventsOf;
using e2e::IsBox;
using e2e::Published;
using e2e::Scenario;
using e2e::StatusStarts;
using e2e::VarValues;
using testing_support::JsonEvent;

constexpr long long kQuestionBox = 0x50024;
// The question stays open this long before it is answered: a worker the question failed to hold
// would have gone on meanwhile.
constexpr auto kThinkingTime = std::chrono::milliseconds(500);
const std::vector<std::string> kWithPauses = {"UPDATER_NO_PAUSES=0"};

std::string T(const char* key) { return e2e::UpdateSessionTest::Text(key); }

// Tells, event by event, whether the moment to press the button has come.
using Moment = std::function<std::function<bool(const JsonEvent&)>()>;

bool IsStatus(const JsonEvent& e, const std::function<bool(const std::string&)>& matches) {
    return e.Text("ev") == "var" && e.Text("name") == "status" && matches(e.Text("value"));
}

// The download of 1201.zip has just ended: its bar is full.
std::function<bool(const JsonEvent&)> DownloadEnded() {
    auto downloading = std::make_shared<bool>(false);
    return [downloading](const JsonEvent& e) {
        if (IsStatus(e, [](const std::string& v) { return v == T("Downloading") + " '1201.zip'"; })) *downloading = true;
        return *downloading && e.Text("ev") == "frame" && e.Text("clip") == "pm2" && e.Number("frame") == 100;
    };
}

struct StopCase {
    const char* name;
    Scenario (*scenario)();
    const char* rateLimit;      // nginx limit_rate for the patch files, "" for none
    Moment moment;              // when the player presses the button showing Cancel
    bool updateInTheSameRun;    // else the updater ends after the stop and a second start finishes
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

Scenario Large() { return e2e::LargeRevisionScenario(600 * 1024); }
// Its movie takes a while to extract: a press as its application begins lands before its end.
Scenario LargeToApply() { return e2e::LargeRevisionScenario(16 * 1024 * 1024); }

class StopTest : public e2e::UpdateSessionTest, public testing::WithParamInterface<StopCase> {
protected:
    // The events of the stopped run so far must show no failure and no end.
    void ExpectNothingFailedOrEnded(const std::vector<JsonEvent>& events) {
        const auto statuses = VarValues(events, "status");
        for (const char* key : {"Complete", "Repairing"}) {
            EXPECT_EQ(std::count(statuses.begin(), statuses.end(), T(key)), 0) << key << Tail(events);
        }
        for (const auto& status : statuses) EXPECT_EQ(status.find(T("Fail")), std::string::npos) << status;
        const auto boxes = EventsOf(events, "box");
        ASSERT_EQ(boxes.size(), 1u) << Tail(events);
        EXPECT_EQ(boxes[0].Number("flags"), kQuestionBox);
        EXPECT_TRUE(EventsOf(events, "launch").empty());
    }
};

TEST_P(StopTest, StoppedRunKeepsItsFilesAndUpdateFinishes) {
    const StopCase& c = GetParam();
    const Scenario scenario = c.scenario();
    testing_support::NginxServer::Options options;
    if (*c.rateLimit != '\0') options.extraServerConfig = std::string("location /patch/ { limit_rate ") + c.rateLimit + "; }";
    const Published published = e2e::PublishScenario(site_.Path(), scenario);
    StartServer(options);
    // Starting the game directly: a stop that the run ignored would start it.
    Install(scenario.game, 1200, 1, 0);
    const e2e::GameTree before = e2e::ReadTree(install_.Path());

    auto child = Launch({}, kWithPauses);
    std::vector<JsonEvent> events;
    ASSERT_TRUE(ReadUntil(*child, events, c.moment(), 60000)) << Tail(events);
    child->WriteLine("Btn");
    ASSERT_TRUE(ReadUntil(*child, events, IsBox)) << Tail(events);
    ASSERT_EQ(events.back().Number("flags"), kQuestionBox);
    std::this_thread::sleep_for(kThinkingTime);
    child->WriteLine("yes");
    ASSERT_TRUE(ReadUntil(*child, events, VarIs("Btn_Down_Text", Text("Update")))) << Tail(events);

    if (c.updateInTheSameRun) {
        // Update starts a new run once the stopped one has returned.
        bool restarted = false;
        for (int attempt = 0; attempt < 40 && !restarted; ++attempt) {
            child->WriteLine("Btn");
            restarted = ReadUntil(*child, events, VarIs("Btn_Down_Text", Text("Cancel")), 500);
        }
        ASSERT_TRUE(restarted) << Tail(events);
        std::vector<JsonEvent> stopped(events.begin(), events.end() - 1);
        ExpectNothingFailedOrEnded(stopped);
        // Until Update was pressed, the status said the run had stopped.
        EXPECT_EQ(VarValues(stopped, "status").back(), kUpdateStoppedText) << Tail(stopped);
        child->CloseInput();
        ReadRest(*child, events);
        EXPECT_EQ(child->Wait(60000), 0);
    } else {
        // With input at its end the updater goes once the stopped run has returned.
        child->CloseInput();
        ReadRest(*child, events);
        EXPECT_EQ(child->Wait(60000), kExitClosedBeforeComplete);
        ExpectNothingFailedOrEnded(events);
        EXPECT_EQ(VarValues(events, "Btn_Up_Text").back(), Text("Update"));
        EXPECT_EQ(VarValues(events, "status").back(), kUpdateStoppedText) << Tail(events);
        EXPECT_EQ(testing_support::ReadFileBytes(install_ / "updater.revision.txt"), "1200");
        EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
        // What was downloaded stays, whole.
        for (const std::string& name : published.patchFiles.at(1201)) {
            const std::string kept = testing_support::ReadFileBytes(install_ / name);
            EXPECT_TRUE(kept == testing_support::ReadFileBytes(site_ / "patch" / name))
                << name << " is not the server's (" << kept.size() << " bytes)";
        }
        // Packs are the recorded revision's: the merge under way was put back.
        const e2e::GameTree stopped = e2e::ReadTree(install_.Path());
        for (const auto& [pack, entries] : before.packs) {
            ASSERT_TRUE(stopped.packs.contains(pack)) << pack << " unreadable or missing";
            EXPECT_TRUE(stopped.packs.at(pack) == entries) << pack;
        }
        events.clear();
        child = Launch({}, kWithPauses);
        child->CloseInput();
        ReadRest(*child, events);
        EXPECT_EQ(child->Wait(60000), 0);
    }

    // The work is finished and the game started, once.
    EXPECT_EQ(VarValues(events, "status").back(), Text("Complete")) << Tail(events);
    EXPECT_EQ(EventsOf(events, "launch").size(), 1u);
    for (const auto& box : EventsOf(events, "box")) EXPECT_EQ(box.Number("flags"), kQuestionBox) << box.Text("text");
    EXPECT_EQ(e2e::TreeDifferences(Expected(scenario, published, 1201, false), e2e::ReadTree(install_.Path())), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopTest,
    testing::Values(
        StopCase{"right_after_the_last_download", Large, "256k", DownloadEnded, false},
        StopCase{"while_applying", LargeToApply, "", [] { return StatusStarts(T("Updating") + " '1201'"); }, true},
        StopCase{"while_merging", e2e::MergeHeavyScenario, "",
                 [] { return StatusStarts("1201.zip " + T("Merging")); }, false},
        StopCase{"while_merging_then_update", e2e::MergeHeavyScenario, "",
                 [] { return StatusStarts("1201.zip " + T("Merging")); }, true}),
    testing_support::CaseName());

// The player presses Cancel as the run reaches its end. Either the question holds the run and a
// Yes stops it (Update then finishes), or the run was already reporting its end and nothing is
// asked; never does a Yes meet a run that has ended.
TEST_F(StopTest, CancelAsTheRunFinishesIsHeldOrNotAsked) {
    const Scenario scenario = e2e::LargeRevisionScenario(64 * 1024);
    const Published published = e2e::PublishScenario(site_.Path(), scenario);
    StartServer();
    Install(scenario.game);

    auto child = Launch({}, kWithPauses);
    std::vector<JsonEvent> events;
    ASSERT_TRUE(ReadUntil(*child, events, VarIs("p1", "100%"), 60000)) << Tail(events);
    child->WriteLine("Btn");
    ASSERT_TRUE(ReadUntil(*child, events, [](const JsonEvent& e) {
        return IsBox(e) || (e.Text("ev") == "var" && e.Text("name") == "Btn_Down_Text" && e.Text("value") == T("Start"));
    })) << Tail(events);
    if (IsBox(events.back())) {
        EXPECT_EQ(events.back().Number("flags"), kQuestionBox);
        std::this_thread::sleep_for(kThinkingTime);
        child->WriteLine("yes");
        ASSERT_TRUE(ReadUntil(*child, events, VarIs("Btn_Down_Text", Text("Update")))) << Tail(events);
        bool restarted = false;
        for (int attempt = 0; attempt < 40 && !restarted; ++attempt) {
            child->WriteLine("Btn");
            restarted = ReadUntil(*child, events, VarIs("Btn_Down_Text", Text("Cancel")), 500);
        }
        ASSERT_TRUE(restarted) << Tail(events);
        ASSERT_TRUE(ReadUntil(*child, events, VarIs("Btn_Down_Text", Text("Start")), 60000)) << Tail(events);
    }
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), 0);

    const auto boxes = EventsOf(events, "box");
    for (const auto& box : boxes) EXPECT_EQ(box.Number("flags"), kQuestionBox) << box.Text("text");
    EXPECT_EQ(VarValues(events, "status").back(), Text("Complete"));
    EXPECT_EQ(VarValues(events, "Btn_Up_Text").back(), Text("Start"));
    const e2e::GameTree actual = e2e::ReadTree(install_.Path());
    // Stopped after 1201 was recorded, the run kept its patch file; the run Update started removed
    // it as a file of an installed revision, so nothing is left over either way.
    EXPECT_FALSE(actual.files.contains("1201.zip"));
    EXPECT_EQ(e2e::TreeDifferences(Expected(scenario, published, 1201, false), actual), "");
}

}  // namespace
