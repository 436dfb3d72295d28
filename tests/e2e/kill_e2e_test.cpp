// Update runs killed at random moments (SIGKILL, several times in a row), some of them right after
// the player confirmed Cancel, and then let finish end in exactly the installation an
// uninterrupted run makes.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "tests/archive/archive_fixtures.h"
#include "tests/e2e/update_session.h"

namespace {

namespace fs = std::filesystem;
using e2e::GameTree;
using testing_support::JsonEvent;
using Clock = std::chrono::steady_clock;

constexpr int kScale = 24;            // about 25 MB of game and patches in all
constexpr int kSplitKiB = 1024;       // 1202 comes in several 1 MiB volumes
constexpr int kInstallations = 16;    // each one killed 1 to 3 times, then finished
constexpr unsigned kDefaultSeed = 20261212;
constexpr long long kQuestionBox = 0x50024;

// Where the run was when it was killed, from the last status line it showed.
std::string Phase(const std::string& status, bool ended) {
    const auto text = [](const char* key) { return e2e::UpdateSessionTest::Text(key); };
    if (ended) return "after the end";
    if (status.empty() || status == text("Checking")) return "start-up, staging check";
    if (status == text("Prepairing")) return "lists";
    if (status.starts_with(text("Downloading"))) return "download";
    if (status.starts_with(text("Updating"))) return "extraction (new files)";
    if (status.find(text("Extracting")) != std::string::npos) return "extraction (installed files)";
    if (status.find(text("Merging")) != std::string::npos) return "pack merge";
    if (status.starts_with(text("Repairing"))) return "repair";
    if (status == text("Complete")) return "complete";
    return "other: " + status;
}

std::string LastStatus(const std::vector<JsonEvent>& events) {
    const auto statuses = e2e::VarValues(events, "status");
    return statuses.empty() ? "" : statuses.back();
}

// "R.zip" or "R.zNN": a patch file in the installation's root.
bool IsPatchFile(const std::string& path) {
    const auto allDigits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto dot = path.find(".z");
    if (dot == std::string::npos || !allDigits(path.substr(0, dot))) return false;
    const std::string rest = path.substr(dot + 2);
    return rest == "ip" || (rest.size() >= 2 && allDigits(rest));
}

class KillTest : public e2e::UpdateSessionTest {
protected:
    std::unique_ptr<testing_support::ChildProcess> Start(const fs::path& installation) {
        return Launch({"--dir", installation.string()});
    }

    // Runs to the end with closed input; events into `events`, exit code returned.
    int Finish(const fs::path& installation, std::vector<JsonEvent>& events) {
        auto child = Start(installation);
        child->CloseInput();
        ReadRest(*child, events);
        return child->Wait(60000);
    }
};

TEST_F(KillTest, KilledRunsEndInTheTreeOfAnUninterruptedRun) {
    e2e::Scenario scenario = e2e::StandardScenario(kScale, kSplitKiB);
    // A second merge, inside the split revision.
    scenario.revisions[1].files.push_back({"1202/release/sound.pkq", ""});
    scenario.revisions[1].packItems["1202/release/sound.pkq"] = {
        {"bgm/title.ogg", archive_testing::SampleData(900u << 10, 601, false)},
        {"bgm/battle.ogg", archive_testing::SampleData(700u << 10, 602, false)},
    };
    const e2e::Published published = e2e::PublishScenario(site_.Path(), scenario);
    StartServer();
    Install(scenario.game);  // install_ stays the untouched copy

    testing_support::TempDir reference;
    fs::copy(install_.Path(), reference.Path(), fs::copy_options::recursive);
    std::vector<JsonEvent> referenceEvents;
    const auto referenceStart = Clock::now();
    ASSERT_EQ(Finish(reference.Path(), referenceEvents), 0);
    const auto referenceMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - referenceStart).count();
    ASSERT_EQ(LastStatus(referenceEvents), Text("Complete"));
    const GameTree expected = e2e::ReadTree(reference.Path());
    ASSERT_EQ(e2e::TreeDifferences(Expected(scenario, published, 1203, true), expected), "");

    unsigned seed = kDefaultSeed;
    if (const char* chosen = std::getenv("UPDATER_KILL_SEED")) seed = static_cast<unsigned>(std::strtoul(chosen, nullptr, 10));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killsPerInstallation(1, 3);
    // A run after a kill has less left to do: later kills come within the first half.
    std::uniform_int_distribution<long> firstDelayMs(0, referenceMs);
    std::uniform_int_distribution<long> laterDelayMs(0, referenceMs / 2);
    std::uniform_int_distribution<int> cancelOrNot(0, 1);
    std::uniform_int_distribution<long> windDownMs(0, 300);
    std::map<std::string, int> phases;
    int cancels = 0;
    int leftPatchFiles = 0;
    int installationsWithLeftovers = 0;

