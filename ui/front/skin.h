// The skin contract: what the dialog asks of the skin a front-end plays, and what comes back.
#pragma once

#include <string>
#include <string_view>

#include "platform/message_target.h"

namespace ui {

// The calls the dialog makes on the skin, on the UI thread only.
class Skin {
public:
    virtual ~Skin() = default;
    virtual void LoadMovie(int layer, const std::string& url) = 0;
    virtual void TGotoFrame(const std::string& target, int frame) = 0;
    virtual void SetVariable(const std::string& name, const std::string& value) = 0;
    virtual std::string GetVariable(const std::string& name) = 0;
    // Property numbers: 0 x, 1 y, 8 width, 9 height.
    virtual std::string TGetProperty(const std::string& target, int property) = 0;
};

// The skin variables of a transfer: its amount ("12.4 MB of 230.0 MB"), its speed ("3.2 MB/s")
// and the time left ("1 min 20 s left"); each empty while it is not known.
inline constexpr const char* kAmountVariable = "amount";
inline constexpr const char* kSpeedVariable = "speed";
inline constexpr const char* kTimeLeftVariable = "timeleft";

// True for the variables and clips that follow progress (the bars, their texts and the transfer's
// texts), which may change many times a second; the status, captions and options are not.
bool ShowsProgress(std::string_view variableOrClip);

// Messages a front-end posts to the dialog's window for what the player does.
inline constexpr unsigned MsgSkinCommand = 0x8000;  // text: the command, argument: its argument
inline constexpr unsigned MsgInputEnded = 0x8001;   // no more commands can come

// A command of the skin (the FSCommand event): its name and argument.
struct SkinCommand {
    std::string command;
    std::string argument;
};

// Posts `command` to the dialog as a MsgSkinCommand.
void PostSkinCommand(platform::MessageTarget& dialog, SkinCommand command);

}  // namespace ui
