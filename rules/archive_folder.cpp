// The archive folder rule.
#include "rules/archive_folder.h"

#include <vector>

#include "platform/collation.h"

namespace update {

void StripArchiveFolder(bool enabled, std::string& path, const std::string& archiveFolder) {
    if (!enabled || archiveFolder.empty()) return;
    const auto lastSlash = path.find_last_of('/');
    const bool hasExtension =
        path.find('.', lastSlash == std::string::npos ? 0 : lastSlash + 1) != std::string::npos;
    std::string folder;
    for (const char c : archiveFolder) {
        if (c != '/') folder += c;
    }
    const std::string wanted = platform::LowerAscii(folder);
    std::vector<std::string> components;
    std::size_t skip = std::string::npos;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            components.push_back(path.substr(start, end - start));
            if (platform::LowerAscii(components.back()) == wanted) skip = components.size() - 1;
        }
        start = end + 1;
    }
    // An absolute path stays absolute.
    std::string rebuilt = !path.empty() && path.front() == '/' ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i != skip) rebuilt += components[i] + "/";
    }
    if (hasExtension) {
        while (!rebuilt.empty() && rebuilt.back() == '/') rebuilt.pop_back();
    }
    path = rebuilt;
}

}  // namespace update
