// The headless front-end's skin: every variable and frame the dialog sets, as a JSON line.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "ui/front/headless/event_writer.h"
#include "ui/front/skin.h"

namespace ui::headless {

// Writes {"ev":"var",...} for every SetVariable and {"ev":"frame",...} for every TGotoFrame; those
// of progress (ShowsProgress) as progress events, thinned out by the writer.
// GetVariable answers what was set last; TGetProperty answers the size and places of the skin's
// layout (a 291 x 308 window with the notice area inside it).
class HeadlessSkin : public Skin {
public:
    explicit HeadlessSkin(EventWriter& events) : events_(events) {}
    void LoadMovie(int, const std::string&) override {}
    void TGotoFrame(const std::string& target, int frame) override;
    void SetVariable(const std::string& name, const std::string& value) override;
    std::string GetVariable(const std::string& name) override;
    std::string TGetProperty(const std::string& target, int property) override;

private:
    EventWriter& events_;
    std::mutex mutex_;
    std::map<std::string, std::string> variables_;
};

}  // namespace ui::headless
