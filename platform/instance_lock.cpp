// flock-based single-instance lock.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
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
    // O_NOFOLLOW: in a shared /tmp a planted symlink must not make us create files elsewhere.
    UniqueFd fd(::open((directory + FileNameFor(name)).c_str(),
                       O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid()) return Result::CannotCreate;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::CannotCreate;
    }
    fd_ = std::move(fd);
    return Result::Acquired;
}

}  // namespace platform
