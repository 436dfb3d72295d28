// The test terminal.
#include "tests/support/vt_screen.h"

#include <locale.h>

#include <algorithm>
#include <cwchar>

#include "platform/codepage.h"

namespace testing_support {
namespace {

int DisplayWidth(char32_t c) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t previous = ::uselocale(utf8);
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    ::uselocale(previous);
    return width < 0 ? 1 : width;
}

const std::string kBlank = " ";

// How many bytes a UTF-8 character with this lead byte takes (1 for any other byte).
std::size_t SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

VtScreen::VtScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(rows),
                                             std::vector<std::string>(static_cast<std::size_t>(columns), kBlank)) {}

void VtScreen::Resize(int columns, int rows) {
    cells_.resize(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(columns), kBlank));
    for (auto& row : cells_) row.resize(static_cast<std::size_t>(columns), kBlank);
    columns_ = columns;
    rows_ = rows;
    row_ = std::min(row_, rows - 1);
    column_ = std::min(column_, columns - 1);
}

void VtScreen::Feed(std::string_view bytes) {
    std::string text = pending_ + std::string(bytes);
    pending_.clear();
    std::string_view rest = text;
    while (!rest.empty()) {
        const char c = rest.front();
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x18 || byte == 0x1A) {
            state_ = State::Text;
            rest.remove_prefix(1);
            continue;
        }
        if (state_ == State::Escape) {
            state_ = c == '[' ? State::ControlSequence : State::Text;
            sequence_.clear();
            rest.remove_prefix(1);
            continue;
        }
        if (state_ == State::ControlSequence) {
            if (byte >= 0x40 && byte <= 0x7E) {
                ControlSequence(c);
                state_ = State::Text;
            } else {
                sequence_.push_back(c);
            }
            rest.remove_prefix(1);
            continue;
        }
        if (byte == 0x1B) {
            state_ = State::Escape;
            rest.remove_prefix(1);
        } else if (byte < 0x20 || byte == 0x7F) {
            Control(c);
            rest.remove_prefix(1);
        } else {
            const platform::Utf8Char next = platform::FirstUtf8Char(rest);
            if (next.length == 0 && rest.size() < SequenceLength(byte)) {
                pending_ = std::string(rest);
                return;
            }
            const std::size_t length = std::max<std::size_t>(next.length, 1);
            Print(next.length == 0 ? U'\uFFFD' : next.codePoint,
                  next.length == 0 ? "\xEF\xBF\xBD" : std::string(rest.substr(0, length)));
            rest.remove_prefix(length);
        }
    }
}

void VtScreen::Print(char32_t c, const std::string& bytes) {
    const int width = DisplayWidth(c);
    if (width == 0) {
        if (column_ > 0) cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_ - 1)] += bytes;
        return;
    }
    if (column_ + width > columns_) {
        column_ = 0;
        LineFeed();
    }
    auto& row = cells_[static_cast<std::size_t>(row_)];
    row[static_cast<std::size_t>(column_)] = bytes;
    if (width == 2) row[static_cast<std::size_t>(column_ + 1)] = "";
    column_ += width;
}

void VtScreen::Control(char c) {
    switch (c) {
        case '\r': column_ = 0; break;
        case '\n': LineFeed(); break;
        case '\b': column_ = std::max(column_ - 1, 0); break;
        case '\t': column_ = std::min((column_ / 8 + 1) * 8, columns_ - 1); break;
        default: break;
    }
}

void VtScreen::LineFeed() {
    if (row_ + 1 < rows_) {
        ++row_;
        return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<std::size_t>(columns_), kBlank);
}

int VtScreen::Parameter(std::size_t index, int fallback) const {
    std::size_t start = sequence_.starts_with('?') ? 1 : 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = sequence_.find(';', start);
        if (start == std::string::npos) return fallback;
        ++start;
    }
    const std::size_t end = sequence_.find(';', start);
    const std::string digits = sequence_.substr(start, end == std::string::npos ? end : end - start);
    return digits.empty() ? fallback : std::stoi(digits);
}

void VtScreen::EraseCells(int row, int from, int to) {
    for (int column = std::max(from, 0); column < std::min(to, columns_); ++column) {
        cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = kBlank;
    }
}

void VtScreen::ControlSequence(char final) {
    const int count = std::max(Parameter(0, 1), 1);
    switch (final) {
        case 'H':
        case 'f':
            row_ = std::clamp(Parameter(0, 1), 1, rows_) - 1;
            column_ = std::clamp(Parameter(1, 1), 1, columns_) - 1;
            break;
        case 'A': row_ = std::max(row_ - count, 0); break;
        case 'B': row_ = std::min(row_ + count, rows_ - 1); break;
        case 'C': column_ = std::min(column_ + count, columns_ - 1); break;
        case 'D': column_ = std::max(column_ - count, 0); break;
        case 'K': {
            const int mode = Parameter(0, 0);
            EraseCells(row_, mode == 0 ? column_ : 0, mode == 1 ? column_ + 1 : columns_);
            break;
        }
        case 'J': {
            const int mode = Parameter(0, 0);
            for (int row = 0; row < rows_; ++row) {
                if ((mode == 0 && row > row_) || (mode == 1 && row < row_) || mode == 2) EraseCells(row, 0, columns_);
            }
            if (mode == 0) EraseCells(row_, column_, columns_);
            if (mode == 1) EraseCells(row_, 0, column_ + 1);
            break;
        }
        case 'h':
        case 'l':
            if (sequence_ == "?25") cursorVisible_ = final == 'h';
            break;
        default:
            break;
    }
}

std::string VtScreen::Row(int row) const {
    std::string text;
    for (const std::string& cell : cells_[static_cast<std::size_t>(row)]) text += cell;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string VtScreen::Text() const {
    std::string text;
    int last = rows_ - 1;
    while (last >= 0 && Row(last).empty()) --last;
    for (int row = 0; row <= last; ++row) text += Row(row) + "\n";
    return text;
}

bool VtScreen::Shows(std::string_view text) const { return !RowWith(text).empty(); }

std::string VtScreen::RowWith(std::string_view text) const {
    for (int row = 0; row < rows_; ++row) {
        std::string line = Row(row);
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

}  // namespace testing_support
