// Patch file names and their download order.
#include "rules/patch_volume.h"

#include <climits>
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

namespace {

// The decimal number at the start of `text` (at most INT_MAX), and the rest after it.
std::optional<std::uint32_t> TakeNumber(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
        if (value > INT_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<PatchVolume> PatchVolumeNamed(std::string_view name) {
    std::string_view rest = name;
    const auto revision = TakeNumber(rest);
    if (!revision) return std::nullopt;
    PatchVolume volume{false, *revision, 0};
    if (rest == ".zip") {
        volume.isZip = true;
    } else {
        if (!rest.starts_with(".z")) return std::nullopt;
        rest.remove_prefix(2);
        const auto number = TakeNumber(rest);
        if (!number || !rest.empty()) return std::nullopt;
        volume.volume = *number;
    }
    // Leading zeros and one-digit volume numbers are other files' names.
    if (VolumeFileName(volume) != name) return std::nullopt;
    return volume;
}

bool PatchVolumeBefore(const PatchVolume& a, const PatchVolume& b) {
    if (a.revision != b.revision) return a.revision < b.revision;
    if (a.isZip) return false;
    if (b.isZip) return true;
    return a.volume < b.volume;
}

}  // namespace update
