// Path resolution that ignores letter case, as the Windows file systems the game came from do.
#include "platform/path_case.h"

#include <vector>

#include "platform/collation.h"
#include "platform/directory_listing.h"
#include "platform/file_status.h"

namespace platform {
namespace {

// The spelling of component in directory, or false when nothing matches.
bool FindSpelling(const std::string& directory, std::string_view component, std::string& spelling) {
    const std::string exact = directory + "/" + std::string(component);
    if (GetLinkStatus(exact)) {
        spelling.assign(component);
        return true;
    }
    std::vector<DirectoryEntry> entries;
    // What could be read of an unreadable directory still counts.
    ListDirectory(directory, entries);
    const std::string wanted = LowerAscii(component);
    bool found = false;
    for (const DirectoryEntry& entry : entries) {
        const std::string_view name = entry.name;
        if (name == "." || name == "..") continue;
        if (LowerAscii(name) != wanted) continue;
        if (!found || name < std::string_view(spelling)) spelling.assign(name);
        found = true;
    }
    return found;
}

}  // namespace

std::string ResolvePathCase(std::string_view directory, std::string_view relative) {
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

}  // namespace platform
