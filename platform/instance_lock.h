// The single-instance lock that stands in for the updater's named mutex.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace platform {

// Holds the named lock of one running updater: an flock on a file named after the lock's name.
// Owned by the application object; used on the main thread. The kernel drops the lock when the
// process ends by any road, so a crashed updater never blocks the next start. The descriptor is
// close-on-exec, so programs started later (the game) never inherit it.
//
// The lock file is a regular file of the user's own that only the user may open, so no other
// user can hold it. The folder may be shared (/tmp): whatever else stands at the lock's name (a
// FIFO, a directory, a link, a socket, another user's file) is looked at without waiting or
// following and left alone, and the user's own name beside it (PerUserFileNameFor) is used
// instead. Every updater of one user walks the same two names, so one user still runs one
// updater at a time.
class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, CannotCreate };

    // $XDG_RUNTIME_DIR when set to an absolute path, else /tmp; ends with "/".
    static std::string DefaultDirectory();
    // File name for a lock name: every byte outside [A-Za-z0-9._-] written as %XX.
    static std::string FileNameFor(const std::string& name);
    // The name used when something foreign stands at FileNameFor: FileNameFor + ".uid-<euid>".
    static std::string PerUserFileNameFor(const std::string& name);

    // Takes the lock `name` in `directory` without waiting. CannotCreate when the file cannot be
    // made, and when foreign things stand at both names. On any result other than Acquired the
    // object holds nothing.
    Result Acquire(const std::string& directory, const std::string& name);
    bool Held() const { return fd_.Valid(); }
    // The lock file held; empty when none.
    const std::string& Path() const { return path_; }
    void Release();

private:
    UniqueFd fd_;
    std::string path_;
};

}  // namespace platform
