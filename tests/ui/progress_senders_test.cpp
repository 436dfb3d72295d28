// The worker's progress senders post only changed values, as 32-bit message parameters.
#include "ui/progress_senders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/recording_window.h"

namespace {

using testing_support::PostedMessage;
using testing_support::RecordingWindow;

// (message, wParam, lParam) of every posted message, for whole-sequence comparisons.
struct Posted {
    // The three numbers of a posted message; wParam is unsigned, so a negative value shows up as
    // its 32-bit pattern.
    unsigned message;
    std::uint64_t wParam;
    std::int64_t lParam;
    // The defaulted comparison lets whole vectors be compared with EXPECT_EQ.
    bool operator==(const Posted&) const = default;
};

// Prints each message as a tuple so a failed comparison shows the numbers.
void PrintTo(const Posted& p, std::ostream* os) {
    *os << "(" << p.message << ", " << p.wParam << ", " << p.lParam << ")";
}

// Keeps only the numbers and leaves out any text a message carries.
std::vector<Posted> Sequence(const RecordingWindow& window) {
    std::vector<Posted> sequence;
    for (const PostedMessage& m : window.Messages()) sequence.push_back({m.message, m.wParam, m.lParam});
    return sequence;
}

// One sender fed a series of values: only the changes reach the window, in order.
struct SuppressionCase {
    const char* name;
    // Drives one fresh ProgressSenders; expected is the full sequence the window must hold
    // afterwards.
    std::function<void(ui::ProgressSenders&)> calls;
    std::vector<Posted> expected;
};

void PrintTo(const SuppressionCase& c, std::ostream* os) { *os << c.name; }

class SenderSuppressionTest : public testing::TestWithParam<SuppressionCase> {};

TEST_P(SenderSuppressionTest, PostsOnlyChangedValues) {
    RecordingWindow window;
    // A new sender for each case starts every cache from its initial value.
    ui::ProgressSenders senders(window);
    GetParam().calls(senders);
    EXPECT_EQ(Sequence(window), GetParam().expected);
}

// -1 as it arrives once carried as an unsigned 32-bit parameter.
constexpr std::uint64_t kMinusOne = 0xFFFFFFFFu;

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderSuppressionTest,
    testing::Values(
        SuppressionCase{"total_percent_repeats_and_returns",
                        [](ui::ProgressSenders& s) {
                            // Trace: the first 0 posts and the second is dropped. 50 posts once
                            // for three calls. 0 posts again because only the last value is kept,
                            // and 150 posts with no clamping.
                            for (int p : {0, 0, 50, 50, 50, 0, 150}) s.TotalPercent(p);
                        },
                        {{ui::MsgTotalPercent, 0, 0},
                         {ui::MsgTotalPercent, 50, 0},
                         {ui::MsgTotalPercent, 0, 0},
                         {ui::MsgTotalPercent, 150, 0}}},
        SuppressionCase{"file_percent_first_zero_posts_second_does_not",
                        [](ui::ProgressSenders& s) {
                            for (int p : {0, 0, 100, 100, 7}) s.FilePercent(p);
                        },
                        {{ui::MsgFilePercent, 0, 0},
                         {ui::MsgFilePercent, 100, 0},
                         {ui::MsgFilePercent, 7, 0}}},
        // Each sender keeps its own last value: the same number on another line still posts.
        SuppressionCase{"total_and_file_percent_are_cached_apart",
                        [](ui::ProgressSenders& s) {
                            s.TotalPercent(40);
                            s.FilePercent(40);
                            // Dropped: TotalPercent's own cache still holds 40, whatever
                            // FilePercent did.
                            s.TotalPercent(40);
                        },
                        {{ui::MsgTotalPercent, 40, 0}, {ui::MsgFilePercent, 40, 0}}},
        // -1 is every sender's initial last value, so it posts only after another value.
        SuppressionCase{"negative_percent_travels_as_32_bits",
                        [](ui::ProgressSenders& s) {
                            // The three -1 calls all equal the initial values, FileAmount's
                            // included, so nothing posts until 3. The -1 that follows then posts
                            // as kMinusOne.
                            s.FilePercent(-1);
                            s.TotalPercent(-1);
                            s.FileAmount(-1, 5, update::AmountKind::Bytes);
                            s.FilePercent(3);
                            s.FilePercent(-1);
                            s.TotalPercent(3);
                            s.TotalPercent(-1);
                        },
                        {{ui::MsgFilePercent, 3, 0},
                         {ui::MsgFilePercent, kMinusOne, 0},
                         {ui::MsgTotalPercent, 3, 0},
                         {ui::MsgTotalPercent, kMinusOne, 0}}},
        SuppressionCase{"amount_bytes_then_items",
                        [](ui::ProgressSenders& s) {
                            // Bytes go out as MsgFileBytes and items as MsgMergeCount, with done
                            // in wParam and total in lParam.
                            s.FileAmount(1536, 1048576, update::AmountKind::Bytes);
                            s.FileAmount(3, 12, update::AmountKind::Items);
                        },
                        {{ui::MsgFileBytes, 1536, 1048576}, {ui::MsgMergeCount, 3, 12}}},
        // One cache for both kinds, keyed on `done` alone.
        SuppressionCase{"amount_same_done_with_other_kind_or_total_posts_nothing",
                        [](ui::ProgressSenders& s) {
                            // Trace: 500 posts. The next two keep done at 500 and post nothing,
                            // though the kind and total change. 501 posts with its own kind.
                            s.FileAmount(500, 1000, update::AmountKind::Bytes);
                            s.FileAmount(500, 2000, update::AmountKind::Items);
                            s.FileAmount(500, 3000, update::AmountKind::Bytes);
                            s.FileAmount(501, 3000, update::AmountKind::Items);
                        },
                        {{ui::MsgFileBytes, 500, 1000}, {ui::MsgMergeCount, 501, 3000}}},
        SuppressionCase{"amount_negative_values_travel_as_32_bits",
                        [](ui::ProgressSenders& s) {
                            // A done of -2 becomes 0xFFFFFFFE, and a total of -1 reaches lParam as
                            // 0xFFFFFFFF, a positive 64-bit value rather than -1.
                            s.FileAmount(-2, -1, update::AmountKind::Bytes);
                        },
                        {{ui::MsgFileBytes, 0xFFFFFFFEu, static_cast<std::int64_t>(kMinusOne)}}},
        SuppressionCase{"progress_zero_done_or_total_is_zero_percent",
                        [](ui::ProgressSenders& s) {
                            // 0 of 100 posts 0. After 5, a zero total gives 0 again and posts,
                            // while 0 of 0 is also 0 and is dropped as a repeat.
                            update::ReportFileProgress(s, 0, 100);
                            s.FilePercent(5);
                            update::ReportFileProgress(s, 100, 0);
                            update::ReportFileProgress(s, 0, 0);
                        },
                        {{ui::MsgFilePercent, 0, 0},
                         {ui::MsgFilePercent, 5, 0},
                         {ui::MsgFilePercent, 0, 0}}},
        SuppressionCase{"progress_rounds_down",
                        [](ui::ProgressSenders& s) {
                            // The percent is done times 100 divided by total, rounded down: 100/3
                            // gives 33 and 19900/200 gives 99.
                            update::ReportFileProgress(s, 1, 3);      // 33.3
                            update::ReportFileProgress(s, 2, 3);      // 66.7
                            update::ReportFileProgress(s, 199, 200);  // 99.5
                            update::ReportFileProgress(s, 200, 200);
                        },
                        {{ui::MsgFilePercent, 33, 0},
                         {ui::MsgFilePercent, 66, 0},
                         {ui::MsgFilePercent, 99, 0},
                         {ui::MsgFilePercent, 100, 0}}},
        // done * 100 overflows 32 bits; in 64 bits it is 93.13...
        SuppressionCase{"progress_product_in_64_bits",
                        [](ui::ProgressSenders& s) {
                            // 4000000000 times 100 is 400000000000, far beyond 32 bits; divided by
                            // 4294967295 it gives 93.
                            update::ReportFileProgress(s, 4000000000u, 4294967295u);
                            update::ReportFileProgress(s, 4294967295u, 4294967295u);
                        },
                        {{ui::MsgFilePercent, 93, 0}, {ui::MsgFilePercent, 100, 0}}},
        // The percent of a staging pass shares the cache of FilePercent.
        SuppressionCase{"progress_shares_the_file_percent_cache",
                        [](ui::ProgressSenders& s) {
                            s.FilePercent(50);
                            // 1 of 2 is 50, equal to what FilePercent left in the cache, so it is
                            // dropped. 3 of 4 posts 75, which then makes FilePercent(75) a repeat.
                            update::ReportFileProgress(s, 1, 2);
                            update::ReportFileProgress(s, 3, 4);
                            s.FilePercent(75);
                        },
                        {{ui::MsgFilePercent, 50, 0}, {ui::MsgFilePercent, 75, 0}}},
        // Extraction progress is shown as it comes: nothing suppressed, the caches untouched,
        // the bytes in full.
        SuppressionCase{"entry_progress_always_posts_and_leaves_the_caches",
                        [](ui::ProgressSenders& s) {
                            s.FilePercent(0);
                            // Each call posts a percent and the full byte counts, even for repeats
                            // and 0 of 0, and leaves the cache alone. The last FilePercent(0)
                            // still matches the 0 cached by the first call and posts nothing.
                            // 5000000000 of 10000000000 keeps both numbers beyond 32 bits.
                            s.EntryProgress(50, 100);
                            s.EntryProgress(50, 100);
                            s.EntryProgress(0, 0);
                            s.EntryProgress(5000000000u, 10000000000u);
                            s.FilePercent(0);
                        },
                        {{ui::MsgFilePercent, 0, 0},
                         {ui::MsgFilePercent, 50, 0},
                         {ui::MsgFileBytes, 50, 100},
                         {ui::MsgFilePercent, 50, 0},
                         {ui::MsgFileBytes, 50, 100},
                         {ui::MsgFilePercent, 0, 0},
                         {ui::MsgFileBytes, 0, 0},
                         {ui::MsgFilePercent, 50, 0},
                         {ui::MsgFileBytes, 5000000000u, 10000000000}}}),
    testing_support::CaseName());

