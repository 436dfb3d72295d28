// DOS date/time conversion of an entry record.
#include "archive/zip_entry.h"

#include "platform/local_time.h"

std::time_t CZipEntry::GetTime() const {
    platform::LocalDateTime local;
    local.year = ((modDate >> 9) & 0x7F) + 1980;
    local.month = (modDate >> 5) & 0x0F;
    local.day = modDate & 0x1F;
    local.hour = (modTime >> 11) & 0x1F;
    local.minute = (modTime >> 5) & 0x3F;
    local.second = (modTime & 0x1F) * 2;
    if (local.month < 1 || local.month > 12 || local.day < 1 || local.hour > 23 || local.minute > 59 ||
        local.second > 59) {
        return -1;
    }
    return static_cast<std::time_t>(platform::LocalTimeToSeconds(local).value_or(-1));
}

void CZipEntry::SetTime(std::time_t time) {
    const auto local = platform::SecondsToLocalTime(time);
    if (!local || local->year < 1980) {
        modDate = (1 << 5) | 1;  // 1980-01-01
        modTime = 0;
        return;
    }
    const int year = local->year > 1980 + 127 ? 1980 + 127 : local->year;
    modDate = static_cast<std::uint16_t>(((year - 1980) << 9) | (local->month << 5) | local->day);
    modTime = static_cast<std::uint16_t>((local->hour << 11) | (local->minute << 5) | (local->second / 2));
}
