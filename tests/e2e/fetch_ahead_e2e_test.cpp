// The next revision's patch files fetched while the revision before is applied: they arrive during
// the application, the run shows and ends as one without the fetch ahead, each byte comes once,
// and a failure, a stop or a kill during the overlap is handled as the run's own download's.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "settings/exit_codes.h"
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
using testing_support::ReadFileBytes;

constexpr long long kFailureBox = 0x50030;
constexpr long long kQuestionBox = 0x50024;
const std::vector<std::string> kFetchAheadOff = {"UPDATER_FETCH_AHEAD=0"};

std::string T(const char* key) { return e2e::UpdateSessionTest::Text(key); }

std::uintmax_t SizeOr0(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Waits until the file exists with more than `atLeast` bytes.
bool WaitForSize(const fs::path& path, std::uintmax_t atLeast, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (SizeOr0(path) > atLeast) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class FetchAheadTest : public e2e::UpdateSessionTest {
protected:
    Published Prepare(const Scenario& scenario, const testing_support::NginxServer::Options& options = {}) {
        const Published published = e2e::PublishScenario(site_.Path(), scenario);
        StartServer(options);
        Install(scenario.game);
        return published;
    }

    // Starts the updater and presses Cancel as 1201's application begins: the question holds
    // the run there until it is answered.
    std::unique_ptr<testing_support::ChildProcess> HoldInTheApplicationOf1201(std::vector<JsonEvent>& events) {
        auto child = Launch();
        EXPECT_TRUE(ReadUntil(*child, events, StatusStarts(T("Updating") + " '1201'"), 60000)) << Tail(events);
        child->WriteLine("Btn");
        EXPECT_TRUE(ReadUntil(*child, events, IsBox)) << Tail(events);
        EXPECT_EQ(events.back().Number("flags"), kQuestionBox);
        return child;
    }

    // Every patch file of the scenario's revisions came once, byte for byte.
    void ExpectEachByteOnce(const Published& published) const {
        for (const auto& [revision, names] : published.patchFiles) EXPECT_EQ(PatchFilesNotSentOnce(names), "");
    }

    std::string RunLog() const { return ReadFileBytes(install_ / "updater.log"); }
};

// While the question holds the run in 1201's application, every file of 1202 arrives whole; the
// run then goes on as one that fetched them itself.
TEST_F(FetchAheadTest, NextRevisionArrivesWhileTheOneBeforeIsApplied) {
    const Scenario scenario = e2e::SlowToApplyThenSplitScenario();
    const Published published = Prepare(scenario);
    const auto statusLines = ExpectedStatusLines(scenario, published);
    ASSERT_GE(published.patchFiles.at(1202).size(), 3u);

    std::vector<JsonEvent> events;
    auto child = HoldInTheApplicationOf1201(events);
    for (const std::string& name : published.patchFiles.at(1202)) {
        EXPECT_EQ(e2e::WaitForFile(install_ / name, 20000), ReadFileBytes(site_ / "patch" / name)) << name;
    }
    // Still held where it was: no download of 1202 has been shown.
    for (const std::string& status : VarValues(events, "status")) {
        EXPECT_FALSE(status.starts_with(T("Downloading") + " '1202")) << status;
    }
    child->WriteLine("no");
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), 0);

    std::vector<std::string> expectedStatus = {""};
    expectedStatus.insert(expectedStatus.end(), statusLines.begin(), statusLines.end());
    EXPECT_EQ(VarValues(events, "status"), expectedStatus);
    EXPECT_EQ(e2e::TreeDifferences(Expected(scenario, published, 1202, true), e2e::ReadTree(install_.Path())), "");
    ExpectEachByteOnce(published);
    const std::string aheadLine = "ahead: GET " + server_->BaseUrl() + "patch/1202.zip (Range: bytes=0-): status 206";
    EXPECT_NE(RunLog().find(aheadLine), std::string::npos) << RunLog();
}

struct EqualRunCase {
    const char* name;
    std::vector<std::string> environment;
    bool fetchAhead;
};

void PrintTo(const EqualRunCase& c, std::ostream* os) { *os << c.name; }

class EqualRunTest : public FetchAheadTest, public testing::WithParamInterface<EqualRunCase> {};

