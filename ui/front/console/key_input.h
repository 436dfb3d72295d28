// Player input as keys of a terminal.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"
#include "ui/front/console/player_input.h"

namespace ui::console {

// Reads keys from `fd` (a terminal in the screen's modes; any readable descriptor will do) on a
// thread of its own. An open box takes the keys that answer it and drops the others; otherwise
// each key with a command (CommandForKey) goes to the dialog, and keys pressed before a dialog is
// attached wait for it. The toggle keys ask for the other state of their option as the last
// command sent left it, else as the check box shows it (`frame` of clip "windowmode" or
// "startdirect"), so quick presses alternate even before the dialog has shown the first. The
// input ends when the terminal does (a hang-up, an error). Owned by the screen front-end.
class KeyInput : public PlayerInput {
public:
    KeyInput(int fd, std::function<int(std::string_view clip)> frame);
    // Stops the reader; nothing is posted afterwards.
    ~KeyInput() override;
    KeyInput(const KeyInput&) = delete;
    KeyInput& operator=(const KeyInput&) = delete;

    void Attach(platform::MessageTarget& dialog) override;
    int AnswerBox(unsigned flags, const std::function<void()>& show) override;

private:
    struct OpenBox {
        unsigned flags;
        std::optional<int> answer;
    };

    void ReadAll();
    // Both with mutex_ held.
    void Take(char key);
    void Deliver();

    int fd_;
    std::function<int(std::string_view clip)> frame_;
    platform::UniqueFd stop_;  // an eventfd, readable once the reader must stop
    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<char> keys_;  // keys not yet delivered
    std::optional<OpenBox> box_;
    platform::MessageTarget* dialog_ = nullptr;
    bool ended_ = false;
    bool endPosted_ = false;
    std::optional<bool> windowMode_;   // as the last command sent asked for it
    std::optional<bool> directStart_;
    std::thread reader_;
};

}  // namespace ui::console
