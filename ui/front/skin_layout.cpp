// The shipped skin's layout.
#include "ui/front/skin_layout.h"

namespace ui {
namespace {

struct Property {
    const char* target;
    int number;
    const char* value;
};

constexpr Property kLayout[] = {
    {"bgtop", 8, "640"}, {"/", 9, "400"},       {"notice", 0, "21"},
    {"notice", 1, "107"}, {"notice", 8, "400"}, {"notice", 9, "180"},
};

}  // namespace

std::string ShippedSkinProperty(const std::string& target, int property) {
    for (const Property& p : kLayout) {
        if (target == p.target && property == p.number) return p.value;
    }
    return "0";
}

}  // namespace ui
