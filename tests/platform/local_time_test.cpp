// Tests of the local-time conversion under time zones set for the test.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/support/case_name.h"

namespace {

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) previous_ = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Central European time with its summer time, written out so that no zone database is needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct LocalTimeCase {
    const char* name;
    const char* zone;
    platform::LocalDateTime local;
    std::int64_t seconds;
};

void PrintTo(const LocalTimeCase& c, std::ostream* os) { *os << c.name; }

bool operator==(const platform::LocalDateTime& a, const platform::LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

class LocalTimeTest : public testing::TestWithParam<LocalTimeCase> {};

TEST_P(LocalTimeTest, ConvertsBothWays) {
    const LocalTimeCase& c = GetParam();
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(platform::LocalTimeToSeconds(c.local), c.seconds);
    const auto back = platform::SecondsToLocalTime(c.seconds);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == c.local) << back->year << "-" << back->month << "-" << back->day << " " << back->hour
                                  << ":" << back->minute << ":" << back->second;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalTimeTest,
    testing::Values(LocalTimeCase{"utc", "UTC0", {2020, 6, 15, 12, 30, 10}, 1592224210},
                    LocalTimeCase{"dos_epoch", "UTC0", {1980, 1, 1, 0, 0, 0}, 315532800},
                    LocalTimeCase{"winter_time", kCentralEurope, {2020, 1, 15, 12, 0, 0}, 1579086000},
                    LocalTimeCase{"summer_time", kCentralEurope, {2020, 6, 15, 12, 0, 0}, 1592215200},
                    LocalTimeCase{"last_dos_year", "UTC0", {2107, 12, 31, 23, 59, 58}, 4354819198},
                    LocalTimeCase{"the_second_before_1970", "UTC0", {1969, 12, 31, 23, 59, 59}, -1}),
    testing_support::CaseName());

TEST(LocalTimeCarryTest, FieldsPastTheirRangeCarryOver) {
    const ScopedTimeZone zone("UTC0");
    const auto february30 = platform::LocalTimeToSeconds({2021, 2, 30, 0, 0, 0});
    const auto march2 = platform::LocalTimeToSeconds({2021, 3, 2, 0, 0, 0});
    ASSERT_TRUE(february30);
    EXPECT_EQ(february30, march2);
    const auto leapSecond = platform::LocalTimeToSeconds({2020, 12, 31, 23, 59, 60});
    EXPECT_EQ(leapSecond, platform::LocalTimeToSeconds({2021, 1, 1, 0, 0, 0}));
}

}  // namespace
