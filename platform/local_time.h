// Conversion between moments and the local calendar time that zip timestamps are kept in.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// A date and time on the local wall clock.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The moment (seconds since 1970-01-01 UTC) that the local date and time name, daylight saving
// decided by the system's time-zone rules. Fields past their range carry over into the next
// larger field (February 30 is March 1 or 2). nullopt when the moment cannot be represented.
// Any thread.
std::optional<std::int64_t> LocalTimeToSeconds(const LocalDateTime& local);

// The local date and time of a moment; nullopt when the system cannot convert it. Any thread.
std::optional<LocalDateTime> SecondsToLocalTime(std::int64_t seconds);

}  // namespace platform
