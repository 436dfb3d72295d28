// Local time over mktime and localtime_r.
#include "platform/local_time.h"

#include <ctime>

namespace platform {

std::optional<std::int64_t> LocalTimeToSeconds(const LocalDateTime& local) {
    std::tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    parts.tm_isdst = -1;
    // mktime's -1 is also a real moment; a weekday it filled in tells success apart.
    parts.tm_wday = -1;
    const std::time_t moment = std::mktime(&parts);
    if (moment == static_cast<std::time_t>(-1) && parts.tm_wday == -1) return std::nullopt;
    return static_cast<std::int64_t>(moment);
}

std::optional<LocalDateTime> SecondsToLocalTime(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (::localtime_r(&moment, &parts) == nullptr) return std::nullopt;
    return LocalDateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                         parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace platform
