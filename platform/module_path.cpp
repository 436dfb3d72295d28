// The executable's directory and name from /proc/self/exe.
#include "platform/module_path.h"

#include <filesystem>
#include <system_error>

namespace platform {
namespace {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace

std::string ExecutableDirectory() {
    const auto path = ExecutablePath();
    if (path.empty()) return {};
    return AsDirectoryPath(path.parent_path().string());
}

const std::string& ApplicationName() {
    static const std::string name = ExecutablePath().stem().string();
    return name;
}

std::string AsDirectoryPath(const std::string& dir) {
    std::error_code error;
    std::string absolute = std::filesystem::absolute(dir, error).string();
    if (error) absolute = dir;
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    if (absolute != "/") absolute.push_back('/');
    return absolute;
}

}  // namespace platform
