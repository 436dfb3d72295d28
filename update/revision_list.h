// The revision list files (revisions_v2.txt, prepare_revision_v2.txt) and their parser.
#pragma once

#include <cstdint>
#include <string>

#include "rules/list_line.h"
#include "rules/patch_volume.h"
#include "update/stop_flag.h"

namespace update {

// Parses the list file ModuleDir + `name` into `list`, keeping the patch files of revisions newer
// than the installed one, and sorts it. False when the file cannot be read, a line is malformed
// or `stopRequested` is set; `list` may then hold the entries of the lines before the failure.
bool ParseList(const std::string& name, PatchVolumeList& list,
               const StopFlag& stopRequested);

}  // namespace update
