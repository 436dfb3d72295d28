// The revision list files (revisions_v2.txt, prepare_revision_v2.txt) and their parser.
#pragma once

#include <cstdint>
#include <string>

#include "update/patch_volume.h"
#include "update/stop_flag.h"

namespace update {

// Parses the list file ModuleDir + `name` into `list`, keeping the patch files of revisions newer
// than the installed one, and sorts it. False when the file cannot be read, a line is malformed
// or `stopRequested` is set; `list` may then hold the entries of the lines before the failure.
bool ParseList(const std::string& name, PatchVolumeList& list,
               const StopFlag& stopRequested);

// Parses one line for the installed revision `localRevision`: true when the line is accepted
// (appending zero or more entries), false when it is malformed.
bool ParseListLine(std::uint32_t localRevision, const std::string& line, PatchVolumeList& list);

}  // namespace update
