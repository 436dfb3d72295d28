// The --expires option of the signing commands.
#include "tools/release_expiry.h"

#include <charconv>

std::optional<int> ParseExpiryDays(const std::string& text) {
    if (text.empty()) return kDefaultExpiryDays;
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error != std::errc() || end != text.data() + text.size() || days < 1 || days > kMaxExpiryDays) {
        return std::nullopt;
    }
    return days;
}
