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
    Listing listing;
    // What could be read of an unreadable directory still counts.
    listing.complete = ListDirectory(directory, entries) == ListingResult::Listed;
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        listing.byLowered[LowerAscii(entry.name)].push_back(entry.name);
    }
    return listings_.emplace(directory, std::move(listing)).first->second;
}

bool PathCaseResolver::Present(const std::string& path) {
    if (present_.contains(path)) return true;
    if (!GetLinkStatus(path)) return false;
    present_.insert(path);
    return true;
}

// The spelling of component in directory, or false when nothing matches. An exact name wins; a
// complete kept listing tells it without asking the file system, otherwise the name is looked
// for as given before the directory is read.
bool PathCaseResolver::FindSpelling(const std::string& directory, std::string_view component, std::string& spelling,
                                    bool& complete) {
    const std::string lowered = LowerAscii(component);
    const auto kept = listings_.find(directory);
    if ((kept == listings_.end() || !kept->second.complete) && Present(directory + "/" + std::string(component))) {
        spelling.assign(component);
        return true;
    }
    const Listing& listing = kept != listings_.end() ? kept->second : ListingOf(directory);
    complete = listing.complete;
    const auto names = listing.byLowered.find(lowered);
    if (names == listing.byLowered.end() || names->second.empty()) return false;
    if (std::find(names->second.begin(), names->second.end(), component) != names->second.end()) {
        spelling.assign(component);
    } else {
        spelling = *std::min_element(names->second.begin(), names->second.end());
    }
    return true;
}

std::string PathCaseResolver::Resolve(std::string_view directory, std::string_view relative, Presence* presence) {
    Presence found = Presence::Found;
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
        bool complete = true;
        if (resolving && FindSpelling(path, component, spelling, complete)) {
            path += "/" + spelling;
        } else {
            if (resolving) found = complete ? Presence::Missing : Presence::Unknown;
            resolving = false;
            path += "/" + std::string(component);
        }
    }
    if (presence != nullptr) *presence = found;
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
    std::vector<std::string>& names = listing->byLowered[LowerAscii(name)];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

void PathCaseResolver::NoteRemoved(std::string_view path) {
    present_.erase(std::string(path));
    std::string_view name;
    Listing* listing = KeptParent(path, name);
    if (listing == nullptr) return;
    const auto names = listing->byLowered.find(LowerAscii(name));
    if (names == listing->byLowered.end()) return;
    std::erase(names->second, name);
}

std::string ResolvePathCase(std::string_view directory, std::string_view relative) {
    return PathCaseResolver().Resolve(directory, relative);
}

}  // namespace platform
