// Launch events.
#include "ui/front/headless/launch_events.h"

#include "ui/front/json_text.h"

namespace ui::headless {

void LaunchEvents::Launched(const platform::LaunchReport& launch) {
    const std::string runner = launch.runner.empty() ? "" : ",\"runner\":" + JsonQuoted(launch.runner);
    events_.WriteLine("{\"ev\":\"launch\",\"file\":" + JsonQuoted(launch.target) + ",\"params\":" +
                      JsonQuoted(launch.parameters) + ",\"dir\":" + JsonQuoted(launch.directory) + runner +
                      ",\"result\":" + std::to_string(launch.result) + "}");
}

}  // namespace ui::headless
