// A strict reader for the flat JSON objects of the headless protocol.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// One event line: its members with string values as UTF-8 text and numbers as their digits.
struct JsonEvent {
    std::map<std::string, std::string> members;
    std::map<std::string, long long> numbers;

    // Member as text ("" when missing) and as number (-1 when missing).
    std::string Text(const std::string& name) const;
    long long Number(const std::string& name) const;
};

// Parses one line holding a flat JSON object whose values are strings or integers. nullopt when
// the line is not valid JSON of that shape (including invalid UTF-8 or raw control characters).
std::optional<JsonEvent> ParseJsonEvent(std::string_view line);

}  // namespace testing_support
