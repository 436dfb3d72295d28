// Downloads against a scripted server: the exact request, connections dropped, stalled or
// dripped, answers a file server would not give, resumes of an object that changed, local files
// that cannot be written or were planted, refused connections.
#include "net/http_download.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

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

// The agent string the session is built with; the first test expects the server to see exactly
// this value as User-Agent.
constexpr const char* kAgent = "updater-test/2.5";

// The start of a "Range: bytes=N-" header; 0 without one.
std::size_t RangeStart(const HttpRequestSeen& request) {
    // An absent header and one in another form both count as a request from offset 0.
    const auto range = request.Header("Range");
    if (!range || !range->starts_with("bytes=")) return 0;
    // std::stoul reads the leading digits and stops at the dash, so "bytes=12345-" gives 12345.
    return std::stoul(range->substr(6));
}

// Answers like a file server (206 from the asked start, else 200), keeping the connection; with
// `cutAt` the connection drops once the object's bytes up to that offset are sent.
bool ServeObject(const HttpRequestSeen& request, FaultConnection& connection,
                 const std::string& object, std::size_t cutAt = std::string::npos) {
    // Without a Range header this is 0, so the whole object is sent.
    const std::size_t start = RangeStart(request);
    // For a 20000-byte object asked from 12345, rest holds the last 7655 bytes.
    const std::string rest = object.substr(start);
    const std::string length = "Content-Length: " + std::to_string(rest.size());
    // The status follows whether a Range header was present, not its value, so "bytes=0-" still
    // gets a 206 covering the whole object.
    const bool headSent =
        request.Header("Range")
            ? connection.SendHead(206, {length, "Content-Range: bytes " + std::to_string(start) + "-" +
                                                    std::to_string(object.size() - 1) + "/" +
                                                    std::to_string(object.size())})
            : connection.SendHead(200, {length});
    // A failed head send ends the exchange before any body is sent.
    if (!headSent) return false;
    // cutAt is an offset into the whole object, so cutAt - start bytes of rest go out; with start
    // 0 and cutAt 30000 that is 30000 bytes, then the close.
    if (cutAt != std::string::npos) {
        connection.Send(rest.substr(0, cutAt - start));
        connection.Close();
        // False after the cut tells the server this connection is over, so the client must
        // reconnect for its next request.
        return false;
    }
    // A complete send returns true, which lets the fault server keep the connection for the next
    // request.
    return connection.Send(rest);
}

// Fixture holding a scratch directory for local files and the session behind the current
// connection.
class HttpFaultTest : public testing::Test {
protected:
    // Connects to a scripted server on the loopback address with the given limits, by default the
    // short ones.
    std::unique_ptr<net::HttpConnection> Connect(const FaultHttpServer& server,
                                                 net::TransferLimits limits = ShortLimits()) {
        return ConnectTo(server.Port(), std::move(limits));
    }

    // Each call builds a new session with its own limits; assigning session_ destroys the previous
    // session.
    std::unique_ptr<net::HttpConnection> ConnectTo(int port, net::TransferLimits limits = ShortLimits()) {
        session_ = std::make_unique<net::InternetSession>(kAgent, std::move(limits));
        return session_->GetHttpConnection(net::Scheme::Http, "127.0.0.1",
                                           static_cast<std::uint16_t>(port));
    }

    // Two-second connect and stall limits bound how long a test that goes wrong can hang; tests
    // that time a failure lower the limit they measure.
    static net::TransferLimits ShortLimits() {
        net::TransferLimits limits;
        limits.connectTimeout = 2000ms;
        limits.stallTimeout = 2000ms;
        return limits;
    }

    // Every local path lives under the fixture's scratch directory, which is fresh for each test.
    std::string Local(const std::string& name) const { return (local_ / name).string(); }

    // Scratch directory for local and partial files.
    TempDir local_;
    // Kept in the fixture so the session outlives the connection it handed out within a test.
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
    // Each case is named after itself for its local file, so earlier cases leave no file for later
    // ones.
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
    // One connection serves all four cases; the connectionNumber check below shows it was reused
    // each time.
    auto connection = Connect(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = Local(std::string(c.name) + ".bin");
        // The prefix stands in for a partial download; with resume it decides the Range start,
        // without resume it is overwritten.
        if (c.localSize) local_.Write(std::string(c.name) + ".bin", object.substr(0, *c.localSize));
        // Resuming without a local file still sends a range, from 0, and ServeObject answers it
        // with a 206 for the whole object.
        const auto run = RunDownload(*connection, c.object, local, c.resume);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_TRUE(ReadFileBytes(local) == object);

        // The last recorded request is the one this case just made.
        const HttpRequestSeen request = server.Requests().back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.Header("User-Agent"), kAgent);
        EXPECT_EQ(request.Header("Range"), c.range);
        // A value of 1 for every case shows each complete answer left the connection usable for
        // the next request.
        EXPECT_EQ(request.connectionNumber, 1);
    }
    // No message box may be raised by a download in any case.
    EXPECT_TRUE(boxes.Boxes().empty());
}

