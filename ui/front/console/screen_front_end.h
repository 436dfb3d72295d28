// The console front-end on a terminal: one screen redrawn in place, keys for the skin commands.
#pragma once

#include <istream>
#include <memory>

#include "platform/skin_player.h"
#include "ui/front/console/launch_note.h"
#include "ui/front/console/player_input.h"
#include "ui/front/console/screen_box_host.h"
#include "ui/front/console/screen_skin.h"
#include "ui/front/console/terminal_screen.h"
#include "ui/front/console/terminal_session.h"
#include "ui/front/front_end.h"

namespace ui::console {

// Shows each launch's LaunchNote on the screen.
class ScreenLaunches : public platform::LaunchListener {
public:
    explicit ScreenLaunches(TerminalScreen& screen) : screen_(screen) {}
    void Launched(const platform::LaunchReport& launch) override { screen_.SetNote(LaunchNote(launch)); }

private:
    TerminalScreen& screen_;
};

// Draws the screen on the terminal `outFd` and takes keys from the terminal `keyFd`, or, when
// that is -1, lines from `lines` (commands and answers as the plain console reads them). The
// terminal is in the screen's modes from construction until the process ends (TerminalSession).
// Made by the console front-end for the whole process.
class ScreenFrontEnd : public FrontEnd {
public:
    ScreenFrontEnd(int outFd, int keyFd, std::istream& lines);
    platform::BoxHost& Boxes() override { return boxes_; }
    platform::SkinPlayerRegistry& SkinPlayers() override { return skinPlayers_; }
    platform::LaunchListener& Launches() override { return launches_; }
    Skin& SkinMovie() override { return skin_; }
    void AttachDialog(platform::MessageTarget& dialog) override { input_->Attach(dialog); }
    void SetWindowTitle(const std::string& title) override { screen_.SetTitle(title); }
    void TellPlayer(const std::string& note) override { screen_.SetNote(note); }

private:
    TerminalSession session_;
    TerminalScreen screen_;
    std::unique_ptr<PlayerInput> input_;
    ScreenBoxHost boxes_;
    ScreenSkin skin_;
    ScreenLaunches launches_;
    platform::BuiltInSkinPlayerRegistry skinPlayers_{kBuiltInSkinPlayerVersion};
};

}  // namespace ui::console
