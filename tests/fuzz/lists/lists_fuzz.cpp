// Fuzz target of the revision list parser: arbitrary bytes as lines for several installed
// revisions, and as a list file parsed whole, checked against the lines parsed one by one.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "settings/app_globals.h"
#include "update/revision_list.h"

namespace {

constexpr std::uint32_t kListLocalRevision = 1200;
constexpr const char* kListName = "revisions_v2.txt";

void RemoveInstallation() {
    std::error_code ignored;
    std::filesystem::remove_all(ModuleDir, ignored);
}

// A memory-backed installation directory holding the revision file, made once per process.
void SetUpInstallation() {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "lists_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ModuleDir = pattern + "/";
    std::atexit(RemoveInstallation);
    std::ofstream(ModuleDir + "updater.revision.txt", std::ios::binary)
        << std::to_string(kListLocalRevision);
}

void WriteList(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(ModuleDir + kListName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

// Text-mode lines, split independently of the parser: LF ends a line, one CR before it goes.
std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    }
    return lines;
}

bool Same(const update::PatchVolume& a, const update::PatchVolume& b) {
    return a.isZip == b.isZip && a.revision == b.revision && a.volume == b.volume;
}

void CheckEntry(std::uint32_t localRevision, const update::PatchVolume& entry) {
    if (entry.revision <= localRevision) std::abort();
    if (entry.revision > 0x7FFFFFFFu) std::abort();  // negative revision texts are refused
    if (entry.isZip && entry.volume != 0) std::abort();
    if (!entry.isZip && entry.volume > 0x7FFFFFFFu) std::abort();
    const std::string name = update::VolumeFileName(entry);
    const std::string prefix = std::to_string(static_cast<std::int32_t>(entry.revision)) + ".z";
    if (name.size() > 24 || name.compare(0, prefix.size(), prefix) != 0) std::abort();
}

// Parses every line for `localRevision`, checking each line's entries; stops at the first
// rejected line as the whole-file parse does. True when every line was accepted.
bool ParseLines(std::uint32_t localRevision, const std::vector<std::string>& lines,
                update::PatchVolumeList& list) {
    for (const std::string& line : lines) {
        const std::size_t before = list.size();
        const bool accepted = update::ParseListLine(localRevision, line, list);
        const std::size_t added = list.size() - before;
        if (!accepted && added != 0) std::abort();
        if (added > update::kMaxVolumesPerLine || list.size() > update::kMaxVolumesPerList) std::abort();
        for (std::size_t i = before; i < list.size(); ++i) CheckEntry(localRevision, list[i]);
        if (!accepted) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (SetUpInstallation(), true);
    (void)ready;

    const std::vector<std::string> lines =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::uint32_t local : {0u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        update::PatchVolumeList list;
        ParseLines(local, lines, list);
    }

    update::PatchVolumeList expected;
    const bool expectedAccepted = ParseLines(kListLocalRevision, lines, expected);
    if (expectedAccepted) std::stable_sort(expected.begin(), expected.end(), update::PatchVolumeBefore);

    WriteList(data, size);
    update::PatchVolumeList list;
    const update::StopFlag stop;
    const bool accepted = update::ParseList(kListName, list, stop);
    if (accepted != expectedAccepted || list.size() != expected.size()) std::abort();
    if (!std::equal(list.begin(), list.end(), expected.begin(), Same)) std::abort();
    if (accepted && !std::is_sorted(list.begin(), list.end(), update::PatchVolumeBefore)) std::abort();
    return 0;
}