// First a server drops the connection at cutAt, then an honest server completes the file from
// there.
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
            // This server and its connection live only inside the block, so the honest server
            // below is a separate listener with a fresh connection.
            FaultHttpServer dropping([&](const HttpRequestSeen& request, FaultConnection& connection) {
                return ServeObject(request, connection, object, c.cutAt);
            });
            auto connection = Connect(dropping);
            const auto run = RunDownload(*connection, "/a.bin", local, true);
            ASSERT_TRUE(run.opened) << run.reason;
            // The last step fails and the position stops exactly at the cut offset, so no received
            // byte is lost.
            EXPECT_EQ(run.steps.back(), StepResult::Failed);
            EXPECT_EQ(run.position, c.cutAt);
            // The failure reason names the full URL, port included, so the failing address can be
            // read from it.
            EXPECT_NE(run.reason.find("http://127.0.0.1:" + std::to_string(dropping.Port()) + "/a.bin"),
                      std::string::npos)
                << run.reason;
            // The bytes wait under the partial name; the local name shows only a whole object.
            EXPECT_TRUE(ReadFileBytes(local + ".part") == object.substr(0, c.cutAt));
            // Until the object is whole, the final name must not exist.
            EXPECT_FALSE(std::filesystem::exists(local));
            EXPECT_EQ(run.cause, Cause::Network);
        }
        // The resume goes to a new server on a new port; only the partial file links the two runs.
        FaultHttpServer honest([&](const HttpRequestSeen& request, FaultConnection& connection) {
            return ServeObject(request, connection, object);
        });
        auto connection = Connect(honest);
        const auto run = RunDownload(*connection, "/a.bin", local, true);
        ASSERT_TRUE(run.opened) << run.reason;
        // Only the remaining bytes are stepped through: 70000 for the small case, 999999 for the
        // large one.
        EXPECT_EQ(run.steps, StepsFor(c.size - c.cutAt));
        EXPECT_EQ(run.total, object.size());
        EXPECT_TRUE(ReadFileBytes(local) == object);
        EXPECT_FALSE(std::filesystem::exists(local + ".part"));
        // The resume asks from the cut, for example bytes=30000- in the small case.
        EXPECT_EQ(honest.Requests().at(0).Header("Range"), "bytes=" + std::to_string(c.cutAt) + "-");
        // A run that finished has no failure cause.
        EXPECT_FALSE(run.cause);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

// A server that ignores the range and sends the whole object must not have its bytes appended to
// the 5000 already present.
TEST_F(HttpFaultTest, WholeObjectAnsweredToARangeRestartsTheFile) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(30000);
    local_.Write("a.bin", object.substr(0, 5000));
    // This handler never looks at the request, so every request gets the full 30000 bytes with
    // status 200.
    FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
        return connection.SendHead(200, {"Content-Length: 30000"}) && connection.Send(object);
    });
    auto connection = Connect(server);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), true);
    ASSERT_TRUE(run.opened) << run.reason;
    // The client did ask for a range, from the size of the local prefix.
    EXPECT_EQ(server.Requests().at(0).Header("Range"), "bytes=5000-");
    // Steps for all 30000 bytes show the 200 answer was written from offset 0 rather than after
    // the prefix.
    EXPECT_EQ(run.steps, StepsFor(30000));
    EXPECT_EQ(run.total, 30000u);
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Answers with the headers and the first 1000 of 100000 bytes (or nothing at all), then goes
// quiet until the server stops.
testing_support::FaultHandler Stalling(bool headersFirst) {
    // headersFirst picks between a silence after 1000 body bytes and a silence before any header.
    return [headersFirst](const HttpRequestSeen&, FaultConnection& connection) {
        if (headersFirst) {
            connection.SendHead(200, {"Content-Length: 100000"});
            connection.Send(ObjectBytes(1000));
        }
        // The connection stays open and silent until the server is torn down, far longer than any
        // limit a test uses.
        connection.WaitForShutdown(20s);
        // False means the connection is not kept for another request.
        return false;
    };
}

// The two ways a server goes quiet: after the headers and the first bytes, or before any header.
struct StallCase {
    const char* name;
    bool headersFirst;
};
// Shared by the stall test and the abandon test so both cover the same two silences.
constexpr StallCase kStalls[] = {{"stall after the headers", true}, {"stall before any header", false}};

// The stall limit is cut to 300 ms and the test times how long the run takes to fail.
TEST_F(HttpFaultTest, StalledServerFailsAfterTheStallLimit) {
    RecordingBoxHost boxes;
    for (const StallCase& c : kStalls) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server(Stalling(c.headersFirst));
        net::TransferLimits limits = ShortLimits();
        // Lower than the 2000 ms connect limit, so the timing shows which limit ended the run.
        limits.stallTimeout = 300ms;
        auto connection = Connect(server, limits);
        const auto start = std::chrono::steady_clock::now();
        const std::string local = Local(std::string(c.name) + ".bin");
        const auto run = RunDownload(*connection, "/a.bin", local, false);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The run may not fail before the stall limit, and must fail well before the server's
        // 20-second silence ends.
        EXPECT_GE(elapsed, 300ms);
        EXPECT_LT(elapsed, 2500ms);
        // Only a stall after the headers lets the download open; a stall before them fails the
        // open.
        EXPECT_EQ(run.opened, c.headersFirst);
        if (c.headersFirst) {
            EXPECT_EQ(run.steps.back(), StepResult::Failed);
            EXPECT_EQ(run.position, 1000u);
        } else {
            // A download that never opened must not leave a local file behind.
            EXPECT_FALSE(std::filesystem::exists(local));
        }
        // The same wording covers both silences, whether the headers had arrived or not.
        EXPECT_NE(run.reason.find("no data arrived"), std::string::npos) << run.reason;
        EXPECT_EQ(run.cause, Cause::Network);
    }
}

