// Progress lines thinned out to a few a second; every other line at once and in order.
#include "ui/front/throttled_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An output stream whose text may be read while another thread writes to it.
class SharedText : public std::streambuf {
public:
    std::string Text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        std::lock_guard lock(mutex_);
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A run's worth of progress: thousands of values of two families with a few status lines
// among them. The output holds a bounded number of progress lines, each family's last value,
// and every status line in order, each after the progress values written before it.
TEST(ThrottledLinesTest, ThousandsOfProgressLinesBecomeAFewEndingOnTheLast) {
    constexpr auto kInterval = 50ms;
    constexpr int kValues = 4000;
    constexpr int kStatusEvery = 1000;
    SharedText text;
    std::ostream out(&text);
    const auto start = std::chrono::steady_clock::now();
    {
        ui::ThrottledLines lines(out, kInterval);
        for (int i = 0; i < kValues; ++i) {
            if (i % kStatusEvery == 0) lines.WriteNow("status " + std::to_string(i));
            lines.WriteProgress("p", "p " + std::to_string(i));
            lines.WriteProgress("q", "q " + std::to_string(i));
            std::this_thread::sleep_for(100us);
        }
        // The last values come once the interval is over, without another call.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        const std::string lastP = "p " + std::to_string(kValues - 1) + "\n";
        while (text.Text().find(lastP) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;

    const std::vector<std::string> written = Lines(text.Text());
    std::vector<std::string> statuses;
    int progressLines = 0;
    for (const std::string& line : written) {
        if (line.starts_with("status ")) {
            statuses.push_back(line);
        } else {
            ++progressLines;
        }
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"status 0", "status 1000", "status 2000", "status 3000"}));
    // Per family: one line per interval, one more at the start, and one before each status line.
    const auto intervals = static_cast<int>(elapsed / kInterval) + 1;
    const int bound = 2 * (intervals + 1 + static_cast<int>(statuses.size()));
    EXPECT_LE(progressLines, bound) << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                                    << " ms";
    EXPECT_LT(progressLines, 2 * kValues / 10);
    // The last two lines are each family's last value, in the order the families were kept since
    // the flush before: that order depends on where the flush fell between the two calls.
    ASSERT_GE(written.size(), 2u);
    std::vector<std::string> lastTwo{written[written.size() - 2], written.back()};
    std::sort(lastTwo.begin(), lastTwo.end());
    EXPECT_EQ(lastTwo, (std::vector<std::string>{"p " + std::to_string(kValues - 1), "q " + std::to_string(kValues - 1)}));
    // Before each status line, each family has shown the value written last before it.
    std::string lastP;
    std::string lastQ;
    for (const std::string& line : written) {
        if (line.starts_with("p ")) lastP = line;
        if (line.starts_with("q ")) lastQ = line;
        if (!line.starts_with("status ") || line == "status 0") continue;
        const std::string before = std::to_string(std::stoi(line.substr(7)) - 1);
        EXPECT_EQ(lastP, "p " + before) << line;
        EXPECT_EQ(lastQ, "q " + before) << line;
    }
}

TEST(ThrottledLinesTest, AKeptLineComesBeforeTheNextImmediateLine) {
    SharedText text;
    std::ostream out(&text);
    ui::ThrottledLines lines(out, 10s);
    lines.WriteProgress("p", "p 1");
    lines.WriteProgress("p", "p 2");
    lines.WriteNow("status");
    // "p 1" may have gone out at once, as the first of its family; "p 2" was kept until now.
    const std::string written = text.Text();
    EXPECT_TRUE(written == "p 1\np 2\nstatus\n" || written == "p 2\nstatus\n") << written;
}

TEST(ThrottledLinesTest, KeptLinesAreWrittenWhenItGoes) {
    SharedText text;
    std::ostream out(&text);
    {
        ui::ThrottledLines lines(out, 10s);
        for (int i = 0; i <= 100; ++i) lines.WriteProgress("p", "p " + std::to_string(i));
    }
    const std::vector<std::string> written = Lines(text.Text());
    ASSERT_FALSE(written.empty());
    EXPECT_LE(written.size(), 2u);
    EXPECT_EQ(written.back(), "p 100");
}

}  // namespace
