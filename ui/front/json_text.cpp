// JSON string escaping with U+FFFD for invalid UTF-8.
#include "ui/front/json_text.h"

#include <cstdio>

#include "platform/codepage.h"

namespace ui {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void AppendAscii(std::string& out, char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
        return;
    }
    out.push_back(c);
}

}  // namespace

std::string JsonQuoted(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('"');
    while (!bytes.empty()) {
        const size_t length = platform::FirstUtf8Char(bytes).length;
        if (length == 0) {
            out += kReplacementCharacter;
            bytes.remove_prefix(1);
        } else if (length == 1) {
            AppendAscii(out, bytes[0]);
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace ui
