// Making a file-system permission really fail in tests that run as root.
#pragma once

#include <filesystem>

namespace testing_support {

// The user id tests drop to when they run as root (nobody).
inline constexpr unsigned kUnprivilegedUid = 65534;

// When running as root, gives `path` to the unprivileged user so that user can work in it.
void GiveToUnprivilegedUser(const std::filesystem::path& path);

// When running as root, becomes the unprivileged user for good (call it in a forked child, e.g.
// inside EXPECT_EXIT). Aborts when the switch fails, so a test never passes as root by mistake.
void DropPrivileges();

}  // namespace testing_support
