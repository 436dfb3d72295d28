// Where code on any thread posts messages for a window (the dialog's window stands behind it).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace platform {

// One posted message: its number and the values it carries. Everything travels by value, so the
// poster may change or free its own data the moment the post returns.
struct QueuedMessage {
    unsigned message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::string text;
    std::string argument;  // a second text, where the message has one
};

// Receives posted messages. Posting is thread-safe and never blocks; the messages are handled
// later on the UI thread, possibly after the poster has finished.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void Post(QueuedMessage message) = 0;

    void PostMessage(unsigned message, std::uint64_t wParam, std::int64_t lParam) {
        Post({message, wParam, lParam, {}, {}});
    }
    void PostText(unsigned message, std::string text, std::string argument = {}) {
        Post({message, 0, 0, std::move(text), std::move(argument)});
    }
};

}  // namespace platform
