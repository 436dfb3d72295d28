// JSON string literals from byte strings.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// `bytes` as a quoted JSON string: quotes, backslashes and control characters escaped, valid
// UTF-8 copied, and every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD,
// so any input gives valid JSON.
std::string JsonQuoted(std::string_view bytes);

}  // namespace ui
