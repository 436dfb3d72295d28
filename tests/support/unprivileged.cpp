// Dropping root for permission tests.
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

void GiveToUnprivilegedUser(const std::filesystem::path& path) {
    if (::geteuid() != 0) return;
    if (::chown(path.c_str(), kUnprivilegedUid, kUnprivilegedUid) != 0) std::abort();
}

void DropPrivileges() {
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedUid) != 0 ||
        ::setuid(kUnprivilegedUid) != 0 || ::geteuid() == 0) {
        std::abort();
    }
}

}  // namespace testing_support
