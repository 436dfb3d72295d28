// Display widths after the East Asian Width and combining classes of the characters the
// updater's texts use; anything outside the tables counts as one column.
#include "ui/front/console/terminal_text.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/codepage.h"

namespace ui::console {
namespace {

// U+FFFD in UTF-8, used for malformed bytes and for control characters.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Inclusive at both ends. Each table must stay sorted by `first` without overlaps, because
// InRanges searches it by bisection.
struct Range {
    char32_t first;
    char32_t last;
};

// Wide and fullwidth characters.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Combining marks, the vowels and final consonants of conjoining Hangul, zero-width characters.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1160, 0x11FF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xD7B0, 0xD7FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
};

// upper_bound finds the first range that starts after `c`, so only the range before it can hold
// `c`. For example, 0x0301 in kZeroWidth stops at {0x0483, 0x0489}, and the range before, {0x0300,
// 0x036F}, contains it.
template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                        [](char32_t value, const Range& r) { return value < r.first; });
    return after != std::begin(ranges) && c <= std::prev(after)->last;
}

int CharColumns(char32_t c) {
    if (InRanges(kZeroWidth, c)) return 0;
    return InRanges(kWide, c) ? 2 : 1;
}

// C0 controls, DEL and C1 controls.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
bool IsBlankControl(char32_t c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …, one column

// The longest end of a printable text that fits in `columns`, cut between characters, without
// marks that would have lost the character they belong to.
std::string_view EndWithinColumns(std::string_view printable, int columns) {
    // Start offset of every character, so the text can be walked from its end; a byte that is not
    // a well-formed character counts as one character.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < printable.size();) {
        starts.push_back(at);
        at += std::max<std::size_t>(platform::FirstUtf8Char(printable.substr(at)).length, 1);
    }
    std::size_t kept = printable.size();
    int used = 0;
    // Adds characters from the end while they fit. For "ab中" in 2 columns, 中 uses 2 and is kept,
    // and b would make 3, so the loop stops.
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        used += CharColumns(platform::FirstUtf8Char(printable.substr(*start)).codePoint);
        if (used > columns) break;
        kept = *start;
    }
    // Drops zero-width marks left at the front whose base character was cut off.
    while (kept < printable.size()) {
        const platform::Utf8Char next = platform::FirstUtf8Char(printable.substr(kept));
        if (next.length == 0 || CharColumns(next.codePoint) != 0) break;
        kept += next.length;
    }
    return printable.substr(kept);
}

}  // namespace

std::string PrintableText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const platform::Utf8Char next = platform::FirstUtf8Char(bytes);
        // A malformed byte is replaced and skipped alone, so decoding resumes at the next byte.
        if (next.length == 0) {
            out += kReplacement;
            bytes.remove_prefix(1);
            continue;
        }
        if (IsBlankControl(next.codePoint)) {
            out.push_back(' ');
        } else if (IsControl(next.codePoint)) {
            out += kReplacement;
        } else {
            out.append(bytes.substr(0, next.length));
        }
        bytes.remove_prefix(next.length);
    }
    return out;
}

std::string PrintableLines(std::string_view bytes) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t feed = bytes.find('\n', start);
        // With no further feed, substr with npos takes the rest of `bytes`.
        out += PrintableText(bytes.substr(start, feed == std::string_view::npos ? feed : feed - start));
        if (feed == std::string_view::npos) return out;
        out.push_back('\n');
        start = feed + 1;
    }
}

int Columns(std::string_view printable) {
    int columns = 0;
    while (!printable.empty()) {
        const platform::Utf8Char next = platform::FirstUtf8Char(printable);
        // A malformed byte still advances by one, so the loop always ends.
        const std::size_t length = std::max<std::size_t>(next.length, 1);
        columns += CharColumns(next.codePoint);
        printable.remove_prefix(length);
    }
    return columns;
}

std::string ClipToColumns(std::string_view printable, int columns) {
    std::size_t kept = 0;
    int used = 0;
    while (kept < printable.size()) {
        const platform::Utf8Char next = platform::FirstUtf8Char(printable.substr(kept));
        const std::size_t length = std::max<std::size_t>(next.length, 1);
        used += CharColumns(next.codePoint);
        // Stops before the character that would pass the limit, so a wide character straddling it
        // is left out.
        if (used > columns) break;
        kept += length;
    }
    return std::string(printable.substr(0, kept));
}

std::string ShortenInMiddle(std::string_view printable, int columns) {
    if (Columns(printable) <= columns) return std::string(printable);
    if (columns <= 0) return {};
    // One column is kept for the ellipsis.
    const int room = columns - 1;
    const std::size_t blank = printable.find(' ');
    const int firstWord = blank == std::string_view::npos ? room : Columns(printable.substr(0, blank + 1));
    // The beginning takes at most half the room, and the end gets what the beginning leaves.
    const int beginning = std::min(firstWord, room / 2);
    const std::size_t slash = printable.find_last_of("/\\");
    // Without a slash the end wants half the room; with one it wants everything from the last
    // slash on.
    const int wantedEnd = slash == std::string_view::npos ? room / 2 : Columns(printable.substr(slash));
    const std::string_view end = EndWithinColumns(printable, std::min(wantedEnd, room - beginning));
    // Example: "Downloading data/x/name.pak" (27 columns) in 20 gives room 19 and beginning
    // min(12, 9) = 9. The end is "/name.pak" (9), and the beginning is clipped to 19 - 9 = 10,
    // which gives "Downloadin…/name.pak".
    return ClipToColumns(printable, room - Columns(end)) + std::string(kEllipsis) + std::string(end);
}

std::vector<std::string> WrapToColumns(std::string_view bytes, int columns) {
    // Fewer than 1 column is treated as 1.
    columns = std::max(columns, 1);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t feed = bytes.find('\n', start);
        std::string rest = PrintableText(bytes.substr(start, feed == std::string_view::npos ? feed : feed - start));
        bool broken = false;
        while (Columns(rest) > columns) {
            std::string line = ClipToColumns(rest, columns);
            // Empty only when the first character is wider than the line.
            if (line.empty()) {
                // A wide character on a line of one column: alone, it overflows that line.
                line = rest.substr(0, std::max<std::size_t>(platform::FirstUtf8Char(rest).length, 1));
            } else if (rest[line.size()] != ' ') {
                const std::size_t blank = line.rfind(' ');
                if (blank != std::string::npos && blank > 0) line.resize(blank);
            }
            // Skips the blanks after the break, so the next line does not start with them.
            std::size_t next = line.size();
            while (next < rest.size() && rest[next] == ' ') ++next;
            // Trims trailing blanks; a line of blanks only becomes empty, because npos + 1 is 0.
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty()) lines.push_back(std::move(line));
            rest.erase(0, next);
            broken = true;
        }
        // An empty piece between two feeds still gives an empty line, so "a\n\nb" gives "a", "",
        // "b". An empty remainder after breaking gives none.
        if (!rest.empty() || !broken) lines.push_back(std::move(rest));
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    return lines;
}

}  // namespace ui::console
