// Tests of painting rows: what reaches the terminal, and what a terminal then shows.
#include "ui/front/console/screen_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/vt_screen.h"

namespace {

using ui::console::ScreenLine;
using ui::console::ScreenPainter;

// Rows built here are all plain, none bold.
std::vector<ScreenLine> Rows(const std::vector<std::string>& texts) {
    std::vector<ScreenLine> lines;
    for (const std::string& text : texts) lines.push_back({text, false});
    return lines;
}

TEST(ScreenPainterTest, FirstPaintClearsTheScreenAndWritesEveryRow) {
    ScreenPainter painter;
    testing_support::VtScreen screen(20, 5);
    screen.Feed("old shell output\r\nmore\r\n");
    // The first paint resets attributes, homes the cursor and clears the screen, so leftover shell
    // output is gone. Rows are placed by 1-based row;column moves, and a bold row is wrapped in
    // bold-on and reset.
    const std::string bytes = painter.Paint({{" Title", true}, {"", false}, {" status", false}}, false);
    EXPECT_TRUE(bytes.starts_with("\x1b[0m\x1b[H\x1b[2J")) << bytes;
    EXPECT_NE(bytes.find("\x1b[1;1H\x1b[1m Title\x1b[0m"), std::string::npos);
    screen.Feed(bytes);
    EXPECT_EQ(screen.Text(), " Title\n\n status\n");
}

TEST(ScreenPainterTest, LaterPaintsWriteOnlyChangedRowsAndEraseWhatWent) {
    ScreenPainter painter;
    testing_support::VtScreen screen(30, 6);
    screen.Feed(painter.Paint(Rows({" Tesmarel", " Downloading 'a long name.zip'", " 10%", " box"}), false));
    // Only rows that differ from the last paint are written. A shorter new text is followed by
    // erase-to-end so the old tail goes, and a row that is gone is only erased.
    const std::string bytes = painter.Paint(Rows({" Tesmarel", " Done", " 10%"}), false);
    // Row 2 rewritten and erased to its end, row 4 erased; rows 1 and 3 untouched.
    EXPECT_EQ(bytes, "\x1b[2;1H Done\x1b[K\x1b[4;1H\x1b[K");
    screen.Feed(bytes);
    EXPECT_EQ(screen.Text(), " Tesmarel\n Done\n 10%\n");
    // Painting the same rows again writes nothing at all.
    EXPECT_EQ(painter.Paint(Rows({" Tesmarel", " Done", " 10%"}), false), "");
}

TEST(ScreenPainterTest, WholeRepaintStartsFromAClearScreen) {
    ScreenPainter painter;
    painter.Paint(Rows({" a", " b"}), false);
    // Passing true clears and writes every row even though the rows match the last paint.
    const std::string bytes = painter.Paint(Rows({" a", " c"}), true);
    EXPECT_TRUE(bytes.starts_with("\x1b[0m\x1b[H\x1b[2J"));
    EXPECT_NE(bytes.find("\x1b[1;1H a"), std::string::npos);
}

TEST(ScreenPainterTest, ExitCursorGoesBelowTheRowsOrScrollsAFullScreen) {
    ScreenPainter painter;
    painter.Paint(Rows({" a", " b", " c"}), false);
    // Exit takes the terminal height. With three rows on 24, the cursor goes to row 4 below them.
    // On a 3-row terminal there is no row below, so it stays on row 3 and asks for a line feed to
    // scroll.
    EXPECT_EQ(painter.Exit(24).row, 4);
    EXPECT_FALSE(painter.Exit(24).lineFeed);
    EXPECT_EQ(painter.Exit(3).row, 3);
    EXPECT_TRUE(painter.Exit(3).lineFeed);
}

}  // namespace
