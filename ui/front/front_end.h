// What every front-end gives the start-up: its message boxes and its skin player.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/message_target.h"
#include "platform/shell_execute.h"
#include "platform/skin_player.h"
#include "ui/front/skin.h"

namespace ui {

// A front-end hosting the skin. Made once by main for the whole process; its box host is
// installed process-wide and may be used from any thread, its player registry on the main thread.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual platform::BoxHost& Boxes() = 0;
    virtual platform::SkinPlayerRegistry& SkinPlayers() = 0;
    // Told about every launch of another program.
    virtual platform::LaunchListener& Launches() = 0;
    // The skin the dialog plays (UI thread).
    virtual Skin& SkinMovie() = 0;
    // From now on, delivers the player's commands to `dialog` as MsgSkinCommand, and
    // MsgInputEnded once no more can come. Commands given before are delivered at once.
    virtual void AttachDialog(platform::MessageTarget& dialog) = 0;

    // The dialog's window as far as the dialog handles it itself (UI thread). Front-ends without
    // a window of their own keep these as they are.
    virtual void SetWindowTitle(const std::string&) {}
    // Moves the window, and the skin inside it, to x,y with this size, and shows them.
    virtual void PlaceWindow(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    // Shows the page at `address` in a view over this rectangle of the skin; when it cannot be
    // loaded, a page of the front-end's own saying `unavailableText` stands in for it.
    virtual void ShowNotice(int /*x*/, int /*y*/, int /*width*/, int /*height*/, const std::string& /*address*/,
                            const std::string& /*unavailableText*/) {}

    // Tells the player something that asks for no answer, such as why a key had nothing to open,
    // where the front-end has a place for it (the console's note line, a plain line). UI thread.
    virtual void TellPlayer(const std::string& /*note*/) {}

    // Told after each message posted to the dialog, on the posting thread.
    virtual void MessagePosted() {}
    // The dialog's message loop: the next message posted to `window`, waiting up to `timeout`.
    // A front-end with an event loop of its own keeps that loop turning meanwhile.
    virtual std::optional<platform::QueuedMessage> NextMessage(platform::MessageQueue& window,
                                                               std::chrono::milliseconds timeout) {
        return window.WaitMessage(timeout);
    }
};

// Version the built-in front-ends report for the skin player they host. They implement the skin
// contract themselves (JSON lines, a terminal), so no old Flash-era player is ever in use; a
// value far above the 0x70000 limit keeps the start-up check from loading and registering a
// plug-in in place of a player that is already current.
inline constexpr std::int32_t kBuiltInSkinPlayerVersion = 0x0B000000;

}  // namespace ui
