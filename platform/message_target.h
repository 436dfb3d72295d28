// Where worker code posts window messages (the dialog's window stands behind it).
#pragma once

#include <cstdint>

namespace platform {

// Receives posted messages. Posting is thread-safe and never blocks; the messages are handled
// later on the UI thread, possibly after the poster has finished.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void PostMessage(unsigned message, std::uint64_t wParam, std::int64_t lParam) = 0;
};

}  // namespace platform
