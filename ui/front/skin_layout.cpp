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
    {"bgtop", 8, "291"}, {"/", 9, "308"},       {"notice", 0, "16"},
    {"notice", 1, "150"}, {"notice", 8, "259"}, {"notice", 9, "96"},
};

}  // namespace

std::string ShippedSkinProperty(const std::string& target, int property) {
    for (const Property& p : kLayout) {
        if (target == p.target && property == p.number) return p.value;
    }
    return "0";
}

}  // namespace ui