// A connection's owner that stops (the fetch ahead at a cancel or a failure box) must not wait
// for the stall limit on a server that went quiet.
TEST_F(HttpFaultTest, AbandonedRequestEndsWithinAPoll) {
    RecordingBoxHost boxes;
    for (const StallCase& c : kStalls) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server(Stalling(c.headersFirst));
        net::TransferLimits limits = ShortLimits();
        // Both the stall and the low-speed limits are set to 10 s, so only the abandon flag can
        // end the run within the 3 s bound.
        limits.stallTimeout = 10s;
        limits.lowSpeedTime = 10s;
        auto connection = Connect(server, limits);
        std::atomic<bool> abandon{false};
        // The connection watches this flag; setting it from another thread should end a waiting
        // request.
        connection->AbandonWhen(abandon);
        const auto start = std::chrono::steady_clock::now();
        // Raises the flag 300 ms in, while the download is blocked on the silent server.
        std::thread stopper([&abandon] {
            std::this_thread::sleep_for(300ms);
            abandon = true;
        });
        const std::string local = Local(std::string(c.name) + ".bin");
        const auto run = RunDownload(*connection, "/a.bin", local, true);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Joined after the run so the thread never outlives the flag it writes.
        stopper.join();
        EXPECT_GE(elapsed, 300ms);
        // Three seconds is far below the 10 s limits, so the run must have ended on the flag.
        EXPECT_LT(elapsed, 3s);
        EXPECT_EQ(run.opened, c.headersFirst);
        if (c.headersFirst) {
            EXPECT_EQ(run.steps.back(), StepResult::Failed);
            EXPECT_EQ(run.position, 1000u);
            // What arrived stays for a later request to continue.
            EXPECT_EQ(std::filesystem::file_size(local + net::kPartialSuffix), 1000u);
        }
        // The reason says the request was abandoned, which tells it apart from a stall failure.
        EXPECT_NE(run.reason.find("abandoned"), std::string::npos) << run.reason;
    }
}

// Each case is an answer the client must refuse before writing anything: no usable size, a wrong
// status, or a range that does not fit the request.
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
    // reasonPart is a fragment of the expected failure reason; localSize above 0 means a prefix
    // exists and the run resumes from it.
    const Case cases[] = {
        {"chunked without length", 0, {"Transfer-Encoding: chunked"}, 200,
         "5\r\nhello\r\n0\r\n\r\n", "no size"},
        {"length beyond 32 bits", 0, {"Content-Length: 4294967296"}, 200, "hello", "no size"},
        {"length not a number", 0, {"Content-Length: 12ab"}, 200, "hello", "no size"},
        {"multiple choices with a body", 0, {"Content-Length: 5"}, 300, "hello", "status 300"},
        {"range from elsewhere", 1000,
         {"Content-Length: 5", "Content-Range: bytes 0-4/5"}, 206, "hello", "from 0 instead of 1000"},
        // A 416 says "complete" only about the size a ranged request named.
        {"416 to a request without a range", 0, {"Content-Length: 0", "Content-Range: bytes */0"}, 416, "",
         "416 (range not satisfiable) to a request without a range"},
        {"416 without the object's size", 5000, {"Content-Length: 0"}, 416, "", "without the object's size"},
        {"416 whose size differs again", 5000, {"Content-Length: 0", "Content-Range: bytes */7"}, 416, "",
         "object of 7 bytes asked for from 0"},
        // A 206 must say which bytes it carries, from the local size to the end of the object.
        {"206 without a range", 1000, {"Content-Length: 5"}, 206, "hello", "without a Content-Range"},
        {"206 with a range of another form", 1000, {"Content-Length: 5", "Content-Range: bytes 1000-1004/*"},
         206, "hello", "without a Content-Range"},
        {"206 with a lying total", 1000, {"Content-Length: 5", "Content-Range: bytes 1000-1004/1000000000000"},
         206, "hello", "1000-1004/1000000000000 with 5 bytes does not run to the end"},
        {"206 longer than its range", 1000, {"Content-Length: 5", "Content-Range: bytes 1000-1001/1002"}, 206,
         "hello", "1000-1001/1002 with 5 bytes"},
        {"206 range past its total", 1000, {"Content-Length: 5", "Content-Range: bytes 1000-1004/1004"}, 206,
         "hello", "1000-1004/1004 with 5 bytes"},
        {"206 range ending before its start", 1000, {"Content-Length: 0", "Content-Range: bytes 1000-999/1000"},
         206, "", "1000-999/1000 with 0 bytes"},
        {"206 to a request without a range", 0, {"Content-Length: 5", "Content-Range: bytes 0-4/5"}, 206, "hello",
         "206 (partial content) to a request for the whole object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
            return connection.SendHead(c.status, c.head) && connection.Send(c.body);
        });
        auto connection = Connect(server);
        const std::string local = Local(std::string(c.name) + ".bin");
        // ObjectBytes(0) gives an empty string when there is no prefix.
        const std::string before = ObjectBytes(c.localSize);
        if (c.localSize > 0) local_.Write(std::string(c.name) + ".bin", before);
        // The run resumes only when a prefix was written, so cases with localSize 0 send no Range
        // header.
        const auto run = RunDownload(*connection, "/a.bin", local, c.localSize > 0);
        EXPECT_FALSE(run.opened);
        EXPECT_NE(run.reason.find(c.reasonPart), std::string::npos) << run.reason;
        // Every case fails as a bad answer, not a network or local file failure.
        EXPECT_EQ(run.cause, Cause::Answer);
        // The local file exists afterwards exactly when it existed before, and then with its bytes
        // unchanged.
        EXPECT_EQ(std::filesystem::exists(local), c.localSize > 0);
        if (c.localSize > 0) {
            EXPECT_TRUE(ReadFileBytes(local) == before);
        }
        // A refused answer leaves no partial file either.
        EXPECT_FALSE(std::filesystem::exists(local + ".part"));
    }
}

