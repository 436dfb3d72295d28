// Byte counts as people write them on command lines and in configuration: "65536", "64k", "2M".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Decimal digits, optionally followed by k, m or g (either case) for 1024, 1024² or 1024³ times
// that many bytes; nullopt for anything else (an empty text, blanks, signs, a fraction) and for a
// count above `max`.
std::optional<std::uint64_t> ParseByteCount(std::string_view text, std::uint64_t max);
