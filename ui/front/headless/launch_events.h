// Launches reported as JSON lines.
#pragma once

#include "platform/shell_execute.h"
#include "ui/front/headless/event_writer.h"

namespace ui::headless {

// Writes {"ev":"launch","file":...,"params":...,"dir":...,"result":N} for every launch, with
// "runner":... before the result when a runner started the file.
class LaunchEvents : public platform::LaunchListener {
public:
    explicit LaunchEvents(EventWriter& events) : events_(events) {}
    void Launched(const platform::LaunchReport& launch) override;

private:
    EventWriter& events_;
};

}  // namespace ui::headless
