// Two connections of one session, each on a thread of its own, as a run fetches the next
// revision while it applies one: both move their objects whole, over connections of their own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/http_connection.h"
#include "net/internet_session.h"
#include "tests/net/download_run.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace {

using net_test::ObjectBytes;
using net_test::RunDownload;
using testing_support::NginxServer;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

constexpr int kObjectsPerThread = 6;
constexpr std::size_t kObjectSize = 700001;

TEST(ParallelConnectionsTest, TwoThreadsDownloadAtOnceOnConnectionsOfTheirOwn) {
    ASSERT_TRUE(NginxServer::Available()) << "nginx is missing: run scripts/setup.sh";
    TempDir root;
    TempDir local;
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < kObjectsPerThread; ++i) {
            const auto seed = static_cast<std::uint32_t>(10 * t + i + 1);
            root.Write(std::to_string(t) + "-" + std::to_string(i) + ".bin", ObjectBytes(kObjectSize, seed));
        }
    }
    NginxServer server(root.Path());
    net::InternetSession session("updater", {});
    std::vector<std::unique_ptr<net::HttpConnection>> connections;
    for (int t = 0; t < 2; ++t) {
        connections.push_back(
            session.GetHttpConnection(net::Scheme::Http, "127.0.0.1", static_cast<std::uint16_t>(server.Port())));
    }
    std::vector<std::string> failures(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kObjectsPerThread; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i) + ".bin";
                const auto run = RunDownload(*connections[static_cast<std::size_t>(t)], "/" + name,
                                             (local / name).string(), true);
                if (!run.opened || run.position != kObjectSize) {
                    failures[static_cast<std::size_t>(t)] += name + ": " + run.reason + "\n";
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<std::string>(2));
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < kObjectsPerThread; ++i) {
            const std::string name = std::to_string(t) + "-" + std::to_string(i) + ".bin";
            const auto seed = static_cast<std::uint32_t>(10 * t + i + 1);
            EXPECT_TRUE(ReadFileBytes(local / name) == ObjectBytes(kObjectSize, seed)) << name;
        }
    }
    // Each thread kept its own connection for all of its requests.
    std::set<std::string> connectionsSeen[2];
    for (const auto& entry : server.AccessEntries()) {
        EXPECT_TRUE(entry.status == "200" || entry.status == "206") << entry.line;
        connectionsSeen[entry.uri.starts_with("/1-") ? 1 : 0].insert(entry.connection);
    }
    EXPECT_EQ(connectionsSeen[0].size(), 1u);
    EXPECT_EQ(connectionsSeen[1].size(), 1u);
    EXPECT_NE(connectionsSeen[0], connectionsSeen[1]);
}

}  // namespace
