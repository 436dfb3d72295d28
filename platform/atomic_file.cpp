// Temp-file-and-rename replacement of small files.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>

#include "platform/exception.h"
#include "platform/fd_io.h"

namespace platform {
namespace {

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
}

// Deletes the temporary files of `path` that writers killed before their rename left behind:
// those of processes that no longer exist ("<name>.<pid>.<n>.tmp").
void RemoveAbandonedTemporaries(const std::string& path) {
    const std::string directory = DirectoryOf(path);
    const std::string prefix = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1) + ".";
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
        const std::string_view rest = name.substr(prefix.size());
        int pid = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (error != std::errc() || end == rest.data() || *end != '.' || pid <= 0) continue;
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool AtomicFileWriter::Open(std::uint32_t permissions) {
    struct stat existing {};
    const bool replacesFile = ::lstat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // The rename would succeed over a read-only file; refuse it as the in-place open would.
    if (replacesFile && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) return false;
    RemoveAbandonedTemporaries(path_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryNameFor(path_);
        UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(permissions & 07777)));
        if (!fd.Valid()) {
            if (errno == EEXIST) continue;
            return false;
        }
        tempPath_ = std::move(candidate);
        fd_ = std::move(fd);
        // Keep the permissions the file had; a new file gets the given ones less the umask.
        if (replacesFile) ::fchmod(fd_.Get(), existing.st_mode & 07777);
        return true;
    }
    errno = EEXIST;
    return false;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (!WriteAll(fd_.Get(), bytes.data(), bytes.size())) FailWith(errno);
}

void AtomicFileWriter::Flush() {
    if (::fsync(fd_.Get()) != 0 || fd_.Close() != 0) FailWith(errno);
}

void AtomicFileWriter::Commit() {
    Flush();
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) FailWith(errno);
    tempPath_.clear();
    // The new name is in place either way; a directory that cannot be flushed changes nothing.
    SyncToDisk(DirectoryOf(path_));
}

void AtomicFileWriter::CommitNew() {
    Flush();
    // A hard link, unlike a rename, never replaces what has the name.
    if (::link(tempPath_.c_str(), path_.c_str()) != 0) FailWith(errno);
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    SyncToDisk(DirectoryOf(path_));
}

void AtomicFileWriter::FailWith(int error) {
    // Removed now: callers often end the process right after the error, without destructors.
    fd_.Reset();
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    throw FileException(error, path_);
}

}  // namespace platform
