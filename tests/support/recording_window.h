// A message target for tests: records every posted window message in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_target.h"

namespace testing_support {

struct PostedMessage {
    unsigned message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    // For ui::MsgStatusText: the very string object the message carried, taken over the way the
    // dialog's handler takes it (so nothing leaks); null for every other message.
    std::shared_ptr<const std::string> statusLine;
};

// Records (message, wParam, lParam). A status line is taken over at once but read only when a
// test asks, so a sender that handed over its own copy of the line (and changed it later) shows
// the changed text, or a use after free under AddressSanitizer.
class RecordingWindow : public platform::MessageTarget {
public:
    void PostMessage(unsigned message, std::uint64_t wParam, std::int64_t lParam) override;

    std::vector<PostedMessage> Messages() const;
    // The messages with this number, in order.
    std::vector<PostedMessage> Messages(unsigned message) const;
    // The text of every status line posted so far, in order.
    std::vector<std::string> StatusLines() const;
    void Clear();
    // Called with each message number after it is recorded, on the posting thread; lets a test
    // act at a point of the worker's progress (e.g. request a stop after the first buffer).
    void OnPost(std::function<void(unsigned message)> hook);

private:
    mutable std::mutex mutex_;
    std::function<void(unsigned)> hook_;
    std::vector<PostedMessage> messages_;
};

}  // namespace testing_support
