// The download rate limit.
#include "settings/download_rate.h"

#include "rules/byte_count.h"

std::uint64_t MaxDownloadRate = 0;

std::optional<std::uint64_t> ParseDownloadRate(std::string_view text) {
    if (text.empty()) return 0;
    const auto rate = ParseByteCount(text, kMaxDownloadRate);
    if (!rate || (*rate != 0 && *rate < kMinDownloadRate)) return std::nullopt;
    return rate;
}