// The server sends 15000 bytes under a Content-Length of 10000; only the announced 10000 may reach
// the file.
TEST_F(HttpFaultTest, BytesBeyondTheAnnouncedLengthAreNotWritten) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(15000);
    FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
        connection.SendHead(200, {"Content-Length: 10000"});
        connection.Send(object);
        // False closes the connection, so the 5000 extra bytes cannot be taken as a next answer.
        return false;
    });
    auto connection = Connect(server);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), false);
    ASSERT_TRUE(run.opened) << run.reason;
    // The step sequence matches a 10000-byte transfer, so the extra bytes never counted as
    // progress.
    EXPECT_EQ(run.steps, StepsFor(10000));
    EXPECT_EQ(run.total, 10000u);
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object.substr(0, 10000));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A 100 interim answer before the real one must be passed over, including the Content-Length it
// carries.
TEST_F(HttpFaultTest, InterimContinueAnswerIsSkipped) {
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(20000);
    FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
        // The interim answer's Content-Length of 7 must not be taken as the object's size or make
        // the client wait for a body.
        return connection.Send("HTTP/1.1 100 Continue\r\nContent-Length: 7\r\n\r\n") &&
               connection.SendHead(200, {"Content-Length: 20000"}) && connection.Send(object);
    });
    auto connection = Connect(server);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), false);
    ASSERT_TRUE(run.opened) << run.reason;
    // The sizes come from the 200 answer alone: 20000 bytes.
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
        // The first request gets an empty body followed by one stray newline; every later request
        // gets a malformed status and header block.
        connection.Send(request.requestNumber == 1 ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n\n"
                                                   : "HTTP/1.1 200\rO\n KContent-Length: 0\r\n\r\n");
        return false;
    });
    auto connection = Connect(server);
    // The first answer, empty body and all, must open.
    const auto first = RunDownload(*connection, "/a.txt", Local("a.txt"), false);
    ASSERT_TRUE(first.opened) << first.reason;
    // The second run's outcome is not checked; the test only needs it to be made and to finish.
    RunDownload(*connection, "/b.txt", Local("b.txt"), false);
    // At least two requests reached the server, so the second run went out on the wire.
    EXPECT_GE(server.Requests().size(), 2u);
}

