// A message target for tests: records every posted window message in order.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_target.h"

namespace testing_support {

using PostedMessage = platform::QueuedMessage;

// Records every posted message with the values it carried.
class RecordingWindow : public platform::MessageTarget {
public:
    void Post(platform::QueuedMessage message) override;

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
