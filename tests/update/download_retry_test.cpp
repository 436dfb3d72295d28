// Downloads that fail in ways that may heal are tried again, resuming, after growing waits;
// those that cannot heal are not. Against a scripted server that fails the first requests.
#include "update/download_retry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/internet_session.h"
#include "platform/run_log.h"
#include "settings/app_globals.h"
#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "tests/support/fault_http_server.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"
#include "ui/progress_senders.h"
#include "update/patch_download.h"
#include "update/run_state.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FaultConnection;
using testing_support::FaultHttpServer;
using testing_support::HttpRequestSeen;

constexpr const char* kVolume = "1201.zip";

std::string Object(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

std::size_t RangeStart(const HttpRequestSeen& request) {
    const auto range = request.Header("Range");
    return range && range->starts_with("bytes=") ? std::stoul(range->substr(6)) : 0;
}

// How the first `failures` requests fail.
enum class Fault {
    DropMidBody,   // half the rest of the body, then the connection closes
    Stall,         // the head, then nothing
    Status500,
    Status503,
    Status404,
    Status403,
};

// Answers like a file server, except that the first `failures` requests meet `fault`.
bool Serve(const HttpRequestSeen& request, FaultConnection& connection, const std::string& object, Fault fault,
           int failures) {
    const std::size_t start = RangeStart(request);
    const std::string rest = object.substr(start);
    const std::vector<std::string> head = {
        "Content-Length: " + std::to_string(rest.size()),
        "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(object.size() - 1) + "/" +
            std::to_string(object.size())};
    const int status = request.Header("Range") ? 206 : 200;
    if (request.requestNumber <= failures) {
        switch (fault) {
            case Fault::DropMidBody:
                connection.SendHead(status, head);
                connection.Send(rest.substr(0, rest.size() / 2));
                connection.Close();
                return false;
            case Fault::Stall:
                connection.SendHead(status, head);
                connection.WaitForShutdown(2000ms);
                return false;
            case Fault::Status500: connection.SendHead(500, {"Content-Length: 0"}); return true;
            case Fault::Status503: connection.SendHead(503, {"Content-Length: 0"}); return true;
            case Fault::Status404: connection.SendHead(404, {"Content-Length: 0"}); return true;
            case Fault::Status403: connection.SendHead(403, {"Content-Length: 0"}); return true;
        }
    }
    return connection.SendHead(status, head) && connection.Send(rest);
}

class DownloadRetryTest : public testing::Test {
protected:
    DownloadRetryTest() {
        ModuleDir = install_.Path().string() + "/";
        ManualMode = 0;
        UpdaterConfig = {};
        UpdaterConfig.Downloading = "Downloading";
        UpdaterConfig.Prepairing = "Preparing";
        run_.retryBase = 1ms;
        run_.transferLimits.connectTimeout = 2000ms;
        run_.transferLimits.stallTimeout = 300ms;
    }

    void Connect(const FaultHttpServer& server) {
        run_.session = std::make_unique<net::InternetSession>("updater", run_.transferLimits);
        run_.connection = run_.session->GetHttpConnection(net::Scheme::Http, "127.0.0.1",
                                                          static_cast<std::uint16_t>(server.Port()));
        run_.serverPath = "/";
    }

    update::DownloadResult Download() {
        const update::PatchVolumeList list = {update::PatchVolume{true, 1201, 0}};
        return update::DownloadVolume(run_, list, 0);
    }

    testing_support::TempDir install_;
    testing_support::RecordingBoxHost boxes_;
    testing_support::RecordingWindow window_;
    ui::ProgressSenders senders_{window_};
    update::RunState run_{senders_};
};

TEST_F(DownloadRetryTest, FaultsThatMayHealAreTriedAgainAndTheRestAreNot) {
    struct Case {
        const char* name;
        Fault fault;
        int failures;
        bool succeeds;
        int requests;
    };
    const Case cases[] = {
        {"a dropped connection", Fault::DropMidBody, 1, true, 2},
        {"four dropped connections", Fault::DropMidBody, 4, true, 5},
        {"a stall", Fault::Stall, 1, true, 2},
        {"a 500", Fault::Status500, 1, true, 2},
        {"four 503", Fault::Status503, 4, true, 5},
        {"five dropped connections", Fault::DropMidBody, 5, false, 5},
        {"five 503", Fault::Status503, 5, false, 5},
        {"a 404", Fault::Status404, 1, false, 1},
        {"a 403", Fault::Status403, 1, false, 1},
    };
    const std::string object = Object(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(install_.Path() / kVolume);
        std::filesystem::remove(install_.Path() / (std::string(kVolume) + ".part"));
        FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
            return Serve(request, connection, object, c.fault, c.failures);
        });
        Connect(server);

        const auto result = Download();

        EXPECT_EQ(result != update::DownloadResult::Failed, c.succeeds);
        EXPECT_EQ(static_cast<int>(server.Requests().size()), c.requests);
        if (c.succeeds) {
            EXPECT_TRUE(testing_support::ReadFileBytes(install_ / kVolume) == object);
            EXPECT_TRUE(run_.transferFailure.empty());
        } else {
            EXPECT_NE(run_.transferFailure.find("http://127.0.0.1:"), std::string::npos) << run_.transferFailure;
        }
        update::CloseConnection(run_);
    }
}

