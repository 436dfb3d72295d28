// Waiting for a file that another process writes (renamed into place whole).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace testing_support {

// The file's content once it exists, or nullopt when it has not appeared within `timeout`.
inline std::optional<std::string> AwaitFile(const std::filesystem::path& path,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(path)) return ReadFileBytes(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

}  // namespace testing_support
