// Configured texts with named placeholders, filled without ever treating the text as a format.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// One placeholder: the exact bytes that stand for it in a text ("{needed}") and what replaces them.
struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// `text` with each occurrence of a placeholder's name replaced by its value, in one pass from the
// left: values are never scanned again, and braces that name no placeholder stay as they are.
std::string FillPlaceholders(std::string_view text, std::initializer_list<Placeholder> placeholders);
