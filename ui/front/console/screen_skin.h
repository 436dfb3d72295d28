// The screen front-end's skin: the dialog's variables and frames kept by the terminal screen.
#pragma once

#include "ui/front/console/terminal_screen.h"
#include "ui/front/skin.h"

namespace ui::console {

// Sets variables and frames into the screen, which draws what it has a place for; GetVariable
// answers what was set last; TGetProperty answers the shipped skin's layout. UI thread.
class ScreenSkin : public Skin {
public:
    explicit ScreenSkin(TerminalScreen& screen) : screen_(screen) {}
    void LoadMovie(int, const std::string&) override {}
    void TGotoFrame(const std::string& target, int frame) override { screen_.SetFrame(target, frame); }
    void SetVariable(const std::string& name, const std::string& value) override {
        screen_.SetVariable(name, value);
    }
    std::string GetVariable(const std::string& name) override { return screen_.Variable(name); }
    std::string TGetProperty(const std::string& target, int property) override;

private:
    TerminalScreen& screen_;
};

}  // namespace ui::console
