// The --expires option of the signing commands.
#pragma once

#include <optional>
#include <string>

inline constexpr int kDefaultExpiryDays = 30;
inline constexpr int kMaxExpiryDays = 3650;

// Days from `text` (empty: the default), a whole number from 1 to kMaxExpiryDays; nullopt
// otherwise.
std::optional<int> ParseExpiryDays(const std::string& text);
