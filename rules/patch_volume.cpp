// Patch file names and their download order.
#include "rules/patch_volume.h"

#include <cstdio>

namespace update {

std::string VolumeFileName(const PatchVolume& volume) {
    // Both numbers print as signed, so a revision past INT_MAX keeps the name the server uses.
    char name[32];
    if (volume.isZip) {
        std::snprintf(name, sizeof name, "%d.zip", static_cast<int>(volume.revision));
    } else {
        std::snprintf(name, sizeof name, "%d.z%02d", static_cast<int>(volume.revision),
                      static_cast<int>(volume.volume));
    }
    return name;
}

bool PatchVolumeBefore(const PatchVolume& a, const PatchVolume& b) {
    if (a.revision != b.revision) return a.revision < b.revision;
    if (a.isZip) return false;
    if (b.isZip) return true;
    return a.volume < b.volume;
}

}  // namespace update