    for (int round = 0; round < kInstallations; ++round) {
        testing_support::TempDir work;
        fs::copy(install_.Path(), work.Path(), fs::copy_options::recursive);
        std::vector<std::string> history;
        const int kills = killsPerInstallation(random);
        for (int kill = 0; kill < kills; ++kill) {
            const long delay = kill == 0 ? firstDelayMs(random) : laterDelayMs(random);
            auto child = Start(work.Path());
            std::vector<JsonEvent> events;
            // With input open the finished dialog would wait: a run that got that far ends the round.
            const auto finished = [](const JsonEvent& e) {
                return e.Text("ev") == "exit" || (e.Text("ev") == "var" && e.Text("name") == "status" &&
                                                  e.Text("value") == Text("Complete"));
            };
            bool ended = ReadUntil(*child, events, finished, static_cast<int>(delay));
            // Every other time the player first confirms Cancel, and the kill comes while the
            // stopped run winds down (a merge put back, say) or after.
            std::string cancelled;
            if (!ended && cancelOrNot(random) == 1) {
                child->WriteLine("Btn");
                const auto boxOrEnd = [&](const JsonEvent& e) { return e.Text("ev") == "box" || finished(e); };
                if (ReadUntil(*child, events, boxOrEnd, 1000) && events.back().Text("ev") == "box") {
                    child->WriteLine("yes");
                    const long windDown = windDownMs(random);
                    ended = ReadUntil(*child, events, finished, static_cast<int>(windDown));
                    cancelled = " (cancelled, killed " + std::to_string(windDown) + " ms later)";
                    ++cancels;
                }
            }
            // Also a finished one: its dialog waits for input that will not come.
            ASSERT_EQ(::kill(child->Pid(), SIGKILL), 0);
            child->Wait(10000);
            const std::string phase = Phase(LastStatus(events), ended);
            ++phases[phase];
            history.push_back(std::to_string(delay) + " ms: " + phase + cancelled);
            for (const auto& box : e2e::EventsOf(events, "box")) {
                if (box.Number("flags") == kQuestionBox) continue;
                ADD_FAILURE() << "round " << round << " run " << kill << " showed a box: " << box.Text("text");
            }
            // An interrupted merge leaves the old pack readable under its name or as its backup.
            for (const char* pack : {"release/data.pkq", "release/sound.pkq"}) {
                const fs::path path = work / pack;
                EXPECT_TRUE(e2e::PackReadable(path) || e2e::PackReadable(path.string() + ".backup"))
                    << "round " << round << ", killed after " << delay << " ms (" << phase << "): " << pack
                    << " and its backup are unreadable";
            }
            if (ended) break;
        }
        std::string story;
        for (const auto& line : history) story += "\n  killed after " + line;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + story);

        std::vector<JsonEvent> events;
        EXPECT_EQ(Finish(work.Path(), events), 0);
        EXPECT_EQ(LastStatus(events), Text("Complete"));
        for (const auto& box : e2e::EventsOf(events, "box")) {
            ADD_FAILURE() << "final run showed a box: " << box.Text("text");
        }

        GameTree actual = e2e::ReadTree(work.Path());
        // A revision recorded just before a kill is no longer listed, so its patch files stay.
        bool leftovers = false;
        std::erase_if(actual.files, [&](const auto& file) {
            if (!IsPatchFile(file.first) || expected.files.contains(file.first)) return false;
            ++leftPatchFiles;
            leftovers = true;
            return true;
        });
        installationsWithLeftovers += leftovers ? 1 : 0;
        EXPECT_EQ(e2e::TreeDifferences(expected, actual), "");
        EXPECT_EQ(e2e::StagingFiles(work.Path()), std::vector<std::string>{});
    }

    std::cout << "reference run " << referenceMs << " ms, seed " << seed << "; kills by phase:\n";
    for (const auto& [phase, count] : phases) std::cout << "  " << phase << ": " << count << "\n";
    std::cout << "runs killed after a confirmed Cancel: " << cancels << "\n";
    std::cout << "patch files of recorded revisions left behind: " << leftPatchFiles << " in "
              << installationsWithLeftovers << " of " << kInstallations << " installations\n";
}

}  // namespace
