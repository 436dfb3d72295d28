// Downloads from a real nginx: whole objects of every size around the buffer, resumes, errors,
// one kept-alive connection for a run's requests, and HTTPS certificate checks.
#include "net/http_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "net/internet_session.h"
#include "tests/net/download_run.h"
#include "tests/support/nginx_server.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/temp_dir.h"

namespace {

using net_test::kBufferSize;
using net_test::ObjectBytes;
using net_test::RecordingObserver;
using net_test::RunDownload;
using net_test::StepResult;
using net_test::StepsFor;
using testing_support::NginxServer;
using testing_support::ReadFileBytes;
using testing_support::RecordingBoxHost;
using testing_support::TempDir;

class HttpDownloadTest : public testing::Test {
protected:
    HttpDownloadTest() {
        EXPECT_TRUE(NginxServer::Available()) << "nginx is missing: run scripts/setup.sh";
    }

    std::unique_ptr<net::HttpConnection> Connect(const NginxServer& server,
                                                 net::TransferLimits limits = {}) {
        session_ = std::make_unique<net::InternetSession>("updater", std::move(limits));
        return session_->GetHttpConnection(net::Scheme::Http, "127.0.0.1",
                                           static_cast<std::uint16_t>(server.Port()));
    }

    std::string Local(const std::string& name) const { return (local_ / name).string(); }

    TempDir root_;
    TempDir local_;
    std::unique_ptr<net::InternetSession> session_;
};

TEST_F(HttpDownloadTest, FreshDownloadsOfEverySizeAroundTheBuffer) {
    const std::size_t sizes[] = {0,           1,  kBufferSize - 1, kBufferSize, kBufferSize + 1,
                                 3 * kBufferSize, 1000003};
    for (const std::size_t size : sizes) {
        root_.Write("obj" + std::to_string(size) + ".bin", ObjectBytes(size, static_cast<std::uint32_t>(size)));
    }
    NginxServer server(root_.Path());
    RecordingBoxHost boxes;
    auto connection = Connect(server);
    for (const std::size_t size : sizes) {
        const std::string name = "obj" + std::to_string(size) + ".bin";
        SCOPED_TRACE(name);
        const auto run = RunDownload(*connection, "/" + name, Local(name), false);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_EQ(run.steps, StepsFor(size));
        EXPECT_EQ(run.total, size);
        EXPECT_EQ(run.position, size);
        EXPECT_EQ(run.reason, "");
        EXPECT_TRUE(ReadFileBytes(Local(name)) == ObjectBytes(size, static_cast<std::uint32_t>(size)));
        EXPECT_EQ(std::filesystem::file_size(Local(name)), size);
    }
    EXPECT_TRUE(boxes.Boxes().empty());

    const auto log = server.AccessEntries();
    ASSERT_EQ(log.size(), std::size(sizes));
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].status, "200");
        EXPECT_EQ(log[i].range, "-");
        EXPECT_EQ(log[i].uri, "/obj" + std::to_string(sizes[i]) + ".bin");
        EXPECT_EQ(log[i].connection, log[0].connection) << "every download uses one connection";
    }
}

