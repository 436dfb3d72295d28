// Applying downloaded patch files to the installation.
#pragma once

#include <string>

#include "update/patch_volume.h"
#include "update/run_state.h"

namespace update {

// The failure site of an application that could not be completed.
inline constexpr int kSiteApplication = 900;

// Applies run.revisionVolumes[index]: extracts (and merges) a revision's zip, settles the staging
// files, advances the local revision for a zip, counts a step. Ends the process when the
// application fails. Does nothing when a stop was requested.
void ApplyVolume(RunState& run, int index);

// True for a split volume (nothing to do) or when every entry of the revision's archive has been
// extracted and every installed pack it brings has been merged; false on a stop request or a
// failure, after its own error box where one applies.
bool ApplyArchive(RunState& run, const PatchVolume& volume);

// Drops from path (separators "/") its last component equal to archiveFolder's bare name (letter
// case ignored), so entries stored under a top folder named like the archive install without it.
// A path with a file extension loses its trailing separators; one without keeps a trailing "/".
void StripArchiveFolder(bool enabled, std::string& path, const std::string& archiveFolder);

// Merges packPath + ".source" into the installed pack at packPath, with the run's status lines,
// progress, stop polls and merge flag; false on a stop or a failure (after the failure box).
bool MergeInstalledPack(RunState& run, const std::string& packPath, const std::string& label);

}  // namespace update
