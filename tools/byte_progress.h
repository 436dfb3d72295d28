// The callback through which long publisher work reports the bytes it has just processed.
#pragma once

#include <cstdint>
#include <functional>

using ByteProgress = std::function<void(std::uint64_t bytes)>;
