// Downloads against a scripted server: the exact request, connections dropped or stalled, answers
// a file server would not give, local files that cannot be written, refused connections.
#include "net/http_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>

#include "net/internet_session.h"
#include "tests/net/download_run.h"
#include "tests/support/fault_http_server.h"
#include "tests/support/loopback.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using net_test::kBufferSize;
using net_test::ObjectBytes;
using net_test::RunDownload;
using net_test::Cause;
using net_test::StepResult;
using net_test::StepsFor;
using testing_support::FaultConnection;
using testing_support::FaultHttpServer;
using testing_support::HttpRequestSeen;
using testing_support::ReadFileBytes;
using testing_support::RecordingBoxHost;
using testing_support::TempDir;

constexpr const char* kAgent = "updater-test/2.5";

// The start of a "Range: bytes=N-" header; 0 without one.
std::size_t RangeStart(const HttpRequestSeen& request) {
    const auto range = request.Header("Range");
    if (!range || !range->starts_with("bytes=")) return 0;
    return std::stoul(range->substr(6));
}

// Answers like a file server (206 from the asked start, else 200), keeping the connection; with
// `cutAt` the connection drops once the object's bytes up to that offset are sent.
bool ServeObject(const HttpRequestSeen& request, FaultConnection& connection,
                 const std::string& object, std::size_t cutAt = std::string::npos) {
    const std::size_t start = RangeStart(request);
    const std::string rest = object.substr(start);
    const std::string length = "Content-Length: " + std::to_string(rest.size());
    const bool headSent =
        request.Header("Range")
            ? connection.SendHead(206, {length, "Content-Range: bytes " + std::to_string(start) + "-" +
                                                    std::to_string(object.size() - 1) + "/" +
                                                    std::to_string(object.size())})
            : connection.SendHead(200, {length});
    if (!headSent) return false;
    if (cutAt != std::string::npos) {
        connection.Send(rest.substr(0, cutAt - start));
        connection.Close();
        return false;
    }
    return connection.Send(rest);
}

class HttpFaultTest : public testing::Test {
protected:
    std::unique_ptr<net::HttpConnection> Connect(const FaultHttpServer& server,
                                                 net::TransferLimits limits = ShortLimits()) {
        return ConnectTo(server.Port(), std::move(limits));
    }

    std::unique_ptr<net::HttpConnection> ConnectTo(int port, net::TransferLimits limits = ShortLimits()) {
        session_ = std::make_unique<net::InternetSession>(kAgent, std::move(limits));
        return session_->GetHttpConnection(net::Scheme::Http, "127.0.0.1",
                                           static_cast<std::uint16_t>(port));
    }

    static net::TransferLimits ShortLimits() {
        net::TransferLimits limits;
        limits.connectTimeout = 2000ms;
        limits.stallTimeout = 2000ms;
        return limits;
    }

    std::string Local(const std::string& name) const { return (local_ / name).string(); }

    TempDir local_;
    std::unique_ptr<net::InternetSession> session_;
};

