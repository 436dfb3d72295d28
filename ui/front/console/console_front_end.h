// The console front-end: a screen redrawn in place on a terminal, plain lines elsewhere.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "ui/front/front_end.h"

namespace ui::console {

// Over std::cin and std::cout as main gives them: when stdout is a terminal that can address its
// cursor (TERM set and not "dumb"), the screen front-end draws there, taking keys when stdin is a
// terminal too and lines otherwise; anywhere else, and over any other streams, the plain
// front-end prints lines. Made by main for the whole process.
class ConsoleFrontEnd : public FrontEnd {
public:
    ConsoleFrontEnd(std::istream& in, std::ostream& out);
    platform::BoxHost& Boxes() override { return chosen_->Boxes(); }
    platform::SkinPlayerRegistry& SkinPlayers() override { return chosen_->SkinPlayers(); }
    platform::LaunchListener& Launches() override { return chosen_->Launches(); }
    Skin& SkinMovie() override { return chosen_->SkinMovie(); }
    void AttachDialog(platform::MessageTarget& dialog) override { chosen_->AttachDialog(dialog); }
    void SetWindowTitle(const std::string& title) override { chosen_->SetWindowTitle(title); }
    void PlaceWindow(int x, int y, int width, int height) override { chosen_->PlaceWindow(x, y, width, height); }
    void ShowNotice(int x, int y, int width, int height, const std::string& address,
                    const std::string& unavailableText) override {
        chosen_->ShowNotice(x, y, width, height, address, unavailableText);
    }
    void TellPlayer(const std::string& note) override { chosen_->TellPlayer(note); }
    void MessagePosted() override { chosen_->MessagePosted(); }
    std::optional<platform::QueuedMessage> NextMessage(platform::MessageQueue& window,
                                                       std::chrono::milliseconds timeout) override {
        return chosen_->NextMessage(window, timeout);
    }

private:
    std::unique_ptr<FrontEnd> chosen_;
};

}  // namespace ui::console
