// flock-based single-instance lock.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// What stands at a lock file's path once looked at: our lock file (open), something foreign,
// or nothing that could be opened or made (a missing folder).
struct LockFileOpening {
    UniqueFd fd;
    bool foreign = false;
};

// Only a regular file of ours that nobody else may open can be our lock: another user who could
// open it could hold the lock and keep the updater from starting.
bool IsOurPrivateFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// Opens the lock file, creating it when missing. An existing file is opened without O_CREAT,
// which a shared /tmp refuses for files of other users (protected_regular). O_NOFOLLOW: a
// planted link is foreign, never followed to create files elsewhere; O_NONBLOCK: a planted FIFO
// is opened at once instead of waiting for a writer. flock needs no write access.
LockFileOpening OpenLockFile(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < 10; ++attempt) {
        UniqueFd existing(::open(path.c_str(), kFlags));
        if (existing.Valid()) {
            if (!IsOurPrivateFile(existing.Get())) return {UniqueFd(), true};
            return {std::move(existing), false};
        }
        // A link (ELOOP), a socket (ENXIO), a file we may not read (EACCES).
        if (errno == ELOOP || errno == ENXIO || errno == EACCES) return {UniqueFd(), true};
        if (errno != ENOENT) return {};
        // 0600 whatever the umask, which can only narrow it.
        UniqueFd created(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
        if (created.Valid() || errno != EEXIST) return {std::move(created), false};
    }
    return {};
}

}  // namespace

std::string InstanceLock::DefaultDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string InstanceLock::FileNameFor(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsPlainNameByte(c)) {
            file.push_back(ch);
        } else {
            file.push_back('%');
            file.push_back(kHex[c >> 4]);
            file.push_back(kHex[c & 0xF]);
        }
    }
    return file;
}

std::string InstanceLock::PerUserFileNameFor(const std::string& name) {
    return FileNameFor(name) + ".uid-" + std::to_string(::geteuid());
}

InstanceLock::Result InstanceLock::Acquire(const std::string& directory, const std::string& name) {
    Release();
    for (const std::string& file : {FileNameFor(name), PerUserFileNameFor(name)}) {
        LockFileOpening opening = OpenLockFile(directory + file);
        if (opening.foreign) continue;
        if (!opening.fd.Valid()) return Result::CannotCreate;
        if (::flock(opening.fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::CannotCreate;
        }
        fd_ = std::move(opening.fd);
        path_ = directory + file;
        return Result::Acquired;
    }
    return Result::CannotCreate;
}

void InstanceLock::Release() {
    fd_.Reset();
    path_.clear();
}

}  // namespace platform
