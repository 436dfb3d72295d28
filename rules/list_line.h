// One line of a revision list, as the updater reads it.
#pragma once

#include <cstdint>
#include <string>

#include "rules/patch_volume.h"

namespace update {

// Parses one line for the installed revision `localRevision`: true when the line is accepted
// (appending zero or more entries), false when it is malformed.
bool ParseListLine(std::uint32_t localRevision, const std::string& line, PatchVolumeList& list);

}  // namespace update
