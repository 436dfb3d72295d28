// A small VT100 screen for tests: rebuilds what a terminal shows from the bytes a program wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A grid of character cells fed with terminal output: printable UTF-8 (widths from the C
// library's UTF-8 locale, so a wide character fills two cells), CR, LF (scrolling at the bottom),
// BS, TAB, automatic wrap at the right margin, and of the escape sequences cursor addressing
// (CUP, CUU/CUD/CUF/CUB), erase in line and in display (EL, ED), cursor visibility (DECTCEM);
// attributes (SGR) and other sequences are read and ignored, CAN and SUB abort one. Sequences may
// be split across feeds. Not thread-safe.
class VtScreen {
public:
    VtScreen(int columns, int rows);

    void Feed(std::string_view bytes);
    // A terminal window resized: rows and columns that remain keep their cells.
    void Resize(int columns, int rows);

    int Columns() const { return columns_; }
    // One row (0 at the top) without trailing blanks.
    std::string Row(int row) const;
    // Every row, joined with line feeds, without the empty rows at the bottom.
    std::string Text() const;
    // Whether some row holds `text`.
    bool Shows(std::string_view text) const;
    // The first row holding `text`, or "" when none does.
    std::string RowWith(std::string_view text) const;
    bool CursorVisible() const { return cursorVisible_; }

private:
    void Print(char32_t c, const std::string& bytes);
    void Control(char c);
    void ControlSequence(char final);
    void LineFeed();
    void EraseCells(int row, int from, int to);
    int Parameter(std::size_t index, int fallback) const;

    enum class State { Text, Escape, ControlSequence };
    int columns_;
    int rows_;
    std::vector<std::vector<std::string>> cells_;  // "" is the right half of a wide character
    int row_ = 0;
    int column_ = 0;
    bool cursorVisible_ = true;
    State state_ = State::Text;
    std::string sequence_;  // parameters of the control sequence being read
    std::string pending_;   // the start of a UTF-8 character split across feeds
};

}  // namespace testing_support
