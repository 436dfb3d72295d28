// A scoped temporary directory for tests, removed with everything in it when the object dies.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Path of a name inside the directory.
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Writes bytes to a file inside the directory (creating parent directories).
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// Whole content of a file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Runs a shell command and returns its exit status (-1 when it could not run).
int RunShell(const std::string& command);

}  // namespace testing_support
