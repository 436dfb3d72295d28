// Headless skin.
#include "ui/front/headless/headless_skin.h"

#include "ui/front/json_text.h"

namespace ui::headless {
namespace {

struct Property {
    const char* target;
    int number;
    const char* value;
};

// The layout of the shipped skin: the window, and the notice area inside it.
constexpr Property kLayout[] = {
    {"bgtop", 8, "291"}, {"/", 9, "308"},       {"notice", 0, "16"},
    {"notice", 1, "150"}, {"notice", 8, "259"}, {"notice", 9, "96"},
};

}  // namespace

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
    for (const Property& p : kLayout) {
        if (target == p.target && property == p.number) return p.value;
    }
    return "0";
}

}  // namespace ui::headless
