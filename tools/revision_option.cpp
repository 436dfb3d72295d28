// Reading the --revision option.
#include "tools/revision_option.h"

#include <charconv>
#include <climits>

std::optional<std::uint32_t> ParseRevisionOption(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < 1 || value > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
