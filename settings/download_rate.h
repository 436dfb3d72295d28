// The download rate limit a player may set: DownloadRateLimit in the configuration, or
// --limit-rate on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The most body bytes a second the run's downloads receive; 0: no limit. Set at start-up on the
// main thread (the configuration, then the command line over it), read by the worker.
extern std::uint64_t MaxDownloadRate;

// The slowest limit accepted: below it the stall limit (fewer than 1 KiB in a minute fails a
// transfer) would be near, and a limit that small is a mistake.
inline constexpr std::uint64_t kMinDownloadRate = 1024;
inline constexpr std::uint64_t kMaxDownloadRate = std::uint64_t{1} << 40;

// A rate as curl's --limit-rate takes it: bytes a second, with k, m or g for 1024, 1024² or 1024³
// times that; "0" or an empty text is no limit (0). nullopt for anything else, and for a rate
// below kMinDownloadRate or above kMaxDownloadRate.
std::optional<std::uint64_t> ParseDownloadRate(std::string_view text);

// What a rate must look like, for the messages that refuse one.
inline constexpr const char* kDownloadRateRule =
    "a number of bytes a second of at least 1K, with an optional K, M or G suffix (500K, 2M), or 0 for "
    "no limit";
