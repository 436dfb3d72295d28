// Parsing of byte counts with binary-unit suffixes.
#include "rules/byte_count.h"

#include <charconv>

std::optional<std::uint64_t> ParseByteCount(std::string_view text, std::uint64_t max) {
    int shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k': case 'K': shift = 10; break;
            case 'm': case 'M': shift = 20; break;
            case 'g': case 'G': shift = 30; break;
            default: break;
        }
    }
    if (shift > 0) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > (max >> shift)) return std::nullopt;
    return value << shift;
}