// Repeats of the last line are dropped. Each message must carry its own copy, since the lines are
// read only after later ones were sent.
TEST(StatusLineTest, PostsChangedLinesOnlyAndEachArrivesIntact) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    for (const char* line : {"A", "A", "B", "A", "A", "Downloading '1202.z03'"}) {
        senders.StatusLine(line);
    }
    // Read only now, after the sender has moved on to later lines.
    EXPECT_EQ(window.StatusLines(),
              (std::vector<std::string>{"A", "B", "A", "Downloading '1202.z03'"}));
    for (const PostedMessage& m : window.Messages()) {
        EXPECT_EQ(m.message, ui::MsgStatusText);
        // Status lines go out with lParam 0.
        EXPECT_EQ(m.lParam, 0);
    }
}

// The initial last line is empty, so an empty first call posts nothing. a\0b and a\0c differ only
// after the NUL, so a C-string comparison would drop the second. a then differs by length, and the
// final empty line posts because the last one was a.
TEST(StatusLineTest, EmptyFirstLinePostsNothingAndComparisonIsByBytes) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    senders.StatusLine("");  // equal to the initial last line
    const std::string withNul("a\0b", 3);
    const std::string withOtherTail("a\0c", 3);
    senders.StatusLine(withNul);
    senders.StatusLine(withOtherTail);
    senders.StatusLine(withOtherTail);
    senders.StatusLine("a");
    senders.StatusLine("");
    EXPECT_EQ(window.StatusLines(), (std::vector<std::string>{withNul, withOtherTail, "a", ""}));
}