// A retry asks for the bytes after those the dropped try wrote, and the pieces make the object.
TEST_F(DownloadRetryTest, RetryResumesWhereTheDroppedTryEnded) {
    const std::string object = Object(200000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return Serve(request, connection, object, Fault::DropMidBody, 2);
    });
    Connect(server);

    ASSERT_EQ(Download(), update::DownloadResult::Transferred);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(RangeStart(requests[0]), 0u);
    // Each drop came after half of what was asked; the next try continues from there.
    EXPECT_EQ(RangeStart(requests[1]), object.size() / 2);
    EXPECT_EQ(RangeStart(requests[2]), object.size() / 2 + (object.size() - object.size() / 2) / 2);
    EXPECT_TRUE(testing_support::ReadFileBytes(install_ / kVolume) == object);
}

// Each retry shows on the status line, then the download's own line comes back; the last failure
// shows the network's box once, as a transfer without retries did.
TEST_F(DownloadRetryTest, RetriesShowOnTheStatusLineAndTheLastFailureInItsBox) {
    UpdaterConfig.RetryingDownload = "retry {try}/{tries} after {seconds}s";
    const std::string object = Object(50000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return Serve(request, connection, object, Fault::DropMidBody, 5);
    });
    Connect(server);

    EXPECT_EQ(Download(), update::DownloadResult::Failed);

    const std::vector<std::string> expected = {
        "Downloading '1201.zip'", "retry 2/5 after 1s '1201.zip'", "Downloading '1201.zip'",
        "retry 3/5 after 1s '1201.zip'", "Downloading '1201.zip'", "retry 4/5 after 1s '1201.zip'",
        "Downloading '1201.zip'", "retry 5/5 after 1s '1201.zip'", "Downloading '1201.zip'"};
    EXPECT_EQ(window_.StatusLines(), expected);
    const auto boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, run_.transferFailure + ".");
}

// After the last try the run ends as a download that failed at once: the failure box names the
// file and the last failure's cause, and the process ends with the failure box's code.
TEST_F(DownloadRetryTest, FiveServerErrorsInARowEndAtTheFailureBox) {
    install_.Write("updater.revision.txt", "1200");
    UpdaterConfig.Fail = "Fail";
    UpdaterConfig.FailedDownLoadFile = "could not be downloaded.";
    const std::string object = Object(1000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return Serve(request, connection, object, Fault::Status503, 5);
    });
    const auto outcome = testing_support::RunInForkedChild([this, &server] {
        Connect(server);
        run_.prepareVolumes = {update::PatchVolume{true, 1300, 0}};
        update::PrepareDownload(run_);
    });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox) << outcome.errorOutput;
    EXPECT_EQ(server.Requests().size(), 5u);
    const std::string box = "BOX 327728 update_test: 1300.zip could not be downloaded.\nCould not download " +
                            server.BaseUrl() + "1300.zip: the server answered with status 503 (" +
                            std::to_string(update::kSitePreparedDownload) + ")\nEXIT 200\n";
    EXPECT_NE(outcome.errorOutput.find(box), std::string::npos) << outcome.errorOutput;
}

// A cancel while a retry waits ends the wait at once: no box, no further request.
TEST_F(DownloadRetryTest, StopDuringTheWaitEndsItPromptly) {
    run_.retryBase = 20000ms;
    const std::string object = Object(1000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return Serve(request, connection, object, Fault::Status503, 5);
    });
    Connect(server);
    std::thread stopper([this] {
        std::this_thread::sleep_for(200ms);
        run_.stopRequested = true;
    });
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(Download(), update::DownloadResult::Failed);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_LT(elapsed, 5s);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// Lists are fetched whole again on a retry (no Range), and each try and retry has its log line.
TEST_F(DownloadRetryTest, ListRetryStartsAgainAndIsLogged) {
    const std::string list = "1201.zip\n";
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return Serve(request, connection, list, Fault::Status503, 1);
    });
    Connect(server);
    const std::string log = install_.Path().string() + "/updater.log";
    ASSERT_TRUE(platform::OpenRunLog(log));

    EXPECT_TRUE(update::DownloadList(run_, "revisions_v2.txt"));
    platform::CloseRunLog();

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].Header("Range"));
    EXPECT_EQ(testing_support::ReadFileBytes(install_ / "revisions_v2.txt"), list);
    const std::string text = testing_support::ReadFileBytes(log);
    const std::string url = server.BaseUrl().substr(0, server.BaseUrl().size() - 1) + "/revisions_v2.txt";
    const auto first = text.find("GET " + url + ": status 503, 0 bytes in ");
    const auto retry = text.find("retry: revisions_v2.txt, try 2 of 5 in ");
    const auto second = text.find("GET " + url + ": status 200, 9 bytes in ");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(retry, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, retry);
    EXPECT_LT(retry, second);
}

TEST(RetryWaitTest, WaitsDoubleWithUpToAQuarterMore) {
    for (int nextTry = 2; nextTry <= update::kDownloadTries; ++nextTry) {
        const auto doubled = 1000ms * (1 << (nextTry - 2));
        for (int i = 0; i < 50; ++i) {
            const auto wait = update::RetryWait(nextTry, 1000ms);
            EXPECT_GE(wait, doubled);
            EXPECT_LE(wait, doubled + doubled / 4);
        }
    }
}

TEST(RetryStatusTextTest, BuiltInEnglishTextWithoutTheKey) {
    UpdaterConfig = {};
    EXPECT_EQ(update::RetryStatusText(3, 2001ms), "Download failed; retrying (3 of 5) in 3 s");
}

}  // namespace
