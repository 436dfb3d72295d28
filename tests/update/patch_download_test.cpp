// List and patch file downloads against a real nginx: what is requested, what lands in the
// installation directory, and what the dialog is told.
#include "settings/exit_codes.h"
#include "update/patch_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "net/http_connection.h"
#include "net/internet_session.h"
#include "tests/support/case_name.h"
#include "tests/support/forked_child.h"
#include "tests/support/nginx_server.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"
#include "ui/progress_senders.h"
#include "ui/transfer_texts.h"
#include "update/run_state.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using update::PatchVolume;
using update::PatchVolumeList;

constexpr const char* kDownloading = "Downloading";
constexpr const char* kFail = "Fail";
constexpr const char* kFailedFile = "could not be downloaded.";
// Transfer buffer size of the code under test; several cases use sizes just below, at or above it
// to choose between the download results.
constexpr std::size_t kBuffer = update::kTransferBufferSize;

// Binary content with NUL and LF bytes; `seed` tells different versions of a file apart.
std::string Content(std::size_t size, unsigned seed = 1) {
    // Sizes are byte counts and may hold any value, including zero. The same size and seed always
    // give the same bytes. With seed 1 byte 0 is 31 and with seed 2 it is 62, so Content(9000) and
    // Content(9000, 2) already differ in their first byte.
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919 + seed * 31) % 256);
    return content;
}

// One access-log line: "$connection $connection_requests $status $request_method $uri
// $http_range $body_bytes_sent".
struct Request {
    // Status stays text as logged. range is "-" when nginx logged no Range header, as for list
    // requests.
    std::string status;
    std::string uri;
    std::string range;
};

// Lets gtest print a mismatching request or vector of requests as "status uri range" instead of
// raw bytes.
void PrintTo(const Request& r, std::ostream* os) { *os << r.status << " " << r.uri << " " << r.range; }
bool operator==(const Request& a, const Request& b) {
    return a.status == b.status && a.uri == b.uri && a.range == b.range;
}

// The patch server's directory, served by nginx, and the installation directory. They live in
// the test process even when the run happens in a forked child, which ends without cleaning up.
struct Sites {
    // Members are built in declaration order, so both directories exist before nginx is started on
    // serverDir's path.
    testing_support::TempDir serverDir;
    testing_support::TempDir installDir;
    testing_support::NginxServer nginx{serverDir.Path()};
};

// A run state connected to the sites' nginx with its recording window, the installation
// directory as ModuleDir, and the texts the downloads show.
class DownloadFixture {
public:
    // Keeps references only, so the Sites must outlive the fixture. ModuleDir gets a trailing
    // slash. UpdaterConfig is reset before its texts are set so nothing from an earlier test is
    // carried over.
    explicit DownloadFixture(Sites& sites)
        : server_(sites.serverDir), install_(sites.installDir), nginx_(sites.nginx) {
        ModuleDir = install_.Path().string() + "/";
        ManualMode = 0;
        UpdaterConfig = {};
        UpdaterConfig.Downloading = kDownloading;
        UpdaterConfig.Fail = kFail;
        UpdaterConfig.FailedDownLoadFile = kFailedFile;
    }

    void Connect(const std::string& serverPath = "/") {
        run_.session = std::make_unique<net::InternetSession>("updater");
        run_.connection = run_.session->GetHttpConnection(
            net::Scheme::Http, "127.0.0.1", static_cast<std::uint16_t>(nginx_.Port()));
        run_.serverPath = serverPath;
    }

    // One Request per access-log entry, in log order. Every request the tests expect is a GET, and
    // any other method fails the test with the log line shown.
    std::vector<Request> Requests() const {
        std::vector<Request> requests;
        for (const auto& entry : nginx_.AccessEntries()) {
            EXPECT_EQ(entry.method, "GET") << entry.line;
            requests.push_back({entry.status, entry.uri, entry.range});
        }
        return requests;
    }

    std::string Local(const std::string& name) const { return ReadFileBytes(install_ / name); }

    // wParam of each recorded message with this id, in the order posted.
    std::vector<std::uint64_t> WParams(unsigned message) const {
        std::vector<std::uint64_t> values;
        for (const auto& m : window_.Messages(message)) values.push_back(m.wParam);
        return values;
    }

