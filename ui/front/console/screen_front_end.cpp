// The screen front-end's parts.
#include "ui/front/console/screen_front_end.h"

#include "ui/front/console/key_input.h"
#include "ui/front/console/line_player_input.h"

namespace ui::console {
namespace {

std::unique_ptr<PlayerInput> MakeInput(int keyFd, std::istream& lines, TerminalScreen& screen) {
    if (keyFd < 0) return std::make_unique<LinePlayerInput>(lines);
    return std::make_unique<KeyInput>(keyFd, [&screen](std::string_view clip) { return screen.Frame(clip); });
}

}  // namespace

ScreenFrontEnd::ScreenFrontEnd(int outFd, int keyFd, std::istream& lines)
    : session_(outFd, keyFd),
      screen_(outFd, session_),
      input_(MakeInput(keyFd, lines, screen_)),
      boxes_(*input_, screen_),
      skin_(screen_),
      launches_(screen_) {}

}  // namespace ui::console