// With the fetch ahead and without it, a run shows the same status lines, ends in the same tree and
// receives each byte of the patch files once.
TEST_P(EqualRunTest, SameStatusLinesTreeAndBytes) {
    const Scenario scenario = e2e::StandardScenario(24, 1024);
    const Published published = Prepare(scenario);
    const auto statusLines = ExpectedStatusLines(scenario, published);

    int exitCode = -1;
    const auto events = RunToEnd({}, "", exitCode, GetParam().environment);
    EXPECT_EQ(exitCode, 0);
    std::vector<std::string> expectedStatus = {""};
    expectedStatus.insert(expectedStatus.end(), statusLines.begin(), statusLines.end());
    EXPECT_EQ(VarValues(events, "status"), expectedStatus);
    EXPECT_TRUE(EventsOf(events, "box").empty());
    EXPECT_EQ(e2e::TreeDifferences(Expected(scenario, published, 1203, true), e2e::ReadTree(install_.Path())), "");
    EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
    ExpectEachByteOnce(published);
    if (!GetParam().fetchAhead) {
        EXPECT_EQ(RunLog().find("ahead:"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EqualRunTest,
                         testing::Values(EqualRunCase{"fetching_ahead", {}, true},
                                         EqualRunCase{"without_fetching_ahead", kFetchAheadOff, false}),
                         testing_support::CaseName());

// A file of 1202 missing on the server fails the thread silently: 1201 is applied and recorded,
// then the run's own download of it ends with the one failure box, in the order of a run without
// the fetch ahead.
TEST_F(FetchAheadTest, MissingFileOfTheNextRevisionFailsAfterTheRevisionBefore) {
    const Scenario scenario = e2e::SlowToApplyThenSplitScenario();
    const Published published = Prepare(scenario);
    const auto& files = published.patchFiles.at(1202);
    ASSERT_GE(files.size(), 3u);
    const std::string missing = files[1];
    fs::remove(site_ / "patch" / missing);

    std::vector<JsonEvent> events;
    auto child = HoldInTheApplicationOf1201(events);
    EXPECT_EQ(e2e::WaitForFile(install_ / files[0], 20000), ReadFileBytes(site_ / "patch" / files[0]));
    // The thread meets the missing file meanwhile.
    const auto asked = [&] {
        for (const std::string& line : server_->AccessLog()) {
            if (line.find(" 404 GET /patch/" + missing + " ") != std::string::npos) return true;
        }
        return false;
    };
    for (int i = 0; i < 200 && !asked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(asked());
    child->WriteLine("no");
    ASSERT_TRUE(ReadUntil(*child, events, IsBox, 60000)) << Tail(events);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    child->WriteLine("ok");
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), kExitFatalBox);

    const auto boxes = EventsOf(events, "box");
    ASSERT_EQ(boxes.size(), 2u) << Tail(events);
    EXPECT_EQ(boxes[1].Number("flags"), kFailureBox);
    EXPECT_EQ(boxes[1].Text("text"), missing + " " + T("FailedDownLoadFile") + "\nCould not download " +
                                         server_->BaseUrl() + "patch/" + missing +
                                         ": the server answered with status 404 (798)");
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1201");
    // The run's own lines up to the missing file, then its failure.
    std::vector<std::string> expectedStatus = {""};
    for (const std::string& line : ExpectedStatusLines(scenario, published)) {
        expectedStatus.push_back(line);
        if (line == T("Downloading") + " '" + missing + "'") break;
    }
    expectedStatus.push_back(T("Downloading") + " '" + T("Fail") + "'");
    EXPECT_EQ(VarValues(events, "status"), expectedStatus);
    EXPECT_NE(RunLog().find("ahead: " + missing + " left to the run: Could not download"), std::string::npos)
        << RunLog();
}

// A stop while the thread waits on a slow server ends the run at once: the thread's request is
// abandoned instead of waiting for its buffer to fill (16 s at this rate).
TEST_F(FetchAheadTest, StopDoesNotWaitForASlowServer) {
    const Scenario scenario = e2e::SlowToApplyThenSplitScenario();
    testing_support::NginxServer::Options options;
    options.extraServerConfig = "location = /patch/1202.z01 { limit_rate 512; }";
    Prepare(scenario, options);

    std::vector<JsonEvent> events;
    auto child = HoldInTheApplicationOf1201(events);
    // The thread is inside its first buffer by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto stopped = std::chrono::steady_clock::now();
    child->WriteLine("yes");
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), kExitClosedBeforeComplete);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_NE(RunLog().find("ahead: 1202.z01 left to the run: Could not download"), std::string::npos) << RunLog();
}

struct InterruptCase {
    const char* name;
    bool kill;  // SIGKILL while the question holds the run; else the player confirms the stop
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptTest : public FetchAheadTest, public testing::WithParamInterface<InterruptCase> {};

// A stop or a kill while a file of 1202 is half fetched leaves it as its .part, which the next run
// continues with a Range request and ends in the tree of an uninterrupted run.
TEST_P(InterruptTest, HalfFetchedFileIsContinuedByTheNextRun) {
    const Scenario scenario = e2e::SlowToApplyThenSplitScenario();
    testing_support::NginxServer::Options options;
    const std::string first = "1202.z01";
    options.extraServerConfig = "location = /patch/" + first + " { limit_rate 64k; }";
    const Published published = Prepare(scenario, options);
    ASSERT_EQ(published.patchFiles.at(1202).front(), first);
    const fs::path part = install_ / (first + ".part");

    std::vector<JsonEvent> events;
    auto child = HoldInTheApplicationOf1201(events);
    ASSERT_TRUE(WaitForSize(part, 0, 20000));
    if (GetParam().kill) {
        ::kill(child->Pid(), SIGKILL);
        child->Wait(60000);
    } else {
        child->WriteLine("yes");
        child->CloseInput();
        ReadRest(*child, events);
        EXPECT_EQ(child->Wait(60000), kExitClosedBeforeComplete);
    }
    EXPECT_FALSE(fs::exists(install_ / first));
    const std::uintmax_t kept = SizeOr0(part);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, fs::file_size(site_ / "patch" / first));

    events.clear();
    int exitCode = -1;
    events = RunToEnd({}, "", exitCode);
    EXPECT_EQ(exitCode, 0) << Tail(events);
    EXPECT_EQ(VarValues(events, "status").back(), T("Complete"));
    EXPECT_EQ(e2e::TreeDifferences(Expected(scenario, published, 1202, true), e2e::ReadTree(install_.Path())), "");
    EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
    bool continued = false;
    for (const std::string& line : server_->AccessLog()) {
        continued = continued || line.find(" 206 GET /patch/" + first + " bytes=" + std::to_string(kept) + "- ") !=
                                     std::string::npos;
    }
    EXPECT_TRUE(continued) << "no request from byte " << kept;
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptTest,
                         testing::Values(InterruptCase{"stop_confirmed", false}, InterruptCase{"killed", true}),
                         testing_support::CaseName());

}  // namespace