TEST_F(HttpFaultTest, RequestCarriesAgentRangeAndEscapedTarget) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(20000);
    struct Case {
        const char* name;
        std::string object;
        std::optional<std::size_t> localSize;  // a prefix of this size exists before
        bool resume;
        const char* target;
        std::optional<std::string> range;
    };
    const Case cases[] = {
        {"resume of a partial file", "/patch/a.bin", 12345, true, "/patch/a.bin", "bytes=12345-"},
        {"resume without local file", "/a.bin", std::nullopt, true, "/a.bin", "bytes=0-"},
        {"no resume", "/a.bin", 12345, false, "/a.bin", std::nullopt},
        {"path with blank and non-ASCII name", "/patch files/\xC3\xA4.bin?v=1", std::nullopt, false,
         "/patch%20files/%C3%A4.bin?v=1", std::nullopt},
    };
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return ServeObject(request, connection, object);
    });
    auto connection = Connect(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = Local(std::string(c.name) + ".bin");
        if (c.localSize) local_.Write(std::string(c.name) + ".bin", object.substr(0, *c.localSize));
        const auto run = RunDownload(*connection, c.object, local, c.resume);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_TRUE(ReadFileBytes(local) == object);

        const HttpRequestSeen request = server.Requests().back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.Header("User-Agent"), kAgent);
        EXPECT_EQ(request.Header("Range"), c.range);
        EXPECT_EQ(request.connectionNumber, 1);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HttpFaultTest, DroppedTransferKeepsItsBytesForALaterResume) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t cutAt;
    };
    // The larger one drops while the reader still holds back data, so pausing is covered too.
    const Case cases[] = {
        {"drop within one transport block", 100000, 30000},
        {"drop after many transport blocks", 3000000, 2000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBoxHost boxes;
        const std::string object = ObjectBytes(c.size);
        const std::string local = Local(std::string(c.name) + ".bin");
        {
            FaultHttpServer dropping([&](const HttpRequestSeen& request, FaultConnection& connection) {
                return ServeObject(request, connection, object, c.cutAt);
            });
            auto connection = Connect(dropping);
            const auto run = RunDownload(*connection, "/a.bin", local, true);
            ASSERT_TRUE(run.opened) << run.reason;
            EXPECT_EQ(run.steps.back(), StepResult::Failed);
            EXPECT_EQ(run.position, c.cutAt);
            EXPECT_NE(run.reason.find("http://127.0.0.1:" + std::to_string(dropping.Port()) + "/a.bin"),
                      std::string::npos)
                << run.reason;
            EXPECT_TRUE(ReadFileBytes(local) == object.substr(0, c.cutAt));
            EXPECT_EQ(run.cause, Cause::Network);
        }
        FaultHttpServer honest([&](const HttpRequestSeen& request, FaultConnection& connection) {
            return ServeObject(request, connection, object);
        });
        auto connection = Connect(honest);
        const auto run = RunDownload(*connection, "/a.bin", local, true);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_EQ(run.steps, StepsFor(c.size - c.cutAt));
        EXPECT_EQ(run.total, object.size());
        EXPECT_TRUE(ReadFileBytes(local) == object);
        EXPECT_EQ(honest.Requests().at(0).Header("Range"), "bytes=" + std::to_string(c.cutAt) + "-");
        EXPECT_FALSE(run.cause);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

TEST_F(HttpFaultTest, WholeObjectAnsweredToARangeRestartsTheFile) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(30000);
    local_.Write("a.bin", object.substr(0, 5000));
    FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
        return connection.SendHead(200, {"Content-Length: 30000"}) && connection.Send(object);
    });
    auto connection = Connect(server);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), true);
    ASSERT_TRUE(run.opened) << run.reason;
    EXPECT_EQ(server.Requests().at(0).Header("Range"), "bytes=5000-");
    EXPECT_EQ(run.steps, StepsFor(30000));
    EXPECT_EQ(run.total, 30000u);
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HttpFaultTest, StalledServerFailsAfterTheStallLimit) {
    RecordingBoxHost boxes;
    struct Case {
        const char* name;
        bool headersFirst;
    };
    const Case cases[] = {{"stall after the headers", true}, {"stall before any header", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
            if (c.headersFirst) {
                connection.SendHead(200, {"Content-Length: 100000"});
                connection.Send(ObjectBytes(1000));
            }
            connection.WaitForShutdown(20s);
            return false;
        });
        net::TransferLimits limits = ShortLimits();
        limits.stallTimeout = 300ms;
        auto connection = Connect(server, limits);
        const auto start = std::chrono::steady_clock::now();
        const std::string local = Local(std::string(c.name) + ".bin");
        const auto run = RunDownload(*connection, "/a.bin", local, false);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, 300ms);
        EXPECT_LT(elapsed, 2500ms);
        EXPECT_EQ(run.opened, c.headersFirst);
        if (c.headersFirst) {
            EXPECT_EQ(run.steps.back(), StepResult::Failed);
            EXPECT_EQ(run.position, 1000u);
        } else {
            EXPECT_FALSE(std::filesystem::exists(local));
        }
        EXPECT_NE(run.reason.find("no data arrived"), std::string::npos) << run.reason;
        EXPECT_EQ(run.cause, Cause::Network);
    }
}

TEST_F(HttpFaultTest, AnswersThatAreNotTheObjectFailToOpen) {
    RecordingBoxHost boxes;
    struct Case {
        const char* name;
        std::size_t localSize;
        std::vector<std::string> head;
        int status;
        std::string body;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"chunked without length", 0, {"Transfer-Encoding: chunked"}, 200,
         "5\r\nhello\r\n0\r\n\r\n", "no size"},
        {"length beyond 32 bits", 0, {"Content-Length: 4294967296"}, 200, "hello", "no size"},
        {"length not a number", 0, {"Content-Length: 12ab"}, 200, "hello", "no size"},
        {"multiple choices with a body", 0, {"Content-Length: 5"}, 300, "hello", "status 300"},
        {"range from elsewhere", 1000,
         {"Content-Length: 5", "Content-Range: bytes 0-4/5"}, 206, "hello", "from 0 instead of 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
            return connection.SendHead(c.status, c.head) && connection.Send(c.body);
        });
        auto connection = Connect(server);
        const std::string local = Local(std::string(c.name) + ".bin");
        const std::string before = ObjectBytes(c.localSize);
        if (c.localSize > 0) local_.Write(std::string(c.name) + ".bin", before);
        const auto run = RunDownload(*connection, "/a.bin", local, c.localSize > 0);
        EXPECT_FALSE(run.opened);
        EXPECT_NE(run.reason.find(c.reasonPart), std::string::npos) << run.reason;
        EXPECT_EQ(std::filesystem::exists(local), c.localSize > 0);
        if (c.localSize > 0) {
            EXPECT_TRUE(ReadFileBytes(local) == before);
        }
    }
}

