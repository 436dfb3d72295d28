// One patch file of a revision, as the revision lists name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct PatchVolume {
    bool isZip = false;          // the revision's .zip (whole archive or last part of a split one)
    std::uint32_t revision = 0;
    std::uint32_t volume = 0;    // split-volume number; 0 for the zip
};

using PatchVolumeList = std::vector<PatchVolume>;

// "R.zip", or "R.zNN" with at least two digits of volume number (1202.z03, 1202.z100).
std::string VolumeFileName(const PatchVolume& volume);

// The patch file `name` names, when it is exactly a name VolumeFileName gives to a revision and a
// volume number of at most INT_MAX ("1202.zip", "1202.z03"); nullopt for any other name
// ("01202.zip", "1202.z3", "1202.ZIP", "1202.zip.part").
std::optional<PatchVolume> PatchVolumeNamed(std::string_view name);

// Download and application order: by revision; within a revision the split volumes ascending,
// the zip last.
bool PatchVolumeBefore(const PatchVolume& a, const PatchVolume& b);

}  // namespace update
