// The --revision option of publish and promote.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The revision `text` gives: a whole number from 1 to INT_MAX (the updater's revision file holds
// an int), digits only; nullopt otherwise.
std::optional<std::uint32_t> ParseRevisionOption(std::string_view text);
