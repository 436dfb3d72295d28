// Headless skin.
#include "ui/front/headless/headless_skin.h"

#include "ui/front/json_text.h"
#include "ui/front/skin_layout.h"

namespace ui::headless {

void HeadlessSkin::TGotoFrame(const std::string& target, int frame) {
    events_.WriteLine("{\"ev\":\"frame\",\"clip\":" + JsonQuoted(target) +
                      ",\"frame\":" + std::to_string(frame) + "}");
}

void HeadlessSkin::SetVariable(const std::string& name, const std::string& value) {
    {
        std::lock_guard lock(mutex_);
        variables_[name] = value;
    }
    events_.WriteLine("{\"ev\":\"var\",\"name\":" + JsonQuoted(name) + ",\"value\":" +
                      JsonQuoted(value) + "}");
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
