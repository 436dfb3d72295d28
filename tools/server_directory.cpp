// Recognising a patch server directory and the files the publisher writes there.
#include "tools/server_directory.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/patch_volume.h"
#include "signing/release_manifest.h"
#include "tools/published_trees.h"
#include "tools/revision_lists.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOthersNamed = 5;

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The files the tool writes whole into a server directory.
bool IsToolFile(std::string_view name) {
    for (const char* own : {kRevisionListName, kPrepareListName, kPublishedTreesName, signing::kReleaseManifestName,
                            signing::kReleaseSignatureName}) {
        if (name == own) return true;
    }
    return false;
}

// "R.index": the release index of revision R.
bool IsReleaseIndex(std::string_view name) {
    return name.ends_with(".index") && AllDigits(name.substr(0, name.size() - 6));
}

// "<own file>.<pid>.<n>.tmp": an atomic replacement killed before its rename.
bool IsToolTemporaryFile(std::string_view name) {
    if (!name.ends_with(".tmp")) return false;
    for (auto end = name.find('.'); end != std::string_view::npos; end = name.find('.', end + 1)) {
        if (IsToolFile(name.substr(0, end)) || IsReleaseIndex(name.substr(0, end))) return true;
    }
    return false;
}

// ".R.publishing": the work folder of a publish of revision R.
bool IsWorkFolder(std::string_view name) {
    return name.starts_with('.') && name.ends_with(".publishing") && AllDigits(name.substr(1, name.size() - 12));
}

bool WrittenByPublish(std::string_view name) {
    return IsToolFile(name) || IsToolTemporaryFile(name) || IsWorkFolder(name) || IsReleaseIndex(name) ||
           update::PatchVolumeNamed(name).has_value();
}

}  // namespace

bool IsNewPatchServer(const fs::path& server, bool allowOtherFiles) {
    if (!fs::exists(server)) return true;
    std::vector<std::string> others;
    bool listed = false;
    for (const auto& item : fs::directory_iterator(server)) {
        const std::string name = item.path().filename().string();
        if (name == kRevisionListName || name == kPrepareListName) listed = true;
        if (!WrittenByPublish(name)) others.push_back(name);
    }
    if (listed) return false;
    if (others.empty() || allowOtherFiles) return true;
    std::sort(others.begin(), others.end());
    std::string named;
    for (std::size_t i = 0; i < others.size() && i < kOthersNamed; ++i) named += (i == 0 ? "" : ", ") + others[i];
    if (others.size() > kOthersNamed) named += ", ...";
    throw std::runtime_error(server.string() + " holds no revision lists but holds other files (" + named +
                             "): it is not a patch server. Give the patch server directory, or an empty or new "
                             "one to start a patch server; --new-server starts one there all the same");
}
