// Process names from /proc.
#include "platform/process_list.h"

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsProcessId(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<std::string> ExecutableBaseName(const std::string& processDir) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(processDir + "/exe", error).string();
    if (error || target.empty()) return std::nullopt;
    // The kernel marks a replaced or removed executable this way; the name is still the program's.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
    return std::filesystem::path(target).filename().string();
}

std::optional<std::string> CommandName(const std::string& processDir) {
    std::ifstream comm(processDir + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name.empty()) return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::vector<std::string>> ProcProcessLister::ExecutableNames() const {
    std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!IsProcessId(entry->d_name)) continue;
        const std::string processDir = std::string("/proc/") + entry->d_name;
        auto name = ExecutableBaseName(processDir);
        if (!name) name = CommandName(processDir);
        // A process that ended between readdir and the reads is simply not listed.
        if (name) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace platform
