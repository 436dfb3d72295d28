// One line of a revision list, as the updater reads it: the patch files it names.
#include "rules/list_line.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "rules/revision_number.h"

namespace update {
namespace {

int AtoiOf(std::string_view text) { return RevisionFromLine(std::string(text).c_str()); }

// Whether `count` more entries keep the list within its bound; checked before any is appended.
bool RoomFor(const PatchVolumeList& list, std::int64_t count) {
    return count <= static_cast<std::int64_t>(kMaxVolumesPerList - std::min(list.size(), kMaxVolumesPerList));
}

// The two volume numbers of "zA_B" (after the revision text), or nullopt unless the text splits
// into exactly two tokens at runs of 'z', '_' and '.'.
std::optional<std::pair<std::string_view, std::string_view>> RangeTokens(std::string_view rest) {
    constexpr std::string_view kSeparators = "z_.";
    std::string_view tokens[2];
    int count = 0;
    for (;;) {
        const auto start = rest.find_first_not_of(kSeparators);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = std::min(rest.find_first_of(kSeparators), rest.size());
        if (count == 2) return std::nullopt;
        tokens[count++] = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    if (count != 2) return std::nullopt;
    return std::make_pair(tokens[0], tokens[1]);
}

}  // namespace

bool ParseListLine(std::uint32_t localRevision, const std::string& line, PatchVolumeList& list) {
    if (line.empty()) return true;
    if (line.find(".z") == std::string::npos) return false;

    const auto dot = line.find('.');
    const int revisionValue = AtoiOf(std::string_view(line).substr(0, dot));
    // A negative revision would pass for a huge one and, once installed, would hold back every
    // later update.
    if (revisionValue < 0) return false;
    const auto revision = static_cast<std::uint32_t>(revisionValue);
    if (localRevision >= revision) return true;

    if (line.find(".zip") != std::string::npos) {
        if (!RoomFor(list, 1)) return false;
        list.push_back(PatchVolume{true, revision, 0});
        return true;
    }

    const auto tokens = RangeTokens(std::string_view(line).substr(dot));
    if (!tokens) return false;
    const int first = AtoiOf(tokens->first);
    const int last = AtoiOf(tokens->second);
    if (first >= last) return false;
    // A negative volume would wrap to a huge unsigned number, and an absurd count would exhaust
    // memory; neither is a list a server means to publish.
    const std::int64_t count = std::int64_t{last} - first + 1;
    if (first < 0 || count > static_cast<std::int64_t>(kMaxVolumesPerLine) || !RoomFor(list, count)) return false;
    for (std::int64_t volume = first; volume <= last; ++volume) {
        list.push_back(PatchVolume{false, revision, static_cast<std::uint32_t>(volume)});
    }
    return true;
}

}  // namespace update
