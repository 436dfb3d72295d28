// The release index of a revision, fetched from the patch server, and the room a first
// installation needs by it.
#pragma once

#include <cstdint>
#include <optional>

#include "rules/patch_volume.h"
#include "rules/release_index.h"
#include "update/run_state.h"

namespace update {

// Fetches R.index of `revision` into ModuleDir, reads it and removes the file. Nothing when the
// server does not give it (a server published without indexes, or, with run.release, one whose
// manifest names none). Throws ReleaseRefused when, with run.release, its bytes are not the
// manifest's, and ReleaseIndexError when it does not read.
std::optional<ReleaseIndex> FetchReleaseIndex(RunState& run, std::uint32_t revision);

// What installing `volumes` from nothing takes on disk at its peak: the patch files (the index
// gives their sizes; they stay until the run ends), the tree they make (its files and packs, as
// the index of the newest revision has them), and the largest pack again (a merge writes a pack
// anew beside the old one). Files replaced by later revisions are written beside the old one
// and renamed over it one at a time, so they count once.
std::uint64_t RoomForFirstInstall(const ReleaseIndex& newest, const PatchVolumeList& volumes);

}  // namespace update