TEST_F(HttpFaultTest, BytesBeyondTheAnnouncedLengthAreNotWritten) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(15000);
    FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
        connection.SendHead(200, {"Content-Length: 10000"});
        connection.Send(object);
        return false;
    });
    auto connection = Connect(server);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), false);
    ASSERT_TRUE(run.opened) << run.reason;
    EXPECT_EQ(run.steps, StepsFor(10000));
    EXPECT_EQ(run.total, 10000u);
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object.substr(0, 10000));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HttpFaultTest, InterimContinueAnswerIsSkipped) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(20000);
    FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
        return connection.Send("HTTP/1.1 100 Continue\r\nContent-Length: 7\r\n\r\n") &&
               connection.SendHead(200, {"Content-Length: 20000"}) && connection.Send(object);
    });
    auto connection = Connect(server);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), false);
    ASSERT_TRUE(run.opened) << run.reason;
    EXPECT_EQ(run.steps, StepsFor(20000));
    EXPECT_EQ(run.total, 20000u);
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Found by the run's fuzzer: a stray byte after an empty body, then a folded header line in the
// next answer, made libcurl 7.88 read a freed header of the connection's earlier request. Only
// the sanitizer build sees the read; there this test fails without a fresh handle per request.
TEST_F(HttpFaultTest, FoldedHeaderAfterStrayBytesReadsNothingFreed) {
    RecordingBoxHost boxes;
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        connection.Send(request.requestNumber == 1 ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n\n"
                                                   : "HTTP/1.1 200\rO\n KContent-Length: 0\r\n\r\n");
        return false;
    });
    auto connection = Connect(server);
    const auto first = RunDownload(*connection, "/a.txt", Local("a.txt"), false);
    ASSERT_TRUE(first.opened) << first.reason;
    RunDownload(*connection, "/b.txt", Local("b.txt"), false);
    EXPECT_GE(server.Requests().size(), 2u);
}

TEST_F(HttpFaultTest, UnwritableLocalFileIsReportedWithTheSystemError) {
    RecordingBoxHost boxes;
    std::filesystem::create_directories(local_ / "dir");
    struct Case {
        const char* name;
        std::string path;
        bool resume;
        const char* error;
    };
    const Case cases[] = {
        {"missing directory", Local("missing/a.bin"), false, "No such file or directory"},
        {"missing directory, resuming", Local("missing/a.bin"), true, "No such file or directory"},
        {"path is a directory", Local("dir"), false, "Is a directory"},
        {"path is a directory, resuming", Local("dir"), true, "Is a directory"},
    };
    const std::string object = ObjectBytes(1000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return ServeObject(request, connection, object);
    });
    auto connection = Connect(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunDownload(*connection, "/a.bin", c.path, c.resume);
        EXPECT_FALSE(run.opened);
        EXPECT_NE(run.reason.find(c.path), std::string::npos) << run.reason;
        EXPECT_NE(run.reason.find(c.error), std::string::npos) << run.reason;
        EXPECT_EQ(run.cause, Cause::LocalFile);
        ASSERT_TRUE(run.fileError);
        EXPECT_EQ(run.fileError->Path(), c.path);
        EXPECT_STREQ(std::strerror(run.fileError->OsError()), c.error);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    // The answers were read away, so the connection stayed up for each next request.
    EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

// A download may go in any state; one that goes mid-transfer keeps what it received.
TEST_F(HttpFaultTest, ReleasedInAnyState) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(1000000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        if (request.target == "/missing.bin") {
            return connection.SendHead(404, {"Content-Length: 9"}) && connection.Send("not found");
        }
        return ServeObject(request, connection, object);
    });
    auto connection = Connect(server);
    {
        net::HttpDownload never;
        EXPECT_EQ(never.Step(), StepResult::Failed);
        EXPECT_EQ(never.Failure()->cause, Cause::Answer);
    }
    {
        net::HttpDownload failed;
        EXPECT_FALSE(failed.Open(*connection, "/missing.bin", Local("m.bin"), false, kBufferSize));
        EXPECT_EQ(failed.Failure()->cause, Cause::Answer);
        EXPECT_EQ(failed.Step(), StepResult::Failed);
    }
    {
        net::HttpDownload dropped;
        ASSERT_TRUE(dropped.Open(*connection, "/a.bin", Local("a.bin"), false, kBufferSize));
        EXPECT_EQ(dropped.Step(), StepResult::More);
    }
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), true);
    ASSERT_TRUE(run.opened) << run.reason;
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].connectionNumber, requests[0].connectionNumber);
    EXPECT_NE(requests[2].connectionNumber, requests[1].connectionNumber);
    EXPECT_EQ(requests[2].Header("Range"), "bytes=8192-");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HttpFaultTest, RefusedConnectionNamesTheAddress) {
    RecordingBoxHost boxes;
    const int port = testing_support::FreeLoopbackPort();
    auto connection = ConnectTo(port);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), false);
    EXPECT_FALSE(run.opened);
    EXPECT_NE(run.reason.find("http://127.0.0.1:" + std::to_string(port) + "/a.bin"),
              std::string::npos)
        << run.reason;
    EXPECT_FALSE(std::filesystem::exists(Local("a.bin")));
    EXPECT_EQ(run.cause, Cause::Network);
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