    // The overall percents posted: rising from above `from`, every finished step's percent among
    // them, the last step's last. The bar moves while a file comes, and never back.
    void ExpectTotalRising(std::uint64_t from, const std::vector<std::uint64_t>& steps) const {
        // An empty list fails at once. The other checks would prove nothing on it.
        const std::vector<std::uint64_t> posted = WParams(ui::MsgTotalPercent);
        ASSERT_FALSE(posted.empty());
        EXPECT_GT(posted.front(), from);
        // greater_equal finds the first pair where a value is not below the next one, so reaching
        // end means the percents strictly rise. Repeats fail too.
        EXPECT_TRUE(std::adjacent_find(posted.begin(), posted.end(), std::greater_equal<>()) == posted.end())
            << testing::PrintToString(posted);
        // std::includes needs both ranges sorted. The check above makes posted ascending, and
        // steps are passed ascending. Example: with stepsDone 1 of 4 the first post must exceed
        // 25, 50 must appear, and 50 must come last.
        EXPECT_TRUE(std::includes(posted.begin(), posted.end(), steps.begin(), steps.end()))
            << testing::PrintToString(posted);
        EXPECT_EQ(posted.back(), steps.back());
    }

    const testing_support::TempDir& server_;
    const testing_support::TempDir& install_;
    const testing_support::NginxServer& nginx_;
    // Declared in this order because senders_ is built from window_ and run_ from senders_.
    testing_support::RecordingWindow window_;
    ui::ProgressSenders senders_{window_};
    update::RunState run_{senders_};
};

// Sites is listed before DownloadFixture, so it is constructed first and the cast hands the
// fixture a finished Sites. Every test starts connected with server path "/".
class PatchDownloadTest : public testing::Test, protected Sites, public DownloadFixture {
protected:
    PatchDownloadTest() : DownloadFixture(static_cast<Sites&>(*this)) { Connect(); }
    // The size-limit test checks that this recorded no box.
    testing_support::RecordingBoxHost boxes_;
};

// ---- DownloadList ----

TEST_F(PatchDownloadTest, ListIsFetchedFromTheStartOverALongerOlderCopy) {
    // The local copy is longer than the list. The list must replace it from byte 0, with a plain
    // 200 and no Range, not resume after it.
    const std::string list = "1201.zip\n1202.z01_03\n";
    server_.Write("revisions_v2.txt", list);
    install_.Write("revisions_v2.txt", std::string(20000, 'x'));

    EXPECT_TRUE(update::DownloadList(run_, "revisions_v2.txt"));

    EXPECT_EQ(Local("revisions_v2.txt"), list);
    EXPECT_EQ(Requests(), (std::vector<Request>{{"200", "/revisions_v2.txt", "-"}}));
    EXPECT_EQ(WParams(ui::MsgFilePercent), (std::vector<std::uint64_t>{0, 100}));
    // The last byte message carries the received count in wParam and the total in lParam. For a
    // whole list both equal its size.
    const auto bytes = window_.Messages(ui::MsgFileBytes);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back().wParam, list.size());
    EXPECT_EQ(bytes.back().lParam, static_cast<std::int64_t>(list.size()));
    // Lists count no step and set no status line.
    EXPECT_EQ(run_.stepsDone, 0);
    EXPECT_TRUE(window_.Messages(ui::MsgTotalPercent).empty());
    EXPECT_TRUE(window_.StatusLines().empty());
}

TEST_F(PatchDownloadTest, ListOfSeveralBuffersArrivesWhole) {
    // Three full buffers and a partial one. The partial one shows the last short read is written
    // too.
    const std::string list = Content(3 * kBuffer + 100);
    server_.Write("prepare_revision_v2.txt", list);
    EXPECT_TRUE(update::DownloadList(run_, "prepare_revision_v2.txt"));
    EXPECT_EQ(Local("prepare_revision_v2.txt"), list);
    EXPECT_EQ(WParams(ui::MsgFilePercent).back(), 100u);
}

