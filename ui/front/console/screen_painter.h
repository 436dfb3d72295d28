// The escape sequences that bring a terminal from the rows it shows to the rows it should show.
#pragma once

#include <string>
#include <vector>

#include "ui/front/console/screen_layout.h"

namespace ui::console {

// Where the cursor goes when the screen is left: the row below the drawn rows (1-based), and
// whether a line feed must follow because the drawn rows fill the whole screen.
struct ExitCursor {
    int row = 1;
    bool lineFeed = false;
};

// Remembers what it painted and writes only the rows that changed, each addressed absolutely
// (CUP), written, and erased to its end (EL); rows no longer wanted are erased. A whole repaint
// clears the screen first. Pure: it returns bytes and never writes them. One user at a time.
class ScreenPainter {
public:
    // The bytes that show `lines` (rows from the top). With `whole`, or on the first call, the
    // screen is cleared and every row written.
    std::string Paint(const std::vector<ScreenLine>& lines, bool whole);
    // Where to leave the cursor on a screen of `rows` rows.
    ExitCursor Exit(int rows) const;

private:
    std::vector<ScreenLine> shown_;
    bool painted_ = false;
};

}  // namespace ui::console
