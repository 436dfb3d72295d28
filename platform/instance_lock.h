// The single-instance lock that stands in for the updater's named mutex.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace platform {

// Holds the named lock of one running updater: an flock on a file named after the lock's name.
// Owned by the application object; used on the main thread. The kernel drops the lock when the
// process ends by any road, so a crashed updater never blocks the next start. The descriptor is
// close-on-exec, so programs started later (the game) never inherit it.
class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, CannotCreate };

    // $XDG_RUNTIME_DIR when set to an absolute path, else /tmp; ends with "/".
    static std::string DefaultDirectory();
    // File name for a lock name: every byte outside [A-Za-z0-9._-] written as %XX.
    static std::string FileNameFor(const std::string& name);

    // Takes the lock `name` in `directory` without waiting. On any result other than Acquired the
    // object holds nothing.
    Result Acquire(const std::string& directory, const std::string& name);
    bool Held() const { return fd_.Valid(); }
    void Release() { fd_.Reset(); }

private:
    UniqueFd fd_;
};

}  // namespace platform