// Local paths that cannot be written fail with the operating system's error text and the path it
// refers to.
TEST_F(HttpFaultTest, UnwritableLocalFileIsReportedWithTheSystemError) {
    RecordingBoxHost boxes;
    // A real directory for the cases that aim the download at a directory path.
    std::filesystem::create_directories(local_ / "dir");
    struct Case {
        const char* name;
        std::string path;
        bool resume;
        const char* error;
        std::string failedPath;  // the file the error names
    };
    // A missing directory shows when the partial file is created.
    const Case cases[] = {
        {"missing directory", Local("missing/a.bin"), false, "No such file or directory", Local("missing/a.bin.part")},
        {"missing directory, resuming", Local("missing/a.bin"), true, "No such file or directory",
         Local("missing/a.bin.part")},
        {"path is a directory", Local("dir"), false, "Is a directory", Local("dir")},
        {"path is a directory, resuming", Local("dir"), true, "Is a directory", Local("dir")},
    };
    const std::string object = ObjectBytes(1000);
    // One server and one connection serve all four cases.
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return ServeObject(request, connection, object);
    });
    auto connection = Connect(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own local path with the same remote object.
        const auto run = RunDownload(*connection, "/a.bin", c.path, c.resume);
        EXPECT_FALSE(run.opened);
        EXPECT_NE(run.reason.find(c.failedPath), std::string::npos) << run.reason;
        EXPECT_NE(run.reason.find(c.error), std::string::npos) << run.reason;
        EXPECT_EQ(run.cause, Cause::LocalFile);
        // fileError carries the path and the errno value; it must be present for a LocalFile
        // cause.
        ASSERT_TRUE(run.fileError);
        EXPECT_EQ(run.fileError->Path(), c.failedPath);
        // strerror turns the recorded errno into the same text the reason contains.
        EXPECT_STREQ(std::strerror(run.fileError->OsError()), c.error);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    // The answers were read away, so the connection stayed up for each next request.
    EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

// A download may go in any state; one that goes mid-transfer keeps what it received.
TEST_F(HttpFaultTest, ReleasedInAnyState) {
    // Three downloads are dropped in different states before a fourth completes the object.
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(1000000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        if (request.target == "/missing.bin") {
            // A 404 with a short body that the client can read through.
            return connection.SendHead(404, {"Content-Length: 9"}) && connection.Send("not found");
        }
        return ServeObject(request, connection, object);
    });
    auto connection = Connect(server);
    {
        // A download never opened fails its first step and reports a bad answer.
        net::HttpDownload never;
        EXPECT_EQ(never.Step(), StepResult::Failed);
        EXPECT_EQ(never.Failure()->cause, Cause::Answer);
    }
    {
        net::HttpDownload failed;
        // The 404 fails the open, and a later step still reports failure.
        EXPECT_FALSE(failed.Open(*connection, "/missing.bin", Local("m.bin"), false, kBufferSize));
        EXPECT_EQ(failed.Failure()->cause, Cause::Answer);
        EXPECT_EQ(failed.Step(), StepResult::Failed);
    }
    {
        // This download is destroyed after one step, with the rest of the body still unread on the
        // connection.
        net::HttpDownload dropped;
        ASSERT_TRUE(dropped.Open(*connection, "/a.bin", Local("a.bin"), false, kBufferSize));
        EXPECT_EQ(dropped.Step(), StepResult::More);
    }
    // The resume must pick up what the released download wrote.
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), true);
    ASSERT_TRUE(run.opened) << run.reason;
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object);

    // The recorded requests are the 404, the dropped download and the resume; the never-opened
    // download sent none.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The 404's body was read away, so the dropped download reused its connection.
    EXPECT_EQ(requests[1].connectionNumber, requests[0].connectionNumber);
    // A body left unread cannot be skipped on a kept connection, so the resume needed a new one.
    EXPECT_NE(requests[2].connectionNumber, requests[1].connectionNumber);
    // The one step of the released download left 8192 bytes in the partial file, which is where
    // the resume starts.
    EXPECT_EQ(requests[2].Header("Range"), "bytes=8192-");
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A port with no listener makes the connection fail; the reason must name the full URL.
TEST_F(HttpFaultTest, RefusedConnectionNamesTheAddress) {
    RecordingBoxHost boxes;
    // Taken from the loopback helper, so no scripted server answers on it.
    const int port = testing_support::FreeLoopbackPort();
    auto connection = ConnectTo(port);
    const auto run = RunDownload(*connection, "/a.bin", Local("a.bin"), false);
    EXPECT_FALSE(run.opened);
    EXPECT_NE(run.reason.find("http://127.0.0.1:" + std::to_string(port) + "/a.bin"),
              std::string::npos)
        << run.reason;
    // A failed connection creates no local file.
    EXPECT_FALSE(std::filesystem::exists(Local("a.bin")));
    EXPECT_EQ(run.cause, Cause::Network);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A server that keeps sending too little must fail at the low-speed limit, whether the dribble is
// body, interim answers or header lines.
TEST_F(HttpFaultTest, DrippingServerFailsAtTheLowSpeedLimit) {
    RecordingBoxHost boxes;
    struct Case {
        const char* name;
        std::string head;  // sent at once
        std::string drip;  // then sent every 20 ms for 3 seconds
        bool opens;        // the headers were complete before the dripping
    };
    // Only the body case has complete headers before the dribble, so only it opens.
    const Case cases[] = {
        {"body dripped", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "x", true},
        {"interim answers without end", "", "HTTP/1.1 100 Continue\r\n\r\n", false},
        {"header lines without end", "HTTP/1.1 200 OK\r\n", "X-Filler: dripping\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
            if (!connection.Send(c.head)) return false;
            // Up to 150 sends 20 ms apart, about 3 s, stopping early when the server shuts down or
            // a send fails.
            for (int i = 0; i < 150 && !connection.WaitForShutdown(20ms) && connection.Send(c.drip); ++i) {
            }
            return false;
        });
        net::TransferLimits limits = ShortLimits();
        // Every case stays under 1024 bytes per 500 ms: one byte every 20 ms is about 25, the
        // 25-byte interim answer about 625 and the 20-byte header line about 500.
        limits.lowSpeedBytes = 1024;
        limits.lowSpeedTime = 500ms;
        auto connection = Connect(server, limits);
        const auto start = std::chrono::steady_clock::now();
        const auto run = RunDownload(*connection, "/a.bin", Local(std::string(c.name) + ".bin"), false);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(run.steps.back(), StepResult::Failed);
        }
        // The run must last the full low-speed window and end well before the 3 s dribble would
        // stop.
        EXPECT_GE(elapsed, 500ms);
        EXPECT_LT(elapsed, 1500ms);
        // The reason quotes both limits as set above.
        EXPECT_NE(run.reason.find("fewer than 1024 bytes arrived in 500 ms"), std::string::npos) << run.reason;
        EXPECT_EQ(run.cause, Cause::Network);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Only the time spent waiting on the server counts: a reader that takes its time between reads
// does not make the server slow.
TEST_F(HttpFaultTest, SlowReaderIsNotASlowServer) {
    // With 256 KiB read per step and a 250 ms sleep before each one, the reader itself is slower
    // than the 200 ms window allows.
    const std::string object = ObjectBytes(1500000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return ServeObject(request, connection, object);
    });
    net::TransferLimits limits = ShortLimits();
    // One mebibyte within 200 ms is a rate a silent reader can never reach, so if idle reader time
    // counted, the run would fail.
    limits.lowSpeedBytes = 1024 * 1024;
    limits.lowSpeedTime = 200ms;
    auto connection = Connect(server, limits);
    net::HttpDownload download;
    // The read size is the fifth Open argument; 256 KiB lets 1500000 bytes finish in six steps,
    // within the loop's 20.
    ASSERT_TRUE(download.Open(*connection, "/a.bin", Local("a.bin"), false, 256 * 1024));
    StepResult step = StepResult::More;
    // Stops on Finished or Failed; twenty steps are more than this object needs.
    for (int i = 0; i < 20 && step == StepResult::More; ++i) {
        std::this_thread::sleep_for(250ms);
        step = download.Step();
    }
    // On failure the reason is printed to show which limit fired.
    EXPECT_EQ(step, StepResult::Finished) << (download.Failure() ? download.Failure()->reason : "");
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == object);
}

// A transfer that fails leaves the local file as it was: the new bytes wait under the partial
// name.
TEST_F(HttpFaultTest, FailedTransferLeavesTheLocalFileAsItWas) {
    // The local file already holds a complete older object of another content, which must survive
    // the failed transfer.
    const std::string older = ObjectBytes(30000, 2);
    const std::string object = ObjectBytes(50000);
    // Covers a fresh download and a resume over the complete older file.
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume over a complete older object" : "fresh over an older object");
        const std::string name = resume ? "resumed.bin" : "fresh.bin";
        local_.Write(name, older);
        // Sends 20000 of 50000 announced bytes, then drops the connection.
        FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
            connection.SendHead(200, {"Content-Length: 50000"});
            connection.Send(object.substr(0, 20000));
            connection.Close();
            return false;
        });
        auto connection = Connect(server);
        const auto run = RunDownload(*connection, "/a.bin", Local(name), resume);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_EQ(run.steps.back(), StepResult::Failed);
        // The local name keeps the older object byte for byte.
        EXPECT_TRUE(ReadFileBytes(Local(name)) == older);
        // The dropped transfer's bytes sit under the partial name, ready for a later resume.
        EXPECT_TRUE(ReadFileBytes(Local(name + ".part")) == object.substr(0, 20000));
    }
}

