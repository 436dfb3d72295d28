// Path resolution that ignores letter case, as the Windows file systems the game came from do.
#include "platform/path_case.h"

#include <algorithm>

#include "platform/collation.h"
#include "platform/directory_listing.h"
#include "platform/file_status.h"

namespace platform {

const PathCaseResolver::Listing& PathCaseResolver::ListingOf(const std::string& directory) {
    const auto kept = listings_.find(directory);
    if (kept != listings_.end()) return kept->second;
    std::vector<DirectoryEntry> entries;
    // What could be read of an unreadable directory still counts.
    ListDirectory(directory, entries);
    Listing listing;
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        listing[LowerAscii(entry.name)].push_back(entry.name);
    }
    return listings_.emplace(directory, std::move(listing)).first->second;
}

// The spelling of component in directory, or false when nothing matches.
bool PathCaseResolver::FindSpelling(const std::string& directory, std::string_view component, std::string& spelling) {
    const std::string exact = directory + "/" + std::string(component);
    if (GetLinkStatus(exact)) {
        spelling.assign(component);
        return true;
    }
    const Listing& listing = ListingOf(directory);
    const auto names = listing.find(LowerAscii(component));
    if (names == listing.end() || names->second.empty()) return false;
    spelling = *std::min_element(names->second.begin(), names->second.end());
    return true;
}

std::string PathCaseResolver::Resolve(std::string_view directory, std::string_view relative) {
    std::string path = directory.empty() ? std::string(".") : std::string(directory);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    bool resolving = true;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string spelling;
        if (resolving && FindSpelling(path, component, spelling)) {
            path += "/" + spelling;
        } else {
            resolving = false;
            path += "/" + std::string(component);
        }
    }
    return path;
}

PathCaseResolver::Listing* PathCaseResolver::KeptParent(std::string_view path, std::string_view& name) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return nullptr;
    name = path.substr(slash + 1);
    const auto kept = listings_.find(std::string(path.substr(0, slash)));
    return kept == listings_.end() ? nullptr : &kept->second;
}

void PathCaseResolver::NoteCreated(std::string_view path) {
    std::string_view name;
    Listing* listing = KeptParent(path, name);
    if (listing == nullptr || name.empty()) return;
    std::vector<std::string>& names = (*listing)[LowerAscii(name)];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

void PathCaseResolver::NoteRemoved(std::string_view path) {
    std::string_view name;
    Listing* listing = KeptParent(path, name);
    if (listing == nullptr) return;
    const auto names = listing->find(LowerAscii(name));
    if (names == listing->end()) return;
    std::erase(names->second, name);
}

std::string ResolvePathCase(std::string_view directory, std::string_view relative) {
    return PathCaseResolver().Resolve(directory, relative);
}

}  // namespace platform
