// The worker's progress senders post only changed values, as 32-bit message parameters.
#include "ui/progress_senders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/recording_window.h"

namespace {

using testing_support::PostedMessage;
using testing_support::RecordingWindow;

// (message, wParam, lParam) of every posted message, for whole-sequence comparisons.
struct Posted {
    unsigned message;
    std::uint64_t wParam;
    std::int64_t lParam;
    bool operator==(const Posted&) const = default;
};

void PrintTo(const Posted& p, std::ostream* os) {
    *os << "(" << p.message << ", " << p.wParam << ", " << p.lParam << ")";
}

std::vector<Posted> Sequence(const RecordingWindow& window) {
    std::vector<Posted> sequence;
    for (const PostedMessage& m : window.Messages()) sequence.push_back({m.message, m.wParam, m.lParam});
    return sequence;
}

// One sender fed a series of values: only the changes reach the window, in order.
struct SuppressionCase {
    const char* name;
    std::function<void(ui::ProgressSenders&)> calls;
    std::vector<Posted> expected;
};

void PrintTo(const SuppressionCase& c, std::ostream* os) { *os << c.name; }

class SenderSuppressionTest : public testing::TestWithParam<SuppressionCase> {};

TEST_P(SenderSuppressionTest, PostsOnlyChangedValues) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    GetParam().calls(senders);
    EXPECT_EQ(Sequence(window), GetParam().expected);
}

constexpr std::uint64_t kMinusOne = 0xFFFFFFFFu;

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderSuppressionTest,
    testing::Values(
        SuppressionCase{"total_percent_repeats_and_returns",
                        [](ui::ProgressSenders& s) {
                            for (int p : {0, 0, 50, 50, 50, 0, 150}) s.PostTotalPercent(p);
                        },
                        {{ui::MsgTotalPercent, 0, 0},
                         {ui::MsgTotalPercent, 50, 0},
                         {ui::MsgTotalPercent, 0, 0},
                         {ui::MsgTotalPercent, 150, 0}}},
        SuppressionCase{"file_percent_first_zero_posts_second_does_not",
                        [](ui::ProgressSenders& s) {
                            for (int p : {0, 0, 100, 100, 7}) s.PostFilePercent(p);
                        },
                        {{ui::MsgFilePercent, 0, 0},
                         {ui::MsgFilePercent, 100, 0},
                         {ui::MsgFilePercent, 7, 0}}},
        // Each sender keeps its own last value: the same number on another line still posts.
        SuppressionCase{"total_and_file_percent_are_cached_apart",
                        [](ui::ProgressSenders& s) {
                            s.PostTotalPercent(40);
                            s.PostFilePercent(40);
                            s.PostTotalPercent(40);
                        },
                        {{ui::MsgTotalPercent, 40, 0}, {ui::MsgFilePercent, 40, 0}}},
        // -1 is every sender's initial last value, so it posts only after another value.
        SuppressionCase{"negative_percent_travels_as_32_bits",
                        [](ui::ProgressSenders& s) {
                            s.PostFilePercent(-1);
                            s.PostTotalPercent(-1);
                            s.PostFileAmount(-1, 5, ui::kAmountBytes);
                            s.PostFilePercent(3);
                            s.PostFilePercent(-1);
                            s.PostTotalPercent(3);
                            s.PostTotalPercent(-1);
                        },
                        {{ui::MsgFilePercent, 3, 0},
                         {ui::MsgFilePercent, kMinusOne, 0},
                         {ui::MsgTotalPercent, 3, 0},
                         {ui::MsgTotalPercent, kMinusOne, 0}}},
        SuppressionCase{"amount_bytes_then_items",
                        [](ui::ProgressSenders& s) {
                            s.PostFileAmount(1536, 1048576, ui::kAmountBytes);
                            s.PostFileAmount(3, 12, ui::kAmountItems);
                        },
                        {{ui::MsgFileBytes, 1536, 1048576}, {ui::MsgMergeCount, 3, 12}}},
        // One cache for both kinds, keyed on `done` alone.
        SuppressionCase{"amount_same_done_with_other_kind_or_total_posts_nothing",
                        [](ui::ProgressSenders& s) {
                            s.PostFileAmount(500, 1000, ui::kAmountBytes);
                            s.PostFileAmount(500, 2000, ui::kAmountItems);
                            s.PostFileAmount(500, 3000, ui::kAmountBytes);
                            s.PostFileAmount(501, 3000, ui::kAmountItems);
                        },
                        {{ui::MsgFileBytes, 500, 1000}, {ui::MsgMergeCount, 501, 3000}}},
        SuppressionCase{"amount_other_kind_posts_nothing_but_is_remembered",
                        [](ui::ProgressSenders& s) {
                            s.PostFileAmount(10, 20, 2);
                            s.PostFileAmount(10, 20, ui::kAmountBytes);
                            s.PostFileAmount(11, 20, -1);
                            s.PostFileAmount(10, 20, ui::kAmountBytes);
                        },
                        {{ui::MsgFileBytes, 10, 20}}},
        SuppressionCase{"amount_negative_values_travel_as_32_bits",
                        [](ui::ProgressSenders& s) {
                            s.PostFileAmount(-2, -1, ui::kAmountBytes);
                        },
                        {{ui::MsgFileBytes, 0xFFFFFFFEu, static_cast<std::int64_t>(kMinusOne)}}},
        SuppressionCase{"progress_zero_done_or_total_is_zero_percent",
                        [](ui::ProgressSenders& s) {
                            s.PostFileProgress(0, 100);
                            s.PostFilePercent(5);
                            s.PostFileProgress(100, 0);
                            s.PostFileProgress(0, 0);
                        },
                        {{ui::MsgFilePercent, 0, 0},
                         {ui::MsgFilePercent, 5, 0},
                         {ui::MsgFilePercent, 0, 0}}},
        SuppressionCase{"progress_rounds_down",
                        [](ui::ProgressSenders& s) {
                            s.PostFileProgress(1, 3);      // 33.3
                            s.PostFileProgress(2, 3);      // 66.7
                            s.PostFileProgress(199, 200);  // 99.5
                            s.PostFileProgress(200, 200);
                        },
                        {{ui::MsgFilePercent, 33, 0},
                         {ui::MsgFilePercent, 66, 0},
                         {ui::MsgFilePercent, 99, 0},
                         {ui::MsgFilePercent, 100, 0}}},
        // done * 100 overflows 32 bits; in 64 bits it is 93.13...
        SuppressionCase{"progress_product_in_64_bits",
                        [](ui::ProgressSenders& s) {
                            s.PostFileProgress(4000000000u, 4294967295u);
                            s.PostFileProgress(4294967295u, 4294967295u);
                        },
                        {{ui::MsgFilePercent, 93, 0}, {ui::MsgFilePercent, 100, 0}}},
        // The percent of a staging pass shares the cache of PostFilePercent.
        SuppressionCase{"progress_shares_the_file_percent_cache",
                        [](ui::ProgressSenders& s) {
                            s.PostFilePercent(50);
                            s.PostFileProgress(1, 2);
                            s.PostFileProgress(3, 4);
                            s.PostFilePercent(75);
                        },
                        {{ui::MsgFilePercent, 50, 0}, {ui::MsgFilePercent, 75, 0}}}),
    testing_support::CaseName());

