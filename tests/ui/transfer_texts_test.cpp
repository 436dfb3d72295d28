// The readable texts of a transfer: sizes, amounts, speed and time left.
#include "ui/transfer_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * kKiB;
constexpr std::uint64_t kGiB = kMiB * kKiB;

TEST(TransferTextsTest, ByteSizes) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1535, "1 KB"},
        {1536, "2 KB"},  // halves round up
        {kMiB - 513, "1023 KB"},
        {kMiB - 512, "1.0 MB"},  // would round to 1024 KB
        {kMiB, "1.0 MB"},
        {12 * kMiB + 4 * kMiB / 10 + 1, "12.4 MB"},
        {kMiB + kMiB / 20 + 1, "1.1 MB"},  // just above 1.05 rounds up
        {kGiB - kMiB / 20 - 1, "1023.9 MB"},
        {kGiB - kMiB / 20, "1.0 GB"},  // would round to 1024.0 MB
        {4 * kGiB, "4.0 GB"},
        {4 * kGiB + 1, "4.0 GB"},
        {4 * kGiB + kGiB / 2, "4.5 GB"},
        {std::uint64_t{1} << 63, "8589934592.0 GB"},
        {std::numeric_limits<std::uint64_t>::max(), "17179869184.0 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ByteSizeText(c.bytes), c.text) << c.bytes;
}

TEST(TransferTextsTest, Amounts) {
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0, 230 * kMiB, "0 B of 230.0 MB"},
        {12 * kMiB + 4 * kMiB / 10 + 1, 230 * kMiB, "12.4 MB of 230.0 MB"},
        {5 * kGiB, 5 * kGiB, "5.0 GB of 5.0 GB"},
        {2048, 0, "2 KB"},  // the size is not known
        {std::uint64_t{1} << 63, std::uint64_t{1} << 63, "8589934592.0 GB of 8589934592.0 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::AmountText(c.done, c.total), c.text) << c.done << "/" << c.total;
}

TEST(TransferTextsTest, Speeds) {
    struct Case {
        std::uint64_t bytesPerSecond;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},  // not known yet
        {1, "1 B/s"},
        {1023, "1023 B/s"},
        {1024, "1 KB/s"},
        {3 * kMiB + kMiB / 5, "3.2 MB/s"},
        {4 * kGiB + 1, "4.0 GB/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::SpeedText(c.bytesPerSecond), c.text) << c.bytesPerSecond;
}

TEST(TransferTextsTest, TimesLeft) {
    struct Case {
        std::optional<std::uint64_t> seconds;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, ""},
        {0, "0 s left"},
        {59, "59 s left"},
        {60, "1 min 0 s left"},
        {80, "1 min 20 s left"},
        {3599, "59 min 59 s left"},
        {3600, "1 h 0 min left"},
        {2 * 3600 + 5 * 60 + 59, "2 h 5 min left"},
        {100 * 3600 - 1, "99 h 59 min left"},
        {100 * 3600, "over 99 h left"},
        {std::numeric_limits<std::uint64_t>::max(), "over 99 h left"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::TimeLeftText(c.seconds), c.text) << c.seconds.value_or(0);
}

}  // namespace
