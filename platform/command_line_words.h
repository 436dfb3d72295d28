// Splitting a command line into its words, the way the C runtime of Windows programs does.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Blanks separate words, double quotes group, "" inside quotes is a quote; 2n backslashes before a
// quote give n and the quote counts, 2n+1 give n and a literal quote; other backslashes are
// literal.
std::vector<std::string> SplitCommandLine(const std::string& text);

}  // namespace platform
