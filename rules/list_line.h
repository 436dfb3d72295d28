// One line of a revision list, as the updater reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/patch_volume.h"

namespace update {

// A list comes from the server, so what it may make the updater hold is bounded: one range line
// names at most kMaxVolumesPerLine volumes, and a list at most kMaxVolumesPerList entries in all
// (two revisions of the largest a line may name; a real revision has a few dozen volumes).
inline constexpr std::size_t kMaxVolumesPerLine = 10000;
inline constexpr std::size_t kMaxVolumesPerList = 2 * kMaxVolumesPerLine;

// Parses one line for the installed revision `localRevision`: true when the line is accepted
// (appending zero or more entries), false when it is malformed, which includes a line that would
// take `list` past kMaxVolumesPerList entries. A rejected line appends nothing.
bool ParseListLine(std::uint32_t localRevision, const std::string& line, PatchVolumeList& list);

}  // namespace update
