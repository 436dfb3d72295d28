// DOS date/time conversion of an entry record.
#include "archive/zip_entry.h"

std::time_t CZipEntry::GetTime() const {
    std::tm parts{};
    parts.tm_year = ((modDate >> 9) & 0x7F) + 80;
    parts.tm_mon = ((modDate >> 5) & 0x0F) - 1;
    parts.tm_mday = modDate & 0x1F;
    parts.tm_hour = (modTime >> 11) & 0x1F;
    parts.tm_min = (modTime >> 5) & 0x3F;
    parts.tm_sec = (modTime & 0x1F) * 2;
    parts.tm_isdst = -1;
    if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 59) {
        return -1;
    }
    return std::mktime(&parts);
}

void CZipEntry::SetTime(std::time_t time) {
    std::tm parts{};
    if (localtime_r(&time, &parts) == nullptr || parts.tm_year < 80) {
        modDate = (1 << 5) | 1;  // 1980-01-01
        modTime = 0;
        return;
    }
    if (parts.tm_year > 80 + 127) parts.tm_year = 80 + 127;
    modDate = static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) |
                                         parts.tm_mday);
    modTime = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) |
                                         (parts.tm_sec / 2));
}
