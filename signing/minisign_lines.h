// The line structure shared by minisign's key and signature files.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace signing {

inline constexpr std::string_view kUntrustedCommentPrefix = "untrusted comment: ";

// The lines of a file that must hold exactly `count` lines, each ending with LF (one CR before it
// is dropped), the last one's line end optional. Throws SigningError naming `what` when there are
// more or fewer.
std::vector<std::string_view> SplitMinisignLines(std::string_view bytes, std::size_t count, const char* what);

// The text after `prefix` on `line`; throws SigningError naming `what` when line does not start
// with it.
std::string_view AfterPrefix(std::string_view line, std::string_view prefix, const char* what);

// True when `text` can be a comment line: no line end and no other control character but tab.
bool IsOneLineText(std::string_view text);

}  // namespace signing
