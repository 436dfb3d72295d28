// Strict flat JSON object parsing for protocol tests.
#include "tests/support/json_line.h"

#include "platform/codepage.h"

namespace testing_support {
namespace {

// A cursor over one line. Only spaces and tabs count as blanks, so a line still ending in '\n'
// never reaches AtEnd. A failed read may leave pos_ mid-token, and ParseJsonEvent then gives up on
// the whole line.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool Take(char c) {
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }
    bool PeekString() {
        SkipBlanks();
        return pos_ < text_.size() && text_[pos_] == '"';
    }

    // Escapes are decoded into UTF-8 as they come. The whole result is checked with
    // platform::IsValidUtf8 only at the closing quote, so raw bytes and decoded escapes pass the
    // same check. A missing closing quote, a raw byte below 0x20 or an unknown escape gives
    // nullopt.
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return platform::IsValidUtf8(out) ? std::optional(out) : std::nullopt;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    auto unit = Hex4();
                    if (!unit) return std::nullopt;
                    unsigned codePoint = *unit;
                    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                        if (!Take('\\') || !Take('u')) return std::nullopt;
                        const auto low = Hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                        return std::nullopt;
                    }
                    AppendUtf8(out, codePoint);
                    break;
                }
                default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // An optional minus sign, then 1 to 18 digits. Eighteen digits always fit a long long, so
    // stoll cannot throw. A fraction stops the number early: in "1.5" only 1 is read, and the '.'
    // then fails the ',' or '}' check in ParseJsonEvent.
    std::optional<long long> Integer() {
        SkipBlanks();
        const size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        const size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        if (pos_ == digits || pos_ - digits > 18) return std::nullopt;
        return std::stoll(std::string(text_.substr(start, pos_ - start)));
    }

private:
    // pos_ never exceeds the size, so the subtraction cannot wrap. A bad digit gives nullopt after
    // some characters have already been consumed.
    std::optional<unsigned> Hex4() {
        if (text_.size() - pos_ < 4) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
            else return std::nullopt;
        }
        return value;
    }

    // Encodes one code point of at most 0x10FFFF, the largest a surrogate pair yields. For
    // example, 0xE9 takes the two-byte branch: 0xC0|(0xE9>>6) = 0xC3, then 0x80|0x29 = 0xA9.
    static void AppendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// A name stored only as a number counts as missing here and gives "".
std::string JsonEvent::Text(const std::string& name) const {
    const auto it = members.find(name);
    return it == members.end() ? std::string() : it->second;
}

// A name stored only as text counts as missing here and gives -1.
long long JsonEvent::Number(const std::string& name) const {
    const auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

// The value's first character picks its kind: a quote means a string, anything else must be an
// integer, so true, null, floats and nested values fail the line. A repeated name keeps its last
// value of that kind. The same name given once as a string and once as a number lands in both
// maps. "{}" gives an empty event.
std::optional<JsonEvent> ParseJsonEvent(std::string_view line) {
    Reader reader(line);
    JsonEvent event;
    if (!reader.Take('{')) return std::nullopt;
    if (!reader.Take('}')) {
        // A trailing comma, as in {"a":1,}, fails here because '}' cannot start a name.
        do {
            const auto name = reader.String();
            if (!name || !reader.Take(':')) return std::nullopt;
            if (reader.PeekString()) {
                const auto value = reader.String();
                if (!value) return std::nullopt;
                event.members[*name] = *value;
            } else {
                const auto value = reader.Integer();
                if (!value) return std::nullopt;
                event.numbers[*name] = *value;
            }
        } while (reader.Take(','));
        if (!reader.Take('}')) return std::nullopt;
    }
    // Anything but spaces or tabs after the closing brace rejects the line.
    if (!reader.AtEnd()) return std::nullopt;
    return event;
}

}  // namespace testing_support
