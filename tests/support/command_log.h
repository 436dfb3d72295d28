// A stand-in for the dialog's window that notes the skin commands a front-end posts to it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_target.h"

namespace testing_support {

// Takes every MsgSkinCommand posted to it as "command", or "command|argument" when it has one,
// and the end of input as "<end>". Thread-safe.
class CommandLog : public platform::MessageTarget {
public:
    void Post(platform::QueuedMessage message) override;
    // Waits up to five seconds until `count` entries are there; the entries then.
    std::vector<std::string> Wait(std::size_t count);
    // Waits up to five seconds until the end of input was posted; the entries then.
    std::vector<std::string> UntilEnd();

private:
    std::vector<std::string> WaitFor(const std::function<bool()>& done);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

}  // namespace testing_support
