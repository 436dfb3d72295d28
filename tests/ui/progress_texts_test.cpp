// Tests of the texts shown for progress messages.
#include "ui/progress_texts.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ProgressTextsTest, PercentAndCount) {
    EXPECT_EQ(ui::PercentText(0), "0%");
    EXPECT_EQ(ui::PercentText(100), "100%");
    EXPECT_EQ(ui::PercentText(300), "300%");  // prepared files can take the total past 100
    EXPECT_EQ(ui::PercentText(-1), "-1%");
    EXPECT_EQ(ui::CountText(3, 17), "3/17");
    EXPECT_EQ(ui::CountText(0, 0), "0/0");
}

TEST(ProgressTextsTest, KilobytesUseTheSinglePrecisionFactor) {
    struct Case {
        int done;
        int total;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0.000KB/0.000KB"},
        {8192, 100000, "8.192KB/100.000KB"},
        // The factor 0.001f is slightly above 0.001: large counts show it.
        {100000000, 100000000, "100000.005KB/100000.005KB"},
        {INT_MAX, INT_MAX, "2147483.749KB/2147483.749KB"},
        {-1, 1000, "-0.001KB/1.000KB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::KilobytesText(c.done, c.total), c.text) << c.done;
    }
}

}  // namespace
