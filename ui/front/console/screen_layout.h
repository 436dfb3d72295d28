// What the terminal screen shows of the skin: the state it is drawn from and its layout in rows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace ui::console {

// An open message box.
struct BoxPrompt {
    std::string caption;
    std::string text;
    bool question = false;  // answered y or n; else Enter
    platform::BoxButtonLabels buttons;  // what y, n and Enter stand for
};

// Everything the screen is drawn from: the skin's variables and clip frames as the dialog set
// them, the window title, the open box and the last note (a launch, or why a key had nothing to
// open), wrapped to the width.
struct ScreenState {
    std::string title;
    std::map<std::string, std::string, std::less<>> variables;
    std::map<std::string, int, std::less<>> frames;
    std::optional<BoxPrompt> box;
    std::string note;
};

struct ScreenSize {
    int columns = 80;
    int rows = 24;
    bool operator==(const ScreenSize&) const = default;
};

// One row of the screen: printable text at most the usable width, and whether it stands out.
struct ScreenLine {
    std::string text;
    bool bold = false;
    bool operator==(const ScreenLine&) const = default;
};

// The rows of the screen, top down, at most size.rows of them, each at most size.columns - 1
// columns wide (the last column stays empty, so a full row never wraps or scrolls). On a short
// screen the blank separators go first; an open box then keeps the bottom rows.
std::vector<ScreenLine> LayOutScreen(const ScreenState& state, ScreenSize size);

// A progress bar `width` columns wide between brackets, filled by `percent` (taken as 0 to 100).
std::string ProgressBar(int percent, int width);

}  // namespace ui::console
