// ECMA-48 escape sequences as terminals send them for special keys: ESC [ parameters final-byte
// (CSI), ESC O letter (SS3), ESC with any other byte (Alt).
#include "ui/front/console/key_decoder.h"

namespace ui::console {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;

}  // namespace

std::string KeyDecoder::Feed(std::string_view bytes) {
    std::string keys;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
            case State::Text:
                if (byte == kEscape) {
                    state_ = State::Escape;
                } else if (byte < 0x80) {
                    keys.push_back(c);
                }
                break;
            case State::Escape:
                if (byte == '[') {
                    state_ = State::ControlSequence;
                } else if (byte == 'O') {
                    state_ = State::SingleShift;
                } else if (byte != kEscape) {
                    state_ = State::Text;
                }
                break;
            case State::ControlSequence:
                if (byte == kEscape) {
                    state_ = State::Escape;
                } else if ((byte >= 0x40 && byte <= 0x7E) || byte == kCancel || byte == kSubstitute) {
                    state_ = State::Text;
                }
                break;
            case State::SingleShift:
                state_ = State::Text;
                break;
        }
    }
    return keys;
}

}  // namespace ui::console
