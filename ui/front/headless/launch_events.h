// Launches reported as JSON lines.
#pragma once

#include "platform/shell_execute.h"
#include "ui/front/headless/event_writer.h"

namespace ui::headless {

// Writes {"ev":"launch","file":...,"params":...,"dir":...,"result":N} for every launch.
class LaunchEvents : public platform::LaunchListener {
public:
    explicit LaunchEvents(EventWriter& events) : events_(events) {}
    void Launched(const std::string& target, const std::string& parameters,
                  const std::string& directory, int result) override;

private:
    EventWriter& events_;
};

}  // namespace ui::headless
