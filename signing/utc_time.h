// Moments as the release manifest writes them: YYYY-MM-DDTHH:MM:SSZ in UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signing {

// Seconds since 1970-01-01 UTC of exactly "YYYY-MM-DDTHH:MM:SSZ" (years 1970 to 9999, a real
// calendar date, hours to 23, minutes and seconds to 59); nullopt for anything else.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

// The text of a moment between 1970 and 9999.
std::string FormatUtcTime(std::int64_t seconds);

// Seconds since 1970-01-01 UTC now.
std::int64_t UtcNow();

}  // namespace signing