// The text is copied when posted, so changing the caller's string afterwards leaves the message as
// it was.
TEST(StatusLineTest, PostedLineIsACopyNotTheCallersString) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    std::string line = "Checking";
    senders.StatusLine(line);
    line = "Changed by the caller";
    const auto posted = window.Messages(ui::MsgStatusText);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "Checking");
    // The text travels in the message's own text field, and wParam stays 0.
    EXPECT_EQ(posted[0].wParam, 0u);
}

TEST(ButtonTextTest, AlwaysPostsTheCaptionItself) {
    // ButtonText keeps no cache: a repeated caption posts again, and every message holds its own
    // copy, still readable after the caller's string is freed.
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    auto caption = std::make_unique<std::string>("Start");
    senders.ButtonText(*caption);
    senders.ButtonText(*caption);
    *caption = "Update";
    senders.ButtonText(*caption);
    caption.reset();  // the posted captions do not depend on the caller's string
    std::vector<std::string> posted;
    for (const PostedMessage& m : window.Messages(ui::MsgButtonText)) posted.push_back(m.text);
    EXPECT_EQ(posted, (std::vector<std::string>{"Start", "Start", "Update"}));
    // Only the three button messages were posted.
    EXPECT_EQ(window.Messages().size(), 3u);
}

TEST(SenderStateTest, EverySenderRemembersOnlyItsOwnLastValue) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    senders.TotalPercent(1);
    senders.FilePercent(1);
    senders.FileAmount(1, 1, update::AmountKind::Bytes);
    senders.StatusLine("1");
    // Clearing the window keeps the senders' caches, so the repeats below are compared with the
    // values just posted.
    window.Clear();
    // Repeating every value in another order posts nothing; one change posts just that one.
    senders.StatusLine("1");
    // Dropped although kind and total differ, because the amount cache holds only done.
    senders.FileAmount(1, 9, update::AmountKind::Items);
    senders.FilePercent(1);
    senders.TotalPercent(1);
    EXPECT_TRUE(window.Messages().empty());
    senders.FilePercent(2);
    EXPECT_EQ(Sequence(window), (std::vector<Posted>{{ui::MsgFilePercent, 2, 0}}));
}

}  // namespace

