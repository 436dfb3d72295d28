// The skin drawn on a terminal: the state the dialog and the boxes set, redrawn in place.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "ui/front/console/screen_layout.h"
#include "ui/front/console/screen_painter.h"
#include "ui/front/console/terminal_session.h"
#include "ui/front/throttled_redraw.h"

namespace ui::console {

// Keeps the screen's state and redraws the rows that changed on `outFd` from a thread of its own,
// at most every 30 ms: setting a value only takes a lock for a moment and never waits for the
// terminal. Close draws the latest state a last time and leaves the terminal; nothing is drawn
// after it. Owned by the screen front-end, which also owns `session`; any thread.
class TerminalScreen {
public:
    TerminalScreen(int outFd, TerminalSession& session);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void SetTitle(const std::string& title);
    void SetVariable(const std::string& name, const std::string& value);
    // The value set last; "" before any.
    std::string Variable(std::string_view name);
    void SetFrame(const std::string& clip, int frame);
    // The frame set last; 0 before any.
    int Frame(std::string_view clip);
    void ShowBox(BoxPrompt box);
    void CloseBox();
    void SetNote(const std::string& note);
    void Close();

private:
    template <class Change>
    void Update(Change change);
    void Draw();

    int outFd_;
    TerminalSession& session_;
    std::mutex stateMutex_;
    ScreenState state_;
    // Used by the draws only, which ThrottledRedraw runs one at a time.
    ScreenPainter painter_;
    ScreenSize paintedSize_;
    ThrottledRedraw redraw_;
};

}  // namespace ui::console