// A list larger than the limit is refused from its announced size (before its body is read, which
// the transfer tests show); the copy from before stays.
TEST_F(PatchDownloadTest, ListOverTheSizeLimitIsRefused) {
    // The boundary pair: the size equal to the limit is accepted and one byte more is refused.
    const struct {
        const char* name;
        std::uint64_t size;
        bool expected;
    } cases[] = {
        {"exactly the limit", update::kListSizeLimit, true},
        {"one byte more", update::kListSizeLimit + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = Content(static_cast<std::size_t>(c.size));
        server_.Write("revisions_v2.txt", list);
        // Rewritten on each pass so the refused case can show the old copy survives.
        install_.Write("revisions_v2.txt", "local copy");

        EXPECT_EQ(update::DownloadList(run_, "revisions_v2.txt"), c.expected);

        EXPECT_EQ(Local("revisions_v2.txt"), c.expected ? list : "local copy");
        // In both cases no .part file is left behind.
        EXPECT_FALSE(fs::exists(install_ / "revisions_v2.txt.part"));
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

struct ListCase {
    const char* name;
    bool onServer;
    bool stop;
    bool manual;
    bool expected;
    std::vector<Request> requests;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class DownloadListCaseTest : public PatchDownloadTest, public testing::WithParamInterface<ListCase> {};

// One list case per instance: whether the server has the file, whether stop is set, and whether
// manual mode is on decide the result and the logged requests.
TEST_P(DownloadListCaseTest, ResultAndRequests) {
    const ListCase& c = GetParam();
    if (c.onServer) server_.Write("revisions_v2.txt", "1201.zip\n");
    install_.Write("revisions_v2.txt", "local copy");
    run_.stopRequested = c.stop;
    ManualMode = c.manual ? 1 : 0;

    EXPECT_EQ(update::DownloadList(run_, "revisions_v2.txt"), c.expected);
    EXPECT_EQ(Requests(), c.requests);
    // In manual mode nothing is requested, the local copy stays as it was, and no message at all
    // reaches the window.
    if (c.manual) {
        EXPECT_EQ(Local("revisions_v2.txt"), "local copy");
        EXPECT_TRUE(window_.Messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadListCaseTest,
    testing::Values(
        ListCase{"missing_on_server", false, false, false, false, {{"404", "/revisions_v2.txt", "-"}}},
        // The request goes out; the flag is polled before the first buffer.
        ListCase{"stop_requested", true, true, false, false, {{"200", "/revisions_v2.txt", "-"}}},
        ListCase{"manual_mode_uses_the_local_copy", true, false, true, true, {}}),
    testing_support::CaseName());

// ---- DownloadVolume ----

struct VolumeCase {
    const char* name;
    std::size_t serverSize;
    // Unset means no local file. A value means the first that many bytes of the server's content
    // are already in the installation directory.
    std::optional<std::size_t> localSize;  // a beginning of the server's file already there
    update::DownloadResult expected;
    Request request;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class DownloadVolumeCaseTest : public PatchDownloadTest,
                               public testing::WithParamInterface<VolumeCase> {};

// Index 1 names 1202.z03. With one of four steps done, the bar starts at 25 and the finished step
// brings it to 2 of 4, that is 50.
TEST_P(DownloadVolumeCaseTest, CompletesTheFileAndCountsOneStep) {
    const VolumeCase& c = GetParam();
    const std::string content = Content(c.serverSize);
    server_.Write("1202.z03", content);
    // The local part is a true prefix of the server's file, so resuming from its size must give
    // back the whole content.
    if (c.localSize) install_.Write("1202.z03", content.substr(0, *c.localSize));
    const PatchVolumeList list{{false, 1202, 1}, {false, 1202, 3}, {true, 1202, 0}};
    run_.stepsDone = 1;
    run_.stepsTotal = 4;

    EXPECT_EQ(update::DownloadVolume(run_, list, 1), c.expected);

    EXPECT_EQ(Local("1202.z03"), content);
    EXPECT_EQ(Requests(), std::vector<Request>{c.request});
    EXPECT_EQ(run_.stepsDone, 2);
    ExpectTotalRising(25, {50});
    EXPECT_EQ(window_.StatusLines(), std::vector<std::string>{"Downloading '1202.z03'"});

    // Status line first, the file's progress from 0 to 100, the overall percent last.
    const auto messages = window_.Messages();
    // At least the status line, two file percents and one overall percent.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages.front().message, ui::MsgStatusText);
    EXPECT_EQ(messages[1].message, ui::MsgFilePercent);
    EXPECT_EQ(messages[1].wParam, 0u);
    EXPECT_EQ(messages.back().message, ui::MsgTotalPercent);
    EXPECT_EQ(WParams(ui::MsgFilePercent).back(), 100u);
    const auto bytes = window_.Messages(ui::MsgFileBytes);
    ASSERT_FALSE(bytes.empty());
    // Received and total both equal the full server size, even when only the tail was fetched.
    EXPECT_EQ(bytes.back().wParam, c.serverSize);
    EXPECT_EQ(bytes.back().lParam, static_cast<std::int64_t>(c.serverSize));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadVolumeCaseTest,
    testing::Values(
        VolumeCase{"new_file_of_several_buffers", 20000, std::nullopt, update::DownloadResult::Transferred,
                   {"206", "/1202.z03", "bytes=0-"}},
        VolumeCase{"new_file_of_exactly_one_buffer", kBuffer, std::nullopt,
                   update::DownloadResult::Transferred, {"206", "/1202.z03", "bytes=0-"}},
        VolumeCase{"new_file_below_one_buffer", kBuffer - 1, std::nullopt,
                   update::DownloadResult::AlreadyThere, {"206", "/1202.z03", "bytes=0-"}},
        VolumeCase{"complete_local_file", 20000, 20000, update::DownloadResult::AlreadyThere,
                   {"416", "/1202.z03", "bytes=20000-"}},
        VolumeCase{"partial_local_file_is_resumed", 30000, 10000, update::DownloadResult::Transferred,
                   {"206", "/1202.z03", "bytes=10000-"}},
        VolumeCase{"partial_local_file_missing_less_than_a_buffer", 20000, 15000,
                   update::DownloadResult::AlreadyThere, {"206", "/1202.z03", "bytes=15000-"}}),
    testing_support::CaseName());

// The first download of a run moves the overall bar while it comes, and shows its amount.
TEST_F(PatchDownloadTest, FirstDownloadMovesTheOverallBarAndShowsItsAmount) {
    // Eight buffers leave room for percents posted in mid-transfer. With one of two steps the file
    // ends at 50, so any post between 0 and 50 shows the bar moved before the file was done.
    const std::size_t size = 8 * kBuffer;
    server_.Write("1202.zip", Content(size));
    const PatchVolumeList list{{true, 1202, 0}};
    run_.stepsTotal = 2;

    EXPECT_EQ(update::DownloadVolume(run_, list, 0), update::DownloadResult::Transferred);

    ExpectTotalRising(0, {50});
    const std::vector<std::uint64_t> totals = WParams(ui::MsgTotalPercent);
    EXPECT_TRUE(std::any_of(totals.begin(), totals.end(), [](std::uint64_t p) { return p > 0 && p < 50; }))
        << testing::PrintToString(totals);
    std::vector<std::string> amounts;
    // Only transfer texts that set the amount variable are kept. At least two must come, and the
    // last reports the full size against the full size.
    for (const auto& m : window_.Messages(ui::MsgTransferText)) {
        if (m.text == ui::kAmountVariable) amounts.push_back(m.argument);
    }
    ASSERT_GE(amounts.size(), 2u);
    EXPECT_EQ(amounts.back(), ui::AmountText(size, size));
}

struct NoVolumeCase {
    const char* name;
    int index;
    bool stop;
    bool manual;
    update::DownloadResult expected;
    std::vector<Request> requests;
    std::vector<std::string> statusLines;
};

void PrintTo(const NoVolumeCase& c, std::ostream* os) { *os << c.name; }

class DownloadVolumeNoFileTest : public PatchDownloadTest,
                                 public testing::WithParamInterface<NoVolumeCase> {};

// The server holds 1202.z01 and 1202.zip but not 1202.z02. No case counts a step, posts an overall
// percent, or leaves either file in the installation directory, even after a 404.
TEST_P(DownloadVolumeNoFileTest, CountsNoStep) {
    const NoVolumeCase& c = GetParam();
    server_.Write("1202.z01", Content(20000));
    server_.Write("1202.zip", Content(20000));
    // The second entry is not on the server.
    const PatchVolumeList list{{false, 1202, 1}, {false, 1202, 2}, {true, 1202, 0}};
    run_.stopRequested = c.stop;
    ManualMode = c.manual ? 1 : 0;
    run_.stepsTotal = 4;

    EXPECT_EQ(update::DownloadVolume(run_, list, c.index), c.expected);

    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(window_.StatusLines(), c.statusLines);
    EXPECT_EQ(run_.stepsDone, 0);
    EXPECT_TRUE(window_.Messages(ui::MsgTotalPercent).empty());
    EXPECT_FALSE(fs::exists(install_ / "1202.z01"));
    EXPECT_FALSE(fs::exists(install_ / "1202.z02"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadVolumeNoFileTest,
    testing::Values(
        NoVolumeCase{"negative_index", -1, false, false, update::DownloadResult::Failed, {}, {}},
        NoVolumeCase{"index_at_the_end", 3, false, false, update::DownloadResult::Failed, {}, {}},
        NoVolumeCase{"stop_requested", 0, true, false, update::DownloadResult::Failed, {}, {}},
        NoVolumeCase{"manual_mode", 0, false, true, update::DownloadResult::AlreadyThere, {}, {}},
        // Manual mode answers before the index is looked at.
        NoVolumeCase{"manual_mode_any_index", -1, false, true, update::DownloadResult::AlreadyThere, {}, {}},
        NoVolumeCase{"missing_on_server", 1, false, false, update::DownloadResult::Failed,
                     {{"404", "/1202.z02", "bytes=0-"}}, {"Downloading '1202.z02'"}}),
    testing_support::CaseName());

// The flag is polled between buffers: the part already written stays, and the next call asks
// only for the rest.
TEST_F(PatchDownloadTest, StopDuringTheTransferKeepsThePartForTheNextRun) {
    // Five buffers. The callback below sets stop at the first byte-count post, so exactly one
    // buffer is written before the flag is seen.
    const std::string content = Content(5 * kBuffer);
    server_.Write("1202.zip", content);
    const PatchVolumeList list{{true, 1202, 0}};
    run_.stepsTotal = 2;
    window_.OnPost([this](unsigned message) {
        if (message == ui::MsgFileBytes) run_.stopRequested = true;
    });

    EXPECT_EQ(update::DownloadVolume(run_, list, 0), update::DownloadResult::Failed);
    // The part holds exactly the first buffer and no final file exists yet.
    EXPECT_EQ(Local("1202.zip.part"), content.substr(0, kBuffer));
    EXPECT_FALSE(fs::exists(install_ / "1202.zip"));
    EXPECT_EQ(run_.stepsDone, 0);

    // The callback is removed and the flag cleared so the second call runs to the end.
    window_.OnPost(nullptr);
    run_.stopRequested = false;
    EXPECT_EQ(update::DownloadVolume(run_, list, 0), update::DownloadResult::Transferred);
    EXPECT_EQ(Local("1202.zip"), content);
    EXPECT_FALSE(fs::exists(install_ / "1202.zip.part"));
    // After completion both the part and its validator file are gone, leaving only the final name.
    EXPECT_FALSE(fs::exists(install_ / "1202.zip.part.validator"));
    EXPECT_EQ(run_.stepsDone, 1);
    const std::string resumed = "bytes=" + std::to_string(kBuffer) + "-";
    const auto requests = Requests();
    // The first request's status is not checked. The second must resume right after the kept
    // buffer and get 206.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].uri, "/1202.zip");
    EXPECT_EQ(requests[0].range, "bytes=0-");
    EXPECT_EQ(requests[1], (Request{"206", "/1202.zip", resumed}));
}

TEST_F(PatchDownloadTest, ServerPathPrefixesEveryObject) {
    // Replaces the "/" connection from the constructor. The root copy differs in content, so
    // fetching without the prefix would fail the byte check.
    Connect("/patch/");
    server_.Write("patch/revisions_v2.txt", "1202.zip\n");
    server_.Write("patch/1202.zip", Content(9000));
    server_.Write("1202.zip", Content(9000, 2));  // the same name outside the path

    EXPECT_TRUE(update::DownloadList(run_, "revisions_v2.txt"));
    EXPECT_EQ(update::DownloadVolume(run_, {{true, 1202, 0}}, 0), update::DownloadResult::Transferred);

    EXPECT_EQ(Local("revisions_v2.txt"), "1202.zip\n");
    EXPECT_EQ(Local("1202.zip"), Content(9000));
    EXPECT_EQ(Requests(), (std::vector<Request>{{"200", "/patch/revisions_v2.txt", "-"},
                                                {"206", "/patch/1202.zip", "bytes=0-"}}));
}

// ---- PrepareDownload ----

TEST_F(PatchDownloadTest, PrepareSkipsCompleteFilesAndStopsAfterTheFirstTransfer) {
    // Local revision 1200 is below the first prepared revision, so the pre-download goes ahead.
    install_.Write("updater.revision.txt", "1200");
    for (const char* name : {"1300.z01", "1300.z02", "1300.zip", "1301.zip"}) {
        server_.Write(name, Content(20000, static_cast<unsigned>(name[5])));
    }
    // The first two volumes are already complete locally, so each gets a 416 and is passed over.
    // 1300.zip is then really transferred, and 1301.zip is never requested.
    install_.Write("1300.z01", ReadFileBytes(server_ / "1300.z01"));
    install_.Write("1300.z02", ReadFileBytes(server_ / "1300.z02"));
    run_.prepareVolumes = {{false, 1300, 1}, {false, 1300, 2}, {true, 1300, 0}, {true, 1301, 0}};
    // One step in total, so each counted file adds 100 percent: 100, 200, 300 after the two
    // skipped volumes and the zip.
    run_.stepsTotal = 1;

    update::PrepareDownload(run_);

    EXPECT_EQ(Requests(), (std::vector<Request>{{"416", "/1300.z01", "bytes=20000-"},
                                                {"416", "/1300.z02", "bytes=20000-"},
                                                {"206", "/1300.zip", "bytes=0-"}}));
    EXPECT_EQ(Local("1300.zip"), ReadFileBytes(server_ / "1300.zip"));
    EXPECT_FALSE(fs::exists(install_ / "1301.zip"));
    // Every passed-over file counts a step, so the overall percent goes beyond 100.
    EXPECT_EQ(run_.stepsDone, 3);
    ExpectTotalRising(0, {100, 200, 300});
    EXPECT_EQ(window_.StatusLines(),
              (std::vector<std::string>{"Downloading '1300.z01'", "Downloading '1300.z02'",
                                        "Downloading '1300.zip'"}));
}

struct PrepareNothingCase {
    const char* name;
    const char* localRevision;
    PatchVolumeList prepared;
    int stepsDoneAfter;
};

void PrintTo(const PrepareNothingCase& c, std::ostream* os) { *os << c.name; }

class PrepareNothingTest : public PatchDownloadTest,
                           public testing::WithParamInterface<PrepareNothingCase> {};

// Two of five steps are done beforehand. Where the run is skipped the cases expect stepsDone set
// to stepsTotal (5), except the empty list, which leaves it at 2.
TEST_P(PrepareNothingTest, RequestsNothingAndPostsNothing) {
    const PrepareNothingCase& c = GetParam();
    // Written as text and read by the code under test as its local revision. The "-1" case depends
    // on how that text is parsed.
    install_.Write("updater.revision.txt", c.localRevision);
    server_.Write("1300.zip", Content(20000));
    server_.Write("1301.zip", Content(20000));
    run_.prepareVolumes = c.prepared;
    run_.stepsDone = 2;
    run_.stepsTotal = 5;

    update::PrepareDownload(run_);

    EXPECT_EQ(run_.stepsDone, c.stepsDoneAfter);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(window_.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareNothingTest,
    testing::Values(
        PrepareNothingCase{"empty_list", "1200", {}, 2},
        PrepareNothingCase{"local_revision_equals_the_first", "1300",
                           {{true, 1300, 0}, {true, 1301, 0}}, 5},
        // Only the first entry is compared.
        PrepareNothingCase{"local_revision_beyond_the_first", "1300",
                           {{true, 1299, 0}, {true, 1301, 0}}, 5},
        // -1 compares as 4294967295.
        PrepareNothingCase{"negative_local_revision_compares_unsigned", "-1", {{true, 1300, 0}}, 5}),
    testing_support::CaseName());

// ---- what one run prepares ----
//
// Prepared revisions of tiny files (each under a buffer, so none stops the pre-download): one run
// fetches files of the coming revision only, and at most kMaxPreparedFiles of them.

struct PrepareBoundCase {
    const char* name;
    std::uint32_t revisions;         // prepared revisions 1301, 1302, ...
    std::uint32_t volumesPerRevision;  // each with its zip after the volumes
    std::uint32_t fetchedVolumes;      // of 1301, from 1.z01 up
    bool fetchedZip;                   // 1301.zip
};

void PrintTo(const PrepareBoundCase& c, std::ostream* os) { *os << c.name; }

class PrepareBoundTest : public PatchDownloadTest, public testing::WithParamInterface<PrepareBoundCase> {};

// Sorted because directory_iterator gives no fixed order.
std::vector<std::string> FilesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(PrepareBoundTest, FetchesOnlyTheComingRevisionUpToTheBound) {
    const PrepareBoundCase& c = GetParam();
    // The run's pauses (200 ms a file) hold nothing this test checks.
    ::setenv("UPDATER_NO_PAUSES", "1", 1);
    // Local revision 1200, so 1301 is the coming revision and later ones must not be fetched.
    install_.Write("updater.revision.txt", "1200");
    // For each revision, volumes 1..N come first and then that revision's zip, so the zip is
    // reached only after every volume.
    for (std::uint32_t revision = 1301; revision < 1301 + c.revisions; ++revision) {
        for (std::uint32_t volume = 1; volume <= c.volumesPerRevision; ++volume) {
            run_.prepareVolumes.push_back({false, revision, volume});
        }
        run_.prepareVolumes.push_back({true, revision, 0});
    }
    // Four bytes each, under one buffer, so no file ends the pre-download by counting as a real
    // transfer.
    for (const PatchVolume& volume : run_.prepareVolumes) server_.Write(update::VolumeFileName(volume), "tiny");

    update::PrepareDownload(run_);

    std::vector<std::string> expected{"updater.revision.txt"};
    for (std::uint32_t volume = 1; volume <= c.fetchedVolumes; ++volume) {
        expected.push_back(update::VolumeFileName({false, 1301, volume}));
    }
    if (c.fetchedZip) expected.push_back("1301.zip");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(install_.Path()), expected);
    // The revision file was never fetched. Every request therefore produced a file, and no 404 or
    // extra request was made.
    EXPECT_EQ(Requests().size(), expected.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareBoundTest,
    testing::Values(PrepareBoundCase{"twenty_revisions_of_a_hundred_volumes", 20, 100, 100, true},
                    PrepareBoundCase{"coming_revision_within_the_bound", 2, update::kMaxPreparedFiles - 1,
                                     update::kMaxPreparedFiles - 1, true},
                    PrepareBoundCase{"coming_revision_past_the_bound", 2, update::kMaxPreparedFiles + 20,
                                     update::kMaxPreparedFiles, false}),
    testing_support::CaseName());

// ---- FailVolumeDownload ----

// Prints the run's state at the moment the failure box opens: what the window was told and
// whether the connection was already closed.
class BoxWatchingHost : public testing_support::RecordingBoxHost {
public:
    BoxWatchingHost(const testing_support::RecordingWindow& window, const update::RunState& run)
        : window_(window), run_(run) {}
    // Writes the bracketed status lines and whether both connection and session are null to
    // stderr, then delegates. The parent reads these right before the box line to see the run's
    // state at that moment.
    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override {
        std::string lines;
        for (const std::string& line : window_.StatusLines()) lines += "[" + line + "]";
        std::fprintf(stderr, "STATUS %s\nCLOSED %d\n", lines.c_str(),
                     run_.connection == nullptr && run_.session == nullptr ? 1 : 0);
        return RecordingBoxHost::ShowBox(text, caption, flags);
    }

private:
    const testing_support::RecordingWindow& window_;
    const update::RunState& run_;
};

struct FailureCase {
    const char* name;
    bool throughPrepare;  // else FailVolumeDownload is called directly
    PatchVolume volume;
    // Passed to FailVolumeDownload and expected in parentheses at the end of the box text.
    int site;
    std::string statusLines;
    std::string cause;  // the transfer's failure after "Could not download <server>", "" for none
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailVolumeDownloadTest : public testing::TestWithParam<FailureCase> {
protected:
    // Owned by the test, not the child, so the directories and nginx are still there for the
    // parent to clean up after the child exits.
    Sites sites_;
};

TEST_P(FailVolumeDownloadTest, ShowsTheFileAndTheCauseInABoxAndEndsWithTheFatalCode) {
    const FailureCase& c = GetParam();
    // Revision 1200 lets the prepared case go ahead to its download.
    sites_.installDir.Write("updater.revision.txt", "1200");
    // The run ends the process, so it runs in a forked child. The outcome carries the child's exit
    // code and stderr.
    const auto outcome = testing_support::RunInForkedChild([this, &c] {
        DownloadFixture fixture(sites_);
        fixture.Connect();
        BoxWatchingHost host(fixture.window_, fixture.run_);
        if (c.throughPrepare) {
            fixture.run_.prepareVolumes = {c.volume};
            update::PrepareDownload(fixture.run_);
        } else {
            update::FailVolumeDownload(fixture.run_, c.volume, c.site);
        }
    });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox) << outcome.errorOutput;
    // Empty means no transfer took place, so nothing follows the file text. Otherwise the server's
    // base URL and the given cause go on a new line.
    const std::string cause = c.cause.empty() ? "" : "\nCould not download " + sites_.nginx.BaseUrl() + c.cause;
    const std::string box = "BOX 327728 update_test: " + update::VolumeFileName(c.volume) + " " +
                            kFailedFile + cause + " (" + std::to_string(c.site) + ")\n";
    // All four parts must appear back to back in this order: status, closed flag, box, exit. So
    // the connection must already be closed when the box opens.
    EXPECT_NE(outcome.errorOutput.find("STATUS " + c.statusLines + "\nCLOSED 1\n" + box + "EXIT 200\n"),
              std::string::npos)
        << outcome.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailVolumeDownloadTest,
    testing::Values(
        FailureCase{"prepared_file_missing_on_server", true, {true, 1300, 0},
                    update::kSitePreparedDownload, "[Downloading '1300.zip'][Downloading 'Fail']",
                    "1300.zip: the server answered with status 404"},
        FailureCase{"revision_file_without_a_transfer", false, {false, 1202, 3}, update::kSiteRevisionDownload,
                    "[Downloading 'Fail']", ""}),
    testing_support::CaseName());

// ---- DeleteVolumes ----

struct DeleteCase {
    const char* name;
    // Unset calls DeleteVolumes. A value calls DeleteVolumesUpTo with that revision.
    std::optional<std::uint32_t> upTo;
    std::vector<std::string> remaining;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteVolumesTest : public testing::TestWithParam<DeleteCase> {
protected:
    // Deleting needs only ModuleDir, so no nginx or run state is set up.
    DeleteVolumesTest() { ModuleDir = install_.Path().string() + "/"; }
    testing_support::TempDir install_;
};

TEST_P(DeleteVolumesTest, DeletesExactlyTheListedFiles) {
    // The backup, the text files and 1300.zip are not named by the list. Every case expects them
    // to survive, so only exact listed names may go.
    for (const char* name : {"1202.z01", "1202.zip", "1203.zip", "-1.zip", "1300.zip",
                             "1202.z01.backup", "revisions_v2.txt", "updater.revision.txt"}) {
        install_.Write(name, "x");
    }
    // 1202.z02 is missing; 4294967295 names the file "-1.zip".
    const PatchVolumeList list{{false, 1202, 1}, {false, 1202, 2}, {true, 1202, 0},
                               {true, 1203, 0}, {true, 4294967295u, 0}};
    if (GetParam().upTo) {
        update::DeleteVolumesUpTo(list, *GetParam().upTo);
    } else {
        update::DeleteVolumes(list);
    }
    std::vector<std::string> remaining;
    for (const auto& entry : fs::directory_iterator(install_.Path())) {
        remaining.push_back(entry.path().filename().string());
    }
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, GetParam().remaining);
}

// Every case expects 1202.z01.backup, 1300.zip and both text files to survive. Only listed names
// go, up to and including the given revision, and the absent 1202.z02 does not stop the rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteVolumesTest,
    testing::Values(
        DeleteCase{"all",
                   std::nullopt,
                   {"1202.z01.backup", "1300.zip", "revisions_v2.txt", "updater.revision.txt"}},
        // The revision compares unsigned: "-1.zip" belongs to the largest revision.
        DeleteCase{"up_to_1202",
                   1202,
                   {"-1.zip", "1202.z01.backup", "1203.zip", "1300.zip", "revisions_v2.txt",
                    "updater.revision.txt"}},
        DeleteCase{"up_to_below_every_revision",
                   1201,
                   {"-1.zip", "1202.z01", "1202.z01.backup", "1202.zip", "1203.zip", "1300.zip",
                    "revisions_v2.txt", "updater.revision.txt"}},
        DeleteCase{"up_to_the_largest_revision",
                   4294967295u,
                   {"1202.z01.backup", "1300.zip", "revisions_v2.txt", "updater.revision.txt"}}),
    testing_support::CaseName());

}  // namespace
