// Code-page conversion of byte strings (iconv): legacy Windows code pages to and from UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Legacy code page of zip entry names made without the UTF-8 flag; CP949 unless configured.
const std::string& LegacyCodePage();
void SetLegacyCodePage(std::string codePage);

// Converts text from the code page `from` to `to`. Bytes that do not convert are replaced by "?"
// so a name always comes back; returns false when any byte had to be replaced or the code page
// is unknown (the result then holds the input with replacements, or the input unchanged).
bool ConvertCodePage(std::string_view text, const char* from, const char* to, std::string& out);

// True when text is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// One character of UTF-8 text: its code point and how many bytes it takes.
struct Utf8Char {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// The well-formed UTF-8 character at the start of `text`; length 0 when the text is empty or
// starts with a byte that is not part of one (truncated, overlong, surrogate, above U+10FFFF).
Utf8Char FirstUtf8Char(std::string_view text);

}  // namespace platform
