// Message boxes of the screen front-end: a framed prompt at the bottom of the screen.
#pragma once

#include <mutex>

#include "platform/message_box.h"
#include "ui/front/console/player_input.h"
#include "ui/front/console/terminal_screen.h"

namespace ui::console {

// Shows each box in the screen until the player input answers it (y or n to a question, Enter to
// any other box; see PlayerInput for the end of input). Before the process ends, draws the screen
// a last time and gives the terminal back, without waiting for an open box. Owned by the screen
// front-end; boxes from several threads are shown one after the other.
class ScreenBoxHost : public platform::BoxHost {
public:
    ScreenBoxHost(PlayerInput& input, TerminalScreen& screen) : input_(input), screen_(screen) {}
    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void BeforeExit(int code) override;

private:
    std::mutex boxMutex_;
    PlayerInput& input_;
    TerminalScreen& screen_;
};

}  // namespace ui::console
