// Filling the placeholders of a configured text.
#include "settings/placeholder_text.h"

std::string FillPlaceholders(std::string_view text, std::initializer_list<Placeholder> placeholders) {
    std::string filled;
    filled.reserve(text.size());
    while (!text.empty()) {
        const Placeholder* found = nullptr;
        for (const Placeholder& placeholder : placeholders) {
            if (!placeholder.name.empty() && text.starts_with(placeholder.name)) {
                found = &placeholder;
                break;
            }
        }
        if (found != nullptr) {
            filled += found->value;
            text.remove_prefix(found->name.size());
        } else {
            filled += text.front();
            text.remove_prefix(1);
        }
    }
    return filled;
}
