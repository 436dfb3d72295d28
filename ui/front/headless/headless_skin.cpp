// Headless skin.
#include "ui/front/headless/headless_skin.h"

#include "ui/front/json_text.h"
#include "ui/front/skin_layout.h"

namespace ui::headless {
namespace {

// A progress event of `name` as one of the family "kind name"; any other event at once.
void WriteEvent(EventWriter& events, const std::string& kind, const std::string& name, const std::string& event) {
    if (ShowsProgress(name)) {
        events.WriteProgress(kind + " " + name, event);
    } else {
        events.WriteLine(event);
    }
}

}  // namespace

void HeadlessSkin::TGotoFrame(const std::string& target, int frame) {
    const std::string event =
        "{\"ev\":\"frame\",\"clip\":" + JsonQuoted(target) + ",\"frame\":" + std::to_string(frame) + "}";
    WriteEvent(events_, "frame", target, event);
}

void HeadlessSkin::SetVariable(const std::string& name, const std::string& value) {
    {
        std::lock_guard lock(mutex_);
        variables_[name] = value;
    }
    const std::string event = "{\"ev\":\"var\",\"name\":" + JsonQuoted(name) + ",\"value\":" + JsonQuoted(value) + "}";
    WriteEvent(events_, "var", name, event);
}

std::string HeadlessSkin::GetVariable(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto found = variables_.find(name);
    return found == variables_.end() ? std::string() : found->second;
}

std::string HeadlessSkin::TGetProperty(const std::string& target, int property) {
    return ShippedSkinProperty(target, property);
}

}  // namespace ui::headless
