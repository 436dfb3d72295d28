// The terminal while the screen front-end draws on it: keys unbuffered and unechoed, the cursor
// hidden, and both put back when the process ends by any road.
#pragma once

#include "ui/front/console/screen_layout.h"
#include "ui/front/console/screen_painter.h"
#include "ui/front/throttled_redraw.h"

namespace ui::console {

// The terminal's size as the kernel knows it; 80 x 24 when it cannot tell.
ScreenSize TerminalSize(int fd);

// Puts the terminal into the screen's modes for its lifetime: on `keyFd` (-1: keys are not read
// from a terminal) no canonical input and no echo, signals from the keyboard kept (Ctrl-C still
// interrupts); on `outFd` the cursor hidden. Leaving puts the cursor below the drawn rows, shows
// it and gives the terminal its old modes back: at Leave, at exit(), and on the signals that end
// the process (which then end it as before); Ctrl-Z leaves, and the continued process enters
// again and asks for a whole repaint, as a resize does. One session per process at a time; made
// on the main thread, Leave from any thread.
class TerminalSession {
public:
    TerminalSession(int outFd, int keyFd);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Where the cursor goes when the screen is left (kept up to date by whoever paints).
    void SetExitCursor(ExitCursor cursor);
    // `redraw` is asked for a draw on a resize and after a stop; nullptr: nobody.
    void WakeOnResize(ThrottledRedraw* redraw);
    // Whether the screen must be repainted whole since the last call (resized, continued).
    bool TakeWholeRepaint();
    // Leaves the screen's modes now; the same once more does nothing.
    void Leave();
};

}  // namespace ui::console
