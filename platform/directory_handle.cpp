// Directory descriptors: openat, mkdirat, unlinkat and renameat relative to one open directory.
#include "platform/directory_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool Within(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// After an open refused with O_NOFOLLOW (ELOOP, or ENOTDIR as O_DIRECTORY reports a link):
// whether name is a link; errno is kept when it is not.
bool IsLink(const DirectoryHandle& directory, const std::string& name) {
    const int error = errno;
    if (error != ELOOP && error != ENOTDIR) return false;
    const auto status = directory.ChildStatus(name);
    errno = error;
    return status && status->kind == FileKind::SymbolicLink;
}

}  // namespace

std::optional<DirectoryHandle> DirectoryHandle::Open(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), kDirectoryFlags));
    if (!fd.Valid()) return std::nullopt;
    return DirectoryHandle(std::move(fd));
}

std::optional<DirectoryHandle> DirectoryHandle::OpenChild(const std::string& name, bool followLink) const {
    UniqueFd fd(::openat(fd_.Get(), name.c_str(), kDirectoryFlags | (followLink ? 0 : O_NOFOLLOW)));
    if (!fd.Valid()) return std::nullopt;
    return DirectoryHandle(std::move(fd));
}

bool DirectoryHandle::MakeChild(const std::string& name) const { return ::mkdirat(fd_.Get(), name.c_str(), 0777) == 0; }

std::optional<UniqueFd> DirectoryHandle::CreateFile(const std::string& name) const {
    UniqueFd fd(::openat(fd_.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.Valid()) return std::nullopt;
    return fd;
}

std::optional<UniqueFd> DirectoryHandle::OpenFileForReading(const std::string& name) const {
    // O_NONBLOCK: opening a FIFO planted there must not wait for a writer.
    UniqueFd fd(::openat(fd_.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    return fd;
}

std::optional<UniqueFd> DirectoryHandle::CreateUnnamedFile() const {
    UniqueFd fd(::openat(fd_.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!fd.Valid()) return std::nullopt;
    return fd;
}

bool DirectoryHandle::LinkFile(const UniqueFd& file, const std::string& name) const {
    // Through the descriptor's entry in /proc: linking it by AT_EMPTY_PATH needs a capability.
    const std::string source = "/proc/self/fd/" + std::to_string(file.Get());
    return ::linkat(AT_FDCWD, source.c_str(), fd_.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool DirectoryHandle::RemoveChild(const std::string& name) const { return ::unlinkat(fd_.Get(), name.c_str(), 0) == 0; }

bool DirectoryHandle::RenameChild(const std::string& from, const std::string& to) const {
    return ::renameat(fd_.Get(), from.c_str(), fd_.Get(), to.c_str()) == 0;
}

std::optional<FileStatus> DirectoryHandle::ChildStatus(const std::string& name) const {
    return GetStatusAt(fd_.Get(), name);
}

std::optional<std::string> DirectoryHandle::RealPath() const {
    const std::string link = "/proc/self/fd/" + std::to_string(fd_.Get());
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<DirectoryHandle> OpenDirectoryBelow(const DirectoryHandle& root, std::string_view relative, bool create,
                                                  const std::function<void(const std::string&)>& created) {
    // The walk starts at root itself; the handle returned is always a descriptor of its own.
    std::optional<DirectoryHandle> current;
    const auto at = [&root, &current]() -> const DirectoryHandle& { return current ? *current : root; };
    std::optional<std::string> rootPath;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string name(relative.substr(start, end - start));
        start = end + 1;
        if (name.empty()) continue;
        if (name == "." || name == "..") {
            errno = EINVAL;
            return std::nullopt;
        }
        std::optional<DirectoryHandle> next = at().OpenChild(name, false);
        if (!next && errno == ENOENT && create) {
            if (at().MakeChild(name)) {
                if (created) created(std::string(relative.substr(0, end)));
            } else if (errno != EEXIST) {
                return std::nullopt;
            }
            next = at().OpenChild(name, false);
        }
        if (!next && IsLink(at(), name)) {
            // A link: followed when the directory it opens stays within root.
            next = at().OpenChild(name, true);
            if (!next) return std::nullopt;
            if (!rootPath) rootPath = root.RealPath();
            const std::optional<std::string> reached = next->RealPath();
            if (!rootPath || !reached) return std::nullopt;
            if (!Within(*reached, *rootPath)) {
                errno = EXDEV;
                return std::nullopt;
            }
        }
        if (!next) return std::nullopt;
        current = std::move(next);
    }
    if (!current) return root.OpenChild(".", false);
    return current;
}

}  // namespace platform