// The size limit, passed as the last Open argument, is checked against the announced length before
// any body is read.
TEST_F(HttpFaultTest, SizeLimitIsCheckedBeforeTheBody) {
    RecordingBoxHost boxes;
    struct Case {
        const char* name;
        std::uint64_t announced;
        bool opens;
    };
    // 100000 is exactly the limit and passes; one byte more or two gigabytes fail the open.
    const Case cases[] = {
        {"exactly the limit", 100000, true},
        {"one byte more", 100001, false},
        {"two gigabytes announced", 2147483648u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body comes slowly after its first block: reading it would take far longer than the test.
        FaultHttpServer server([&](const HttpRequestSeen&, FaultConnection& connection) {
            // Sends the announced length, then the body in 100000-byte blocks.
            if (!connection.SendHead(200, {"Content-Length: " + std::to_string(c.announced)})) return false;
            const std::string block = ObjectBytes(100000);
            for (std::uint64_t sent = 0; sent < c.announced; sent += block.size()) {
                // The last block is trimmed to what is still owed, so the body never exceeds the
                // announced length.
                const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), c.announced - sent));
                // The 1 s pause between blocks would make a 2147483648-byte body take over 21000
                // s, far longer than any test should run.
                if (!connection.Send(block.substr(0, size)) || connection.WaitForShutdown(1s)) break;
            }
            return false;
        });
        auto connection = Connect(server);
        const std::string local = Local(std::string(c.name) + ".bin");
        net::HttpDownload download;
        EXPECT_EQ(download.Open(*connection, "/a.bin", local, false, kBufferSize, 100000), c.opens);
        // An opened download is not stepped; only the refusal is checked here.
        if (c.opens) continue;
        ASSERT_TRUE(download.Failure());
        EXPECT_EQ(download.Failure()->cause, Cause::Answer);
        // The reason quotes the announced length and the limit.
        EXPECT_NE(download.Failure()->reason.find("the object has " + std::to_string(c.announced) +
                                                  " bytes, more than the limit of 100000"),
                  std::string::npos)
            << download.Failure()->reason;
        // A refusal leaves no local or partial file.
        EXPECT_FALSE(std::filesystem::exists(local));
        EXPECT_FALSE(std::filesystem::exists(local + ".part"));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Serves `object` under `etag` like a file server that honours If-Range: a range whose If-Range
// does not match gets the whole object. With `cutAt` the connection drops at that offset.
bool ServeVersion(const HttpRequestSeen& request, FaultConnection& connection, const std::string& object,
                  const std::vector<std::string>& validators, std::size_t cutAt = std::string::npos) {
    // An absent If-Range means the range is honoured.
    const auto ifRange = request.Header("If-Range");
    // If-Range holds when it matches any ETag or Last-Modified line among the validators;
    // otherwise the whole object is sent.
    const bool rangeHolds = !ifRange || std::find(validators.begin(), validators.end(),
                                                  "ETag: " + *ifRange) != validators.end() ||
                            std::find(validators.begin(), validators.end(), "Last-Modified: " + *ifRange) !=
                                validators.end();
    // A failed If-Range answers from 0 even if a Range start was asked.
    const std::size_t start = rangeHolds ? RangeStart(request) : 0;
    std::vector<std::string> head = validators;
    // For 60000 bytes honoured from 25000 the length is 35000.
    head.push_back("Content-Length: " + std::to_string(object.size() - start));
    // Content-Range is added only when the range was asked for and honoured, for example bytes
    // 25000-59999/60000.
    if (request.Header("Range") && rangeHolds) {
        head.push_back("Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(object.size() - 1) +
                       "/" + std::to_string(object.size()));
    }
    // 206 for an honoured range, else 200 with the whole object.
    if (!connection.SendHead(request.Header("Range") && rangeHolds ? 206 : 200, head)) return false;
    if (cutAt != std::string::npos) {
        // As in ServeObject, cutAt is an offset into the whole object and must be at or after
        // start.
        connection.Send(object.substr(start, cutAt - start));
        connection.Close();
        return false;
    }
    return connection.Send(object.substr(start));
}

