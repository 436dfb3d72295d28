// patchtool fetch as an operator runs it: exit status, the one-line reason, the file, progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fault_http_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/patchtool_run.h"

namespace {

using testing_support::NginxServer;
using testing_support::ReadFileBytes;
using testing_support::RunShell;
using testing_support::TempDir;
using tool_testing::Quoted;
using tool_testing::RunPatchtool;
using tool_testing::ToolRun;

int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

class PatchtoolFetch : public ::testing::Test {
protected:
    TempDir served;
    TempDir work;
    const std::string object = Pattern(100000);

    void SetUp() override { served.Write("1202.zip", object); }
    std::string Target() const { return (work / "1202.zip").string(); }
};

TEST_F(PatchtoolFetch, FetchesResumesAndFindsACompleteFile) {
    const NginxServer server(served.Path());
    const std::string url = server.BaseUrl() + "1202.zip";

    // Each row continues from the file the previous one left.
    struct Case {
        const char* what;
        std::size_t partialSize;  // bytes of the object present before the run; npos: keep as is
        bool resume;
        const char* reportTail;
        const char* range;        // the Range nginx logged
    };
    const Case cases[] = {
        {"fresh", std::string::npos, false, "100000 bytes, 100000 transferred now\n", "-"},
        {"resume from a partial file", 30000, true, "100000 bytes, 70000 transferred now\n",
         "bytes=30000-"},
        {"resume of a complete file", std::string::npos, true, "100000 bytes, 0 transferred now\n",
         "bytes=100000-"},
        {"without resume a complete file is fetched again", std::string::npos, false,
         "100000 bytes, 100000 transferred now\n", "-"},
    };
    std::size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.partialSize != std::string::npos) work.Write("1202.zip", object.substr(0, c.partialSize));
        const ToolRun run = RunPatchtool(work, "fetch " + Quoted(url) + " " + Quoted(Target()) +
                                                   (c.resume ? " --resume" : ""));
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, Target() + ": " + c.reportTail);
        EXPECT_EQ(run.errors, "");  // stderr is not a terminal: no progress
        EXPECT_TRUE(ReadFileBytes(Target()) == object);
        const auto log = server.AccessLog();
        ASSERT_EQ(log.size(), logged + 1);
        EXPECT_NE(log.back().find(std::string(" GET /1202.zip ") + c.range + " "), std::string::npos)
            << log.back();
        logged = log.size();
    }
}

TEST_F(PatchtoolFetch, FailuresEndWithOneLineNamingTheAddressAndTheReason) {
    const NginxServer server(served.Path());
    struct Case {
        std::string url;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {server.BaseUrl() + "missing.zip", {"missing.zip", "404"}},
        {"http://127.0.0.1:1/1202.zip", {"127.0.0.1:1/1202.zip", "onnect"}},
        {"ftp://127.0.0.1/1202.zip", {"ftp://127.0.0.1/1202.zip", "not an http"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const ToolRun run = RunPatchtool(work, "fetch " + Quoted(c.url) + " " + Quoted(Target()));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(LineCount(run.errors), 1) << run.errors;
        EXPECT_EQ(run.errors.rfind("patchtool: fetch: ", 0), 0u) << run.errors;
        for (const std::string& word : c.mentions) {
            EXPECT_NE(run.errors.find(word), std::string::npos) << run.errors;
        }
        EXPECT_FALSE(std::filesystem::exists(Target()));
    }
}

// The checks of the updater's transfers hold for the operator's tool too: a resume the server
// answers with bytes that do not fit, or a link planted at the file's name, ends with exit 1 and
// leaves the file as it was.
TEST_F(PatchtoolFetch, AnswersThatDoNotFitAndPlantedLinksAreRefused) {
    struct Case {
        const char* name;
        const char* target;             // the object asked for
        std::vector<std::string> head;  // of a 206 answer with the 70000 bytes from 30000
        bool plantLink;
        const char* mention;
    };
    const Case cases[] = {
        {"206 without a range", "/a", {"Content-Length: 70000"}, false, "without a Content-Range"},
        {"206 with a lying total", "/b", {"Content-Length: 70000", "Content-Range: bytes 30000-99999/1000000000000"},
         false, "does not run to the end"},
        {"link at the file's name", "/c", {"Content-Length: 70000", "Content-Range: bytes 30000-99999/100000"}, true,
         "a symbolic link, which is never followed"},
    };
    testing_support::FaultHttpServer server(
        [&](const testing_support::HttpRequestSeen& request, testing_support::FaultConnection& connection) {
            for (const Case& c : cases) {
                if (request.target != c.target) continue;
                return connection.SendHead(206, c.head) && connection.Send(object.substr(30000));
            }
            return false;
        });
    const std::string partial = object.substr(0, 30000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir elsewhere;
        if (c.plantLink) {
            std::filesystem::create_symlink(elsewhere.Write("target", partial), work / "1202.zip");
        } else {
            work.Write("1202.zip", partial);
        }
        const ToolRun run = RunPatchtool(
            work, "fetch " + Quoted(server.BaseUrl() + (c.target + 1)) + " " + Quoted(Target()) + " --resume");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(LineCount(run.errors), 1) << run.errors;
        EXPECT_NE(run.errors.find(c.mention), std::string::npos) << run.errors;
        EXPECT_TRUE(ReadFileBytes(Target()) == partial);
        if (c.plantLink) {
            EXPECT_TRUE(std::filesystem::is_symlink(work / "1202.zip"));
            EXPECT_TRUE(ReadFileBytes(elsewhere / "target") == partial);
        }
        EXPECT_FALSE(std::filesystem::exists(Target() + ".part"));
        std::filesystem::remove(work / "1202.zip");
    }
}

TEST_F(PatchtoolFetch, UsageErrors) {
    const char* const cases[] = {"fetch http://127.0.0.1/x", "fetch --resume",
                                 "list x.zip --resume", "fetch http://127.0.0.1/x y --pack"};
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunPatchtool(work, arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(LineCount(run.errors), 1) << run.errors;
    }
}

TEST_F(PatchtoolFetch, ShowsProgressOnATerminal) {
    const NginxServer server(served.Path());
    const std::string transcript = (work / "terminal.txt").string();
    // script(1) gives the tool a pseudo-terminal and records what it shows there.
    const std::string command = std::string(PATCHTOOL_PATH) + " fetch " +
                                Quoted(server.BaseUrl() + "1202.zip") + " " + Quoted(Target());
    ASSERT_EQ(RunShell("script -qec " + Quoted(command) + " " + Quoted(transcript) + " </dev/null"),
              0);
    const std::string shown = ReadFileBytes(transcript);
    EXPECT_NE(shown.find("100.0%  100000 / 100000 bytes"), std::string::npos) << shown;
    EXPECT_TRUE(ReadFileBytes(Target()) == object);
}

}  // namespace
