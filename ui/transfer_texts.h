// The readable texts of a transfer: amounts, speed and time left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

// A byte count in 1024-based units: "1023 B", "12 KB", "12.4 MB", "3.2 GB". Bytes and kilobytes
// are whole, megabytes and gigabytes carry one decimal; each is rounded to the nearest, and a
// count that would round to 1024 of a unit is shown in the next (gigabytes have no next).
std::string ByteSizeText(std::uint64_t bytes);

// "12.4 MB of 230.0 MB"; the done amount alone when the total is unknown (0); "" when both are 0.
std::string AmountText(std::uint64_t done, std::uint64_t total);

// "3.2 MB/s"; "" when the speed is not known (0).
std::string SpeedText(std::uint64_t bytesPerSecond);

// "45 s left", "1 min 20 s left", "2 h 5 min left", at most "99 h 59 min left" and beyond that
// "over 99 h left"; "" when nothing is known (no seconds).
std::string TimeLeftText(std::optional<std::uint64_t> seconds);

}  // namespace ui
