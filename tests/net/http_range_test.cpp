// Byte ranges of one version of an object, against nginx: exact ranges over one connection, an
// object replaced between two ranges, and the ranges that are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "net/http_range.h"
#include "net/internet_session.h"
#include "tests/net/download_run.h"
#include "tests/support/case_name.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using net_test::ObjectBytes;
using testing_support::NginxServer;
using testing_support::TempDir;

constexpr std::size_t kObjectSize = 100000;

class HttpRangeTest : public testing::Test {
protected:
    HttpRangeTest() {
        root_.Write("a.bin", ObjectBytes(kObjectSize));
        server_ = std::make_unique<NginxServer>(root_.Path());
        session_ = std::make_unique<net::InternetSession>("updater", net::TransferLimits{});
        connection_ = session_->GetHttpConnection(net::Scheme::Http, "127.0.0.1", static_cast<std::uint16_t>(server_->Port()));
    }

    // The access log's fields 3 (status) and 6 (Range) of every request.
    std::vector<std::pair<std::string, std::string>> StatusAndRange() const {
        std::vector<std::pair<std::string, std::string>> seen;
        for (const auto& entry : server_->AccessEntries()) seen.emplace_back(entry.status, entry.range);
        return seen;
    }

    TempDir root_;
    std::unique_ptr<NginxServer> server_;
    std::unique_ptr<net::InternetSession> session_;
    std::unique_ptr<net::HttpConnection> connection_;
};

TEST_F(HttpRangeTest, ReadsExactlyTheRangesAsked) {
    const std::string object = ObjectBytes(kObjectSize);
    net::RangeReader reader(*connection_, "/a.bin");
    EXPECT_EQ(reader.Size(), std::nullopt);
    EXPECT_EQ(reader.Read(kObjectSize - 10, 10), object.substr(kObjectSize - 10));
    EXPECT_EQ(reader.Size(), kObjectSize);
    EXPECT_EQ(reader.Read(0, 1), object.substr(0, 1));
    EXPECT_EQ(reader.Read(5000, 70000), object.substr(5000, 70000));
    EXPECT_EQ(StatusAndRange(), (std::vector<std::pair<std::string, std::string>>{
                                    {"206", "bytes=99990-99999"}, {"206", "bytes=0-0"}, {"206", "bytes=5000-74999"}}));
}

// Another version of the object between two ranges (its ETag changes with its time): the
// server answers the If-Range with the whole object, which is refused as a replacement.
TEST_F(HttpRangeTest, AnObjectReplacedBetweenTwoRangesIsRefused) {
    net::RangeReader reader(*connection_, "/a.bin");
    reader.Read(0, 10);
    root_.Write("a.bin", ObjectBytes(kObjectSize, 2));
    fs::last_write_time(root_ / "a.bin", fs::last_write_time(root_ / "a.bin") + std::chrono::hours(1));
    try {
        reader.Read(10, 10);
        FAIL() << "the second range was accepted";
    } catch (const net::RangeFailure& failure) {
        EXPECT_TRUE(failure.replaced) << failure.what();
    }
}

struct RefusedCase {
    const char* name;
    std::uint64_t first;
    std::uint64_t length;
};

class RangeRefusedTest : public HttpRangeTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RangeRefusedTest, FailsWithoutCallingItAReplacement) {
    net::RangeReader reader(*connection_, "/a.bin");
    try {
        reader.Read(GetParam().first, GetParam().length);
        FAIL() << "the range was accepted";
    } catch (const net::RangeFailure& failure) {
        EXPECT_FALSE(failure.replaced) << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeRefusedTest,
                         testing::Values(RefusedCase{"empty", 0, 0},
                                         RefusedCase{"over_the_limit", 0, net::RangeReader::kMaxRangeBytes + 1},
                                         RefusedCase{"past_the_end", kObjectSize, 10},
                                         RefusedCase{"running_over_the_end", kObjectSize - 5, 10}),
                         testing_support::CaseName());

}  // namespace
