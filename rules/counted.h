// Counts in messages: "1 file", "2 files".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// count and the noun in the number it takes: singular for exactly one, plural otherwise.
std::string Counted(std::uint64_t count, std::string_view singular, std::string_view plural);
