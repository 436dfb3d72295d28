// Launch events.
#include "ui/front/headless/launch_events.h"

#include "ui/front/json_text.h"

namespace ui::headless {

void LaunchEvents::Launched(const std::string& target, const std::string& parameters,
                            const std::string& directory, int result) {
    events_.WriteLine("{\"ev\":\"launch\",\"file\":" + JsonQuoted(target) + ",\"params\":" +
                      JsonQuoted(parameters) + ",\"dir\":" + JsonQuoted(directory) +
                      ",\"result\":" + std::to_string(result) + "}");
}

}  // namespace ui::headless