// The validator of the answer that began the partial file is stored beside it and sent as If-Range
// on resume.
TEST_F(HttpFaultTest, ResumeCarriesTheValidatorOfTheFirstAnswer) {
    RecordingBoxHost boxes;
    struct Case {
        const char* name;
        std::vector<std::string> validators;  // header lines of every answer
        std::optional<std::string> ifRange;   // what the resume sends
    };
    // 300 'e' characters inside quotes make a 302-character tag; the case expects no validator to
    // be kept for it.
    const std::string longTag = "\"" + std::string(300, 'e') + "\"";
    const Case cases[] = {
        {"entity tag", {"ETag: \"5f-abc\"", "Last-Modified: Sun, 13 Dec 2026 09:00:00 GMT"}, "\"5f-abc\""},
        {"modification time", {"Last-Modified: Sun, 13 Dec 2026 09:00:00 GMT"}, "Sun, 13 Dec 2026 09:00:00 GMT"},
        // A weak tag never matches in If-Range.
        {"weak entity tag", {"ETag: W/\"5f\"", "Last-Modified: Sun, 13 Dec 2026 09:00:00 GMT"},
         "Sun, 13 Dec 2026 09:00:00 GMT"},
        {"overlong entity tag", {"ETag: " + longTag}, std::nullopt},
        {"no validator", {}, std::nullopt},
    };
    // All cases use the same 60000-byte object and cut at 25000.
    const std::string object = ObjectBytes(60000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = Local(std::string(c.name) + ".bin");
        {
            // Every answer from this server carries the case's validator lines and drops at 25000.
            FaultHttpServer dropping([&](const HttpRequestSeen& request, FaultConnection& connection) {
                return ServeVersion(request, connection, object, c.validators, 25000);
            });
            auto connection = Connect(dropping);
            const auto run = RunDownload(*connection, "/a.bin", local, true);
            // Each case stops at the cut before the resume.
            EXPECT_EQ(run.position, 25000u);
        }
        // A validator file exists exactly for the cases expected to send If-Range.
        EXPECT_EQ(std::filesystem::exists(local + ".part.validator"), c.ifRange.has_value());
        FaultHttpServer honest([&](const HttpRequestSeen& request, FaultConnection& connection) {
            return ServeVersion(request, connection, object, c.validators);
        });
        auto connection = Connect(honest);
        const auto run = RunDownload(*connection, "/a.bin", local, true);
        ASSERT_TRUE(run.opened) << run.reason;
        // The resume steps only through the remaining 35000 bytes.
        EXPECT_EQ(run.steps, StepsFor(60000 - 25000));
        EXPECT_TRUE(ReadFileBytes(local) == object);
        EXPECT_EQ(honest.Requests().at(0).Header("Range"), "bytes=25000-");
        // The If-Range sent is the stored value, or absent when none was stored.
        EXPECT_EQ(honest.Requests().at(0).Header("If-Range"), c.ifRange);
        // A complete download keeps nothing beside the file.
        EXPECT_FALSE(std::filesystem::exists(local + ".part"));
        EXPECT_FALSE(std::filesystem::exists(local + ".part.validator"));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A partial file of an object published anew is started again from zero, never completed with
// the new object's bytes.
TEST_F(HttpFaultTest, ChangedObjectRestartsThePartialFile) {
    // Two objects of the same size and different content stand for two publications under one
    // name.
    RecordingBoxHost boxes;
    const std::string older = ObjectBytes(60000, 1);
    const std::string newer = ObjectBytes(60000, 2);
    const std::string local = Local("a.bin");
    {
        // The first run stores 25000 bytes of the older object with its tag.
        FaultHttpServer dropping([&](const HttpRequestSeen& request, FaultConnection& connection) {
            return ServeVersion(request, connection, older, {"ETag: \"old\""}, 25000);
        });
        auto connection = Connect(dropping);
        RunDownload(*connection, "/a.bin", local, true);
    }
    {
        // The restarted transfer drops too: its partial file now belongs to the new object.
        FaultHttpServer dropping([&](const HttpRequestSeen& request, FaultConnection& connection) {
            // This server holds only the newer tag, so the older tag's If-Range fails and the
            // whole newer object is sent, then dropped at 10000.
            return ServeVersion(request, connection, newer, {"ETag: \"new\""}, 10000);
        });
        auto connection = Connect(dropping);
        const auto run = RunDownload(*connection, "/a.bin", local, true);
        // The resume still carried the older object's tag.
        EXPECT_EQ(dropping.Requests().at(0).Header("If-Range"), "\"old\"");
        EXPECT_EQ(run.position, 10000u);
        // The partial file was restarted with the newer object rather than extended from 25000.
        EXPECT_TRUE(ReadFileBytes(local + ".part") == newer.substr(0, 10000));
        // The validator file is replaced with the newer tag, followed by a newline.
        EXPECT_EQ(ReadFileBytes(local + ".part.validator"), "\"new\"\n");
    }
    FaultHttpServer honest([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return ServeVersion(request, connection, newer, {"ETag: \"new\""});
    });
    auto connection = Connect(honest);
    const auto run = RunDownload(*connection, "/a.bin", local, true);
    ASSERT_TRUE(run.opened) << run.reason;
    // The final resume carries the newer tag and completes from 10000.
    EXPECT_EQ(honest.Requests().at(0).Header("If-Range"), "\"new\"");
    EXPECT_TRUE(ReadFileBytes(local) == newer);
    // No validator file is left once the object is complete.
    EXPECT_FALSE(std::filesystem::exists(local + ".part.validator"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A server whose 416 names no size cannot confirm that the local file is complete: the object is
// fetched whole, so such a server neither completes a wrong file nor fails every run.
TEST_F(HttpFaultTest, RangeRefusalWithoutASizeFetchesTheWholeObject) {
    // A server that answers 416 without a size to every range except bytes=0-.
    RecordingBoxHost boxes;
    const std::string object = ObjectBytes(30000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        // Only a request for bytes=0- reaches the 200 branch, so a successful run shows the client
        // asked again from 0.
        if (request.Header("Range").value_or("") != "bytes=0-") return connection.SendHead(416, {"Content-Length: 0"});
        return connection.SendHead(200, {"Content-Length: 30000"}) && connection.Send(object);
    });
    // A complete and a partial local file both end as the full object.
    for (const char* name : {"complete.bin", "partial.bin"}) {
        SCOPED_TRACE(name);
        const std::string local = Local(name);
        // complete.bin holds all 30000 bytes; partial.bin holds the first 12000.
        local_.Write(name, std::string(name) == "complete.bin" ? object : object.substr(0, 12000));
        // A fresh connection per case, since the 416 and the 200 go to the same server.
        auto connection = Connect(server);
        const auto run = RunDownload(*connection, "/a.bin", local, true);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_EQ(run.total, 30000u);
        // Both files end up equal to the served object.
        EXPECT_TRUE(ReadFileBytes(local) == object);
        EXPECT_FALSE(std::filesystem::exists(local + ".part"));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// What stands at the local or the partial name other than a regular file with one name is
// refused before any request, and what it leads to is neither written nor waited for.
TEST_F(HttpFaultTest, PlantedEntriesAtTheLocalNamesAreRefused) {
    // Symbolic, dangling and hard links, FIFOs and directories at the local or partial name, each
    // with and without resume.
    RecordingBoxHost boxes;
    // The kinds of entry planted at a download's file names.
    enum class Kind { SymbolicLink, DanglingLink, HardLink, Fifo, Directory };
    struct Case {
        const char* name;
        const char* planted;  // "a.bin" or "a.bin.part"
        Kind kind;
        // The errno value the file error is expected to carry.
        int error;
        const char* why;  // in the reason
    };
    // Each entry kind maps to one errno, the same at the local name and at the partial name.
    const Case cases[] = {
        {"link at the local name", "a.bin", Kind::SymbolicLink, ELOOP, "a symbolic link"},
        {"dangling link at the local name", "a.bin", Kind::DanglingLink, ELOOP, "a symbolic link"},
        {"hard link at the local name", "a.bin", Kind::HardLink, EMLINK, "a hard link"},
        {"FIFO at the local name", "a.bin", Kind::Fifo, EINVAL, "a FIFO"},
        {"directory at the local name", "a.bin", Kind::Directory, EISDIR, "a directory"},
        {"link at the partial name", "a.bin.part", Kind::SymbolicLink, ELOOP, "a symbolic link"},
        {"dangling link at the partial name", "a.bin.part", Kind::DanglingLink, ELOOP, "a symbolic link"},
        {"hard link at the partial name", "a.bin.part", Kind::HardLink, EMLINK, "a hard link"},
        {"FIFO at the partial name", "a.bin.part", Kind::Fifo, EINVAL, "a FIFO"},
        {"directory at the partial name", "a.bin.part", Kind::Directory, EISDIR, "a directory"},
    };
    const std::string object = ObjectBytes(20000);
    FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
        return ServeObject(request, connection, object);
    });
    auto connection = Connect(server);
    for (const Case& c : cases) {
        for (const bool resume : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (resume ? ", resuming" : ""));
            // Fresh directories per case, so one planted entry never affects the next.
            TempDir installation;
            TempDir elsewhere;
            // A file outside the installation whose bytes must survive any case.
            const std::string target = elsewhere.Write("precious", "precious bytes").string();
            const std::string planted = (installation / c.planted).string();
            switch (c.kind) {
                case Kind::SymbolicLink: std::filesystem::create_symlink(target, planted); break;
                // A link to a path that does not exist, which must not be created by following the
                // link.
                case Kind::DanglingLink: std::filesystem::create_symlink((elsewhere / "new").string(), planted); break;
                // A second name for the precious file, so its link count is two.
                case Kind::HardLink: std::filesystem::create_hard_link(target, planted); break;
                // A FIFO whose open for reading would block with no writer, which the 2 s bound
                // below would catch.
                case Kind::Fifo: ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); break;
                case Kind::Directory: std::filesystem::create_directory(planted); break;
            }
            // The request count before the run, to show no request goes out for a refused case.
            const std::size_t requestsBefore = server.Requests().size();
            const auto start = std::chrono::steady_clock::now();
            const auto run = RunDownload(*connection, "/a.bin", (installation / "a.bin").string(), resume);
            // The refusal must come quickly, not after a blocking open or a transfer.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
            EXPECT_FALSE(run.opened);
            EXPECT_EQ(run.cause, Cause::LocalFile);
            ASSERT_TRUE(run.fileError);
            EXPECT_EQ(run.fileError->OsError(), c.error);
            // The error names the planted path, whether the local or the partial name.
            EXPECT_EQ(run.fileError->Path(), planted);
            EXPECT_NE(run.reason.find(planted), std::string::npos) << run.reason;
            EXPECT_NE(run.reason.find(c.why), std::string::npos) << run.reason;
            // The check happens before any request reaches the server.
            EXPECT_EQ(server.Requests().size(), requestsBefore);
            // The file a link points at is never written.
            EXPECT_EQ(ReadFileBytes(target), "precious bytes");
            // A dangling link's target is never created.
            EXPECT_FALSE(std::filesystem::exists(elsewhere / "new"));
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The validator file is read and replaced without following what was planted there.
TEST_F(HttpFaultTest, PlantedValidatorIsNeitherFollowedNorSent) {
    // A planted validator file, as a FIFO or as a symbolic link to a file holding a tag, must not
    // supply If-Range.
    const std::string object = ObjectBytes(40000);
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "symbolic link");
        TempDir installation;
        TempDir elsewhere;
        // The planted file holds a quoted tag followed by a newline.
        const std::string target = elsewhere.Write("precious", "\"planted\"\n").string();
        const std::string local = (installation / "a.bin").string();
        // A 15000-byte partial file makes the run a resume.
        installation.Write("a.bin.part", object.substr(0, 15000));
        // A FIFO would block a reader that waited for a writer.
        if (fifo) {
            ASSERT_EQ(::mkfifo((local + ".part.validator").c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink(target, local + ".part.validator");
        }
        // Without If-Range, ServeVersion honours the range, so the resume gets a 206 from 15000.
        FaultHttpServer server([&](const HttpRequestSeen& request, FaultConnection& connection) {
            return ServeVersion(request, connection, object, {"ETag: \"tag\""});
        });
        auto connection = Connect(server);
        const auto run = RunDownload(*connection, "/a.bin", local, true);
        ASSERT_TRUE(run.opened) << run.reason;
        // No If-Range was sent, so nothing was read through the planted entry.
        EXPECT_EQ(server.Requests().at(0).Header("If-Range"), std::nullopt);
        EXPECT_TRUE(ReadFileBytes(local) == object);
        // The link's target keeps its bytes after the validator name is replaced.
        EXPECT_EQ(ReadFileBytes(target), "\"planted\"\n");
        // With the object complete, nothing remains at the validator name.
        EXPECT_FALSE(std::filesystem::exists(local + ".part.validator"));
    }
}

}  // namespace
