// The updater's own path rules, applied to a path before it is published.
#include "tools/updater_paths.h"

#include "archive/zip_entry.h"
#include "archive/zip_names.h"
#include "platform/codepage.h"
#include "platform/collation.h"
#include "rules/archive_folder.h"

namespace {

constexpr const char* kStagingMarks[] = {".source", ".backup", ".arrange", ".copying"};

}  // namespace

std::string UpdaterPathProblem(const std::string& relative, bool directory, std::uint32_t revision) {
    if (!platform::IsValidUtf8(relative)) return "its name is not UTF-8";
    if (relative.find('\\') != std::string::npos) return "its name holds a backslash, which the updater reads as a folder separator";
    const std::string folder = std::to_string(revision) + "/";
    std::string installed = folder + relative + (directory ? "/" : "");
    // The entry as the updater reads it back (bit 11 for non-ASCII names), then placed by it.
    installed = zip_names::StoredToNative(installed, CZipEntry::kFlagUtf8, 0, {});
    update::StripArchiveFolder(true, installed, folder);
    if (!directory) {
        while (!installed.empty() && installed.back() == '/') installed.pop_back();
    }
    std::string safe;
    if (!zip_names::SafeRelativePath(installed, true, directory, safe) || safe != relative) {
        return installed == relative + (directory ? "/" : "")
                   ? std::string("the updater refuses to install this path")
                   : "a folder named " + std::to_string(revision) +
                         " in its path is taken for the revision's archive folder and dropped";
    }
    const auto slash = relative.find_last_of('/');
    const std::string name = platform::LowerAscii(relative.substr(slash == std::string::npos ? 0 : slash + 1));
    for (const char* mark : kStagingMarks) {
        if (!directory && name.find(mark) != std::string::npos) {
            return std::string("its name holds \"") + mark + "\", which marks the updater's own staging files";
        }
    }
    return "";
}

bool MergedAsPack(const std::string& relative) {
    return platform::LowerAscii(relative).find(".pkq") != std::string::npos;
}
