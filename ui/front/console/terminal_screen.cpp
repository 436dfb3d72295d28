// The terminal screen's state and its draws.
#include "ui/front/console/terminal_screen.h"

#include <utility>

#include "platform/fd_io.h"

namespace ui::console {
namespace {

// About 30 frames a second: smooth to the eye, a few hundred bytes a frame even over ssh.
constexpr std::chrono::milliseconds kRedrawInterval(30);

}  // namespace

TerminalScreen::TerminalScreen(int outFd, TerminalSession& session)
    : outFd_(outFd), session_(session), redraw_(kRedrawInterval, [this] { Draw(); }) {
    // Hands the redraw to the session, so a resize or a continue after a stop requests a draw.
    session_.WakeOnResize(&redraw_);
    // Asks for a first draw before any setter has run.
    redraw_.Request();
}

TerminalScreen::~TerminalScreen() {
    // Close comes first, so the last draw and the leave happen while the redraw is still handed to
    // the session. The pointer is cleared before `redraw_` is destroyed, so no signal handler can
    // reach it afterwards.
    Close();
    session_.WakeOnResize(nullptr);
}

// Applies `change` under the lock and requests a draw only when it reports a change. The request
// comes after the lock is released, so a setter never waits on the draw, which takes the same
// lock.
template <class Change>
void TerminalScreen::Update(Change change) {
    {
        std::lock_guard lock(stateMutex_);
        if (!change(state_)) return;
    }
    redraw_.Request();
}

void TerminalScreen::SetTitle(const std::string& title) {
    // std::exchange returns the old title, so setting the same title again costs no redraw.
    Update([&](ScreenState& state) { return std::exchange(state.title, title) != title; });
}

void TerminalScreen::SetVariable(const std::string& name, const std::string& value) {
    // operator[] inserts "" for a new name, so setting a new name to "" counts as no change.
    Update([&](ScreenState& state) { return std::exchange(state.variables[name], value) != value; });
}

std::string TerminalScreen::Variable(std::string_view name) {
    std::lock_guard lock(stateMutex_);
    const auto found = state_.variables.find(name);
    return found == state_.variables.end() ? std::string() : found->second;
}

void TerminalScreen::SetFrame(const std::string& clip, int frame) {
    // A new clip starts at 0, so setting it to 0 first requests no draw.
    Update([&](ScreenState& state) { return std::exchange(state.frames[clip], frame) != frame; });
}

int TerminalScreen::Frame(std::string_view clip) {
    std::lock_guard lock(stateMutex_);
    const auto found = state_.frames.find(clip);
    return found == state_.frames.end() ? 0 : found->second;
}

void TerminalScreen::ShowBox(BoxPrompt box) {
    Update([&](ScreenState& state) {
        // Always reports a change, so every ShowBox requests a draw.
        state.box = std::move(box);
        return true;
    });
}

void TerminalScreen::CloseBox() {
    // Only a box that was open counts as a change; closing when none is open draws nothing.
    Update([](ScreenState& state) { return std::exchange(state.box, std::nullopt).has_value(); });
}

void TerminalScreen::SetNote(const std::string& note) {
    Update([&](ScreenState& state) { return std::exchange(state.note, note) != note; });
}

void TerminalScreen::Close() {
    redraw_.Finish();
    session_.Leave();
}

void TerminalScreen::Draw() {
    ScreenState state;
    {
        std::lock_guard lock(stateMutex_);
        // Works on a copy, so painting and writing run without holding the lock.
        state = state_;
    }
    const ScreenSize size = TerminalSize(outFd_);
    // The whole screen is repainted when the session asks for it or the size differs from the last
    // painted one; otherwise the painter is asked for the changes only.
    const bool whole = session_.TakeWholeRepaint() || size != paintedSize_;
    paintedSize_ = size;
    const std::string bytes = painter_.Paint(LayOutScreen(state, size), whole);
    // A terminal that went away (a closed ssh session) loses the picture, nothing else.
    platform::WriteAll(outFd_, bytes.data(), bytes.size());
    // Gives the session the painter's exit position, so leaving puts the cursor where the painter
    // says.
    session_.SetExitCursor(painter_.Exit(size.rows));
}

}  // namespace ui::console
