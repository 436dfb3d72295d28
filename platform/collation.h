// Name collation for the archive's sorted index: case-folded bytes first, raw bytes to break ties.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Negative, zero or positive as a orders before, equal to or after b. Case-insensitive compares
// ASCII letters folded; case-sensitive orders by the folded comparison first and only then by raw
// bytes, so one index sorted case-sensitively also serves a case-insensitive binary search.
int CollateNames(std::string_view a, std::string_view b, bool caseSensitive);

// ASCII lower-casing of a byte string; bytes above 0x7F (multibyte text) are left alone.
std::string LowerAscii(std::string_view text);

}  // namespace platform