TEST(StatusLineTest, PostsChangedLinesOnlyAndEachArrivesIntact) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    for (const char* line : {"A", "A", "B", "A", "A", "Downloading '1202.z03'"}) {
        senders.PostStatusLine(line);
    }
    // Read only now, after the sender has moved on to later lines.
    EXPECT_EQ(window.StatusLines(),
              (std::vector<std::string>{"A", "B", "A", "Downloading '1202.z03'"}));
    for (const PostedMessage& m : window.Messages()) {
        EXPECT_EQ(m.message, ui::MsgStatusText);
        EXPECT_EQ(m.lParam, 0);
    }
}

TEST(StatusLineTest, EmptyFirstLinePostsNothingAndComparisonIsByBytes) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    senders.PostStatusLine("");  // equal to the initial last line
    const std::string withNul("a\0b", 3);
    const std::string withOtherTail("a\0c", 3);
    senders.PostStatusLine(withNul);
    senders.PostStatusLine(withOtherTail);
    senders.PostStatusLine(withOtherTail);
    senders.PostStatusLine("a");
    senders.PostStatusLine("");
    EXPECT_EQ(window.StatusLines(), (std::vector<std::string>{withNul, withOtherTail, "a", ""}));
}

TEST(StatusLineTest, PostedLineIsAHeapCopyNotTheCallersString) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    std::string line = "Checking";
    senders.PostStatusLine(line);
    line = "Changed by the caller";
    const auto posted = window.Messages(ui::MsgStatusText);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].wParam, reinterpret_cast<std::uintptr_t>(&line));
    EXPECT_EQ(*posted[0].statusLine, "Checking");
}

TEST(ButtonTextTest, AlwaysPostsTheAddressOfTheGivenText) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    const std::string start = "Start";
    const std::string update = "Update";
    senders.PostButtonText(start);
    senders.PostButtonText(start);
    senders.PostButtonText(update);
    const auto start_address = reinterpret_cast<std::uintptr_t>(&start);
    const auto update_address = reinterpret_cast<std::uintptr_t>(&update);
    EXPECT_EQ(Sequence(window), (std::vector<Posted>{{ui::MsgButtonText, start_address, 0},
                                                     {ui::MsgButtonText, start_address, 0},
                                                     {ui::MsgButtonText, update_address, 0}}));
}

TEST(SenderStateTest, EverySenderRemembersOnlyItsOwnLastValue) {
    RecordingWindow window;
    ui::ProgressSenders senders(window);
    senders.PostTotalPercent(1);
    senders.PostFilePercent(1);
    senders.PostFileAmount(1, 1, ui::kAmountBytes);
    senders.PostStatusLine("1");
    window.Clear();
    // Repeating every value in another order posts nothing; one change posts just that one.
    senders.PostStatusLine("1");
    senders.PostFileAmount(1, 9, ui::kAmountItems);
    senders.PostFilePercent(1);
    senders.PostTotalPercent(1);
    EXPECT_TRUE(window.Messages().empty());
    senders.PostFilePercent(2);
    EXPECT_EQ(Sequence(window), (std::vector<Posted>{{ui::MsgFilePercent, 2, 0}}));
}

}  // namespace
