// Applying downloaded patch files to the installation.
#pragma once

#include <functional>
#include <string>

#include "rules/patch_volume.h"
#include "update/run_state.h"

namespace update {

// The failure site of an application that could not be completed.
inline constexpr int kSiteApplication = 900;

// What became of an archive's application, or of a pack's merge.
enum class ApplyResult {
    Applied,
    Stopped,  // the player stopped the run; nothing reported
    Failed,   // after its own error boxes
    Damaged,  // failed on the archive's own bytes (malformed, CRC), after its error boxes
};

// Applies run.revisionVolumes[index]: extracts (and merges) a revision's zip, settles the staging
// files, advances the local revision for a zip, counts a step. Ends the process when the
// application fails. A stop requested before it ends the run at once (RunStopped), keeping the
// patch file; one requested while it applies ends the run once the entry under way is written,
// with the packs put back as the last recorded revision has them.
void ApplyVolume(RunState& run, int index);

// Applied for a split volume (nothing to do) or when every entry of the revision's archive has
// been extracted and every installed pack it brings has been merged. Failed after the boxes of
// its cause and the failure box.
ApplyResult ApplyArchive(RunState& run, const PatchVolume& volume);

// Merges packPath + ".source" into the installed pack at packPath, with the run's status lines,
// progress, stop polls and merge flag. A failure shows the boxes of its cause; the failure box
// is the caller's. wanted, when given, picks the source entries merged (MergePack).
ApplyResult MergeInstalledPack(RunState& run, const std::string& packPath, const std::string& label,
                               const std::function<bool(const std::string&)>& wanted = {});

}  // namespace update
