// flock-based single-instance lock.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Opens the lock file, creating it when missing. An existing file is opened without O_CREAT,
// which a shared /tmp refuses for files of other users (protected_regular); a new one is
// readable by all, so a file left by one user never keeps another from locking. O_NOFOLLOW: a
// planted symlink must not make us create files elsewhere. flock needs no write access.
UniqueFd OpenLockFile(const std::string& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        UniqueFd existing(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (existing.Valid() || errno != ENOENT) return existing;
        UniqueFd created(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (created.Valid()) {
            // The umask must not narrow it: other users open it to lock.
            ::fchmod(created.Get(), 0644);
            return created;
        }
        if (errno != EEXIST) return created;
    }
    return UniqueFd();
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

InstanceLock::Result InstanceLock::Acquire(const std::string& directory, const std::string& name) {
    fd_.Reset();
    UniqueFd fd = OpenLockFile(directory + FileNameFor(name));
    if (!fd.Valid()) return Result::CannotCreate;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::CannotCreate;
    }
    fd_ = std::move(fd);
    return Result::Acquired;
}

}  // namespace platform
