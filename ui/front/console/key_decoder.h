// Keys from the bytes a terminal sends.
#pragma once

#include <string>
#include <string_view>

namespace ui::console {

// Splits terminal input into single-byte keys. Escape sequences (arrows, function keys, Alt with
// a key) are dropped whole, also when a read ends inside one, so an arrow's final letter is never
// taken for a key; so are the bytes of non-ASCII characters. Not thread-safe: one reader.
class KeyDecoder {
public:
    // The keys among `bytes`, in order.
    std::string Feed(std::string_view bytes);
    // Whether the input ended on a lone ESC, which is the Esc key unless more follows at once.
    bool AwaitingEscape() const { return state_ == State::Escape; }
    // Nothing followed the ESC: it was the Esc key, which does nothing.
    void EscapeTimedOut() { state_ = State::Text; }

private:
    enum class State { Text, Escape, ControlSequence, SingleShift };
    State state_ = State::Text;
};

}  // namespace ui::console