TEST_F(HttpDownloadTest, ResumeAsksOnlyForTheMissingBytes) {
    constexpr std::size_t kSize = 40000;
    const std::string object = ObjectBytes(kSize);
    root_.Write("a.bin", object);
    struct Request {
        const char* status;
        std::string range;
    };
    struct Case {
        const char* name;
        std::optional<std::string> localBefore;  // nullopt: no local file
        bool resume;
        std::vector<Request> requests;           // as the access log shows them
        std::uint64_t transferred;               // bytes the Steps move
    };
    const Case cases[] = {
        {"partial file", object.substr(0, 12345), true, {{"206", "bytes=12345-"}}, kSize - 12345},
        {"partial file of whole buffers", object.substr(0, 2 * kBufferSize), true,
         {{"206", "bytes=16384-"}}, kSize - 2 * kBufferSize},
        {"no local file", std::nullopt, true, {{"206", "bytes=0-"}}, kSize},
        {"empty local file", "", true, {{"206", "bytes=0-"}}, kSize},
        {"complete file", object, true, {{"416", "bytes=40000-"}}, 0},
        {"object republished smaller", object + ObjectBytes(5000, 9), true,
         {{"416", "bytes=45000-"}, {"206", "bytes=0-"}}, kSize},
        {"no resume replaces a longer file", ObjectBytes(kSize + 777, 5), false, {{"200", "-"}}, kSize},
        {"no resume replaces a partial file", object.substr(0, 12345), false, {{"200", "-"}}, kSize},
    };
    NginxServer server(root_.Path());
    RecordingBoxHost boxes;
    auto connection = Connect(server);
    std::size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = Local(std::string(c.name) + ".bin");
        if (c.localBefore) local_.Write(std::string(c.name) + ".bin", *c.localBefore);

        RecordingObserver observer;
        const auto run = RunDownload(*connection, "/a.bin", local, c.resume, &observer);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_EQ(run.steps, StepsFor(c.transferred));
        EXPECT_EQ(run.total, kSize);
        EXPECT_EQ(run.position, kSize);
        EXPECT_TRUE(ReadFileBytes(local) == object);
        // The observer saw the whole file once: the bytes kept read back, the rest as they came.
        EXPECT_EQ(observer.begins, 1);
        EXPECT_TRUE(observer.content == object) << observer.content.size() << " bytes seen";

        const auto log = server.AccessEntries();
        ASSERT_EQ(log.size(), logged + c.requests.size());
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(log[logged + i].status, c.requests[i].status);
            EXPECT_EQ(log[logged + i].range, c.requests[i].range);
        }
        logged = log.size();
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A transfer stopped halfway is resumed with If-Range: nginx sends the rest of an unchanged
// object, and the whole object when it was published anew in between.
TEST_F(HttpDownloadTest, ResumeOfAnObjectPublishedAnewStartsFromZero) {
    constexpr std::size_t kSize = 200000;
    struct Case {
        const char* name;  // also the object's name
        bool republished;
        const char* status;  // of the resume
        std::string range;
        std::uint64_t transferred;
    };
    const Case cases[] = {
        {"unchanged", false, "206", "bytes=" + std::to_string(3 * kBufferSize) + "-", kSize - 3 * kBufferSize},
        {"republished", true, "200", "bytes=" + std::to_string(3 * kBufferSize) + "-", kSize},
    };
    NginxServer server(root_.Path());
    RecordingBoxHost boxes;
    auto connection = Connect(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".bin";
        const std::string older = ObjectBytes(kSize, 1);
        const std::string newer = ObjectBytes(kSize, 2);
        root_.Write(name, older);
        const std::string local = Local(name);
        // One observer for both transfers: what it saw of the stopped one must not count.
        RecordingObserver observer;
        {
            net::HttpDownload stopped;
            stopped.ObserveContent(&observer);
            ASSERT_TRUE(stopped.Open(*connection, "/" + name, local, true, kBufferSize));
            for (int i = 0; i < 3; ++i) ASSERT_EQ(stopped.Step(), StepResult::More);
        }
        if (c.republished) {
            root_.Write(name, newer);
            // Same size; the time moves on, as a publication's does.
            std::filesystem::last_write_time(root_ / name,
                                             std::filesystem::last_write_time(root_ / name) + std::chrono::hours(1));
        }
        const auto run = RunDownload(*connection, "/" + name, local, true, &observer);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_EQ(run.steps, StepsFor(c.transferred));
        EXPECT_TRUE(ReadFileBytes(local) == (c.republished ? newer : older));
        EXPECT_EQ(observer.begins, 2);
        EXPECT_TRUE(observer.content == (c.republished ? newer : older)) << observer.content.size() << " bytes seen";
        const auto log = server.AccessEntries();
        EXPECT_EQ(log.back().status, c.status);
        EXPECT_EQ(log.back().range, c.range);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HttpDownloadTest, ErrorAnswersFailWithoutBoxOrLocalFile) {
    root_.Write("dir/inner.bin", "inner");
    root_.Write("a.bin", "object");
    struct Case {
        const char* name;
        const char* object;
        const char* status;
    };
    const Case cases[] = {
        {"missing object", "/missing.bin", "404"},
        {"directory without slash", "/dir", "301"},
        {"directory with slash", "/dir/", "403"},
        {"configured redirect", "/moved", "302"},
    };
    NginxServer server(root_.Path(), {"location = /moved { return 302 /a.bin; }", false});
    RecordingBoxHost boxes;
    auto connection = Connect(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = Local(std::string(c.name) + ".bin");
        for (const bool resume : {false, true}) {
            const auto run = RunDownload(*connection, c.object, local, resume);
            EXPECT_FALSE(run.opened);
            EXPECT_NE(run.reason.find(c.status), std::string::npos) << run.reason;
            EXPECT_NE(run.reason.find(c.object), std::string::npos) << run.reason;
            EXPECT_FALSE(std::filesystem::exists(local));
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    // Redirects are not followed: the target was never asked for.
    for (const auto& line : server.AccessEntries()) EXPECT_NE(line.uri, "/a.bin");
}

TEST_F(HttpDownloadTest, OneConnectionCarriesARunOfRequests) {
    const std::string a = ObjectBytes(50000, 1);
    const std::string b = ObjectBytes(3000, 2);
    root_.Write("a.bin", a);
    root_.Write("b.bin", b);
    local_.Write("b.bin", b);                    // complete: 416
    local_.Write("a-part.bin", a.substr(0, 100));  // partial: 206
    NginxServer server(root_.Path());
    auto connection = Connect(server);
    RecordingBoxHost boxes;

    EXPECT_TRUE(RunDownload(*connection, "/a.bin", Local("a.bin"), false).opened);
    EXPECT_TRUE(RunDownload(*connection, "/b.bin", Local("b.bin"), true).opened);
    EXPECT_FALSE(RunDownload(*connection, "/missing.bin", Local("missing.bin"), true).opened);
    EXPECT_TRUE(RunDownload(*connection, "/a.bin", Local("a-part.bin"), true).opened);
    EXPECT_FALSE(RunDownload(*connection, "/missing.bin", Local("missing.bin"), false).opened);
    EXPECT_TRUE(RunDownload(*connection, "/b.bin", Local("b2.bin"), false).opened);
    EXPECT_TRUE(ReadFileBytes(Local("a.bin")) == a);
    EXPECT_TRUE(ReadFileBytes(Local("a-part.bin")) == a);
    EXPECT_TRUE(ReadFileBytes(Local("b.bin")) == b);
    EXPECT_TRUE(ReadFileBytes(Local("b2.bin")) == b);

    const auto log = server.AccessEntries();
    const char* const statuses[] = {"200", "416", "404", "206", "404", "200"};
    ASSERT_EQ(log.size(), std::size(statuses));
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].status, statuses[i]);
        EXPECT_EQ(log[i].connection, log[0].connection);
        EXPECT_EQ(log[i].connectionRequests, std::to_string(i + 1));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HttpDownloadTest, ClosingMidBodyKeepsTheConnectionOnlyWhenLittleIsLeft) {
    struct Case {
        const char* name;
        std::size_t size;
        bool sameConnection;
    };
    const Case cases[] = {
        {"read to the end", 1000000, true},
        // Close has to read this rest itself: it is more than libcurl hands over at once.
        {"a small rest is read away", 70000, true},
        {"a large rest drops the connection", 1000000, false},
    };
    root_.Write("big.bin", ObjectBytes(1000000));
    root_.Write("small.bin", ObjectBytes(70000));
    root_.Write("next.bin", "next");
    NginxServer server(root_.Path());
    RecordingBoxHost boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = Connect(server);
        const std::size_t logged = server.AccessEntries().size();
        {
            net::HttpDownload download;
            ASSERT_TRUE(download.Open(*connection, c.size == 70000 ? "/small.bin" : "/big.bin",
                                      Local("part.bin"), false, kBufferSize));
            EXPECT_EQ(download.Step(), net::StepResult::More);
            if (std::string(c.name) == "read to the end") {
                while (download.Step() == net::StepResult::More) {
                }
                EXPECT_EQ(download.GetPosition(), c.size);
            }
        }
        const auto run = RunDownload(*connection, "/next.bin", Local("next.bin"), false);
        ASSERT_TRUE(run.opened) << run.reason;
        EXPECT_EQ(ReadFileBytes(Local("next.bin")), "next");

        const auto log = server.AccessEntries();
        ASSERT_EQ(log.size(), logged + 2);
        EXPECT_EQ(log[logged + 1].uri, "/next.bin");
        EXPECT_EQ(log[logged + 1].connection == log[logged].connection, c.sameConnection);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HttpDownloadTest, HttpsChecksTheServerCertificate) {
    const std::string object = ObjectBytes(30000);
    root_.Write("a.bin", object);
    NginxServer server(root_.Path(), {"", true});
    RecordingBoxHost boxes;
    const auto port = static_cast<std::uint16_t>(server.Port());

    net::TransferLimits trusting;
    trusting.caFile = server.CertificateFile().string();
    net::InternetSession withCa("updater", trusting);
    auto connection = withCa.GetHttpConnection(net::Scheme::Https, "127.0.0.1", port);
    const auto good = RunDownload(*connection, "/a.bin", Local("good.bin"), false);
    ASSERT_TRUE(good.opened) << good.reason;
    EXPECT_EQ(good.steps, StepsFor(object.size()));
    EXPECT_TRUE(ReadFileBytes(Local("good.bin")) == object);
    EXPECT_TRUE(boxes.Boxes().empty());

    net::InternetSession systemStore("updater");
    auto untrusted = systemStore.GetHttpConnection(net::Scheme::Https, "127.0.0.1", port);
    const auto bad = RunDownload(*untrusted, "/a.bin", Local("bad.bin"), false);
    EXPECT_FALSE(bad.opened);
    EXPECT_NE(bad.reason.find("certificate"), std::string::npos) << bad.reason;
    EXPECT_NE(bad.reason.find("https://127.0.0.1:" + std::to_string(port) + "/a.bin"),
              std::string::npos)
        << bad.reason;
    EXPECT_FALSE(std::filesystem::exists(Local("bad.bin")));
    EXPECT_EQ(bad.cause, net_test::Cause::Network);
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace

namespace {

// The rate limit reaches the transfer: 300 KiB at 100 KiB a second take about three seconds
// (libcurl may let the first second's worth through at once), and the object arrives whole.
TEST_F(HttpDownloadTest, RateLimitSlowsTheTransferDown) {
    const std::string object = ObjectBytes(300 * 1024, 5);
    root_.Write("slow.bin", object);
    NginxServer server(root_.Path());
    net::TransferLimits limits;
    limits.maxReceiveRate = 100 * 1024;
    auto connection = Connect(server, limits);
    const auto start = std::chrono::steady_clock::now();

    const auto run = RunDownload(*connection, "/slow.bin", Local("slow.bin"), false);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(run.opened) << run.reason;
    EXPECT_TRUE(ReadFileBytes(Local("slow.bin")) == object);
    EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
}

}  // namespace