namespace {

// The transfer's three texts are posted one variable at a time, each only when its text changes.
TEST(TransferSendersTest, PostsEachChangedTextOnce) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    // Each call posts MsgTransferText for amount, speed and timeleft, in that order, but only for
    // texts that changed from their last value, which starts empty. 1100 bytes still show as 1 KB
    // while 3000 show as 3 KB, so kilobytes round to the nearest whole. 2048 of 4096 at 1024 a
    // second leaves 2048 bytes, shown as 2 s left. A finished or sizeless transfer clears the time
    // left, and the last call clears amount and speed.
    senders.TransferProgress(0, 0, 0);        // every text empty, as at the start
    senders.TransferProgress(1024, 4096, 0);  // no speed yet: no time left either
    senders.TransferProgress(1100, 4096, 0);  // the same amount text
    senders.TransferProgress(2048, 4096, 1024);
    senders.TransferProgress(4096, 4096, 1024);  // done: no time left
    senders.TransferProgress(3000, 0, 1024);     // a size not known: no time left
    senders.TransferProgress(0, 0, 0);

    std::vector<std::pair<std::string, std::string>> posted;
    for (const PostedMessage& m : window.Messages()) {
        EXPECT_EQ(m.message, ui::MsgTransferText);
        posted.emplace_back(m.text, m.argument);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"amount", "1 KB of 4 KB"}, {"amount", "2 KB of 4 KB"}, {"speed", "1 KB/s"},
        {"timeleft", "2 s left"},   {"amount", "4 KB of 4 KB"}, {"timeleft", ""},
        {"amount", "3 KB"},         {"amount", ""},             {"speed", ""},
    };
    EXPECT_EQ(posted, expected);
}

}  // namespace
