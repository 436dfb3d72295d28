// Extracting one entry to a file below a directory, with progress posts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "archive/zip_container.h"
#include "archive/zip_names.h"
#include "platform/exception.h"
#include "platform/path_case.h"

namespace {

constexpr const char* kStagingSuffix = ".copying";

// Creates path and its missing parents; false when any of them cannot be made.
bool CreateDirectories(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectories(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// A program the entry replaces stays runnable: archives made on Windows carry no execute bits,
// and the game's launcher would fail on a patched executable that lost them.
void KeepExecuteBits(const std::string& replaced, const std::string& replacement) {
    struct stat old {};
    struct stat fresh {};
    if (stat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || (old.st_mode & 0111) == 0) return;
    if (stat(replacement.c_str(), &fresh) != 0) return;
    const mode_t mode = (fresh.st_mode & 07777) | (old.st_mode & 0111);
    if (mode != (fresh.st_mode & 07777) && chmod(replacement.c_str(), mode) != 0) {
        throw platform::FileException(errno, replacement);
    }
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

bool CZipContainer::ExtractEntry(platform::MessageTarget* progress, unsigned percentMessage, unsigned bytesMessage,
                                 int index, const std::string& directory, bool keepPath, const std::string& newName,
                                 std::size_t bufferSize) {
    CZipEntry entry;
    if (!GetEntryInfo(entry, index) || bufferSize == 0 || openState_ != stateNone) return false;
    std::string relative;
    if (!zip_names::SafeRelativePath(newName.empty() ? entry.GetName() : newName, keepPath, entry.IsDirectory(), relative)) {
        return false;
    }
    const std::string target = platform::ResolvePathCase(directory, relative);
    if (entry.IsDirectory()) {
        // Windows ignores the read-only attribute of a folder; here it would block the files that
        // the following entries put into it, so directories keep their default mode.
        return CreateDirectories(target);
    }
    if (!OpenEntry(index)) return false;
    // The data goes to a file beside the target that takes the target's name only once the entry
    // was read whole and its CRC matched: a process killed meanwhile, or damaged data, leaves
    // the old file (or none) under that name, never a truncated one. The staging pass before
    // every update deletes ".copying" files an interrupted run left.
    const std::string staging = target + kStagingSuffix;
    try {
        if (!CreateDirectories(ParentOf(target))) {
            CloseEntry({}, true);
            return false;
        }
        // A planted link under the staging name must not redirect the write.
        unlink(staging.c_str());
        CZipBigFile out;
        if (!out.Open(staging, CZipBigFile::modeCreate)) throw platform::FileException(out.LastError(), staging);
        auto block = std::make_unique<unsigned char[]>(bufferSize);
        const std::uint64_t size = entry.uncompressedSize;
        std::uint64_t done = 0;
        for (;;) {
            const std::size_t n = ReadEntry(block.get(), bufferSize);
            if (n > 0) {
                out.Write(block.get(), n);
                done += n;
                if (progress != nullptr) {
                    progress->PostMessage(percentMessage, done * 100 / (size == 0 ? 1 : size), 0);
                    progress->PostMessage(bytesMessage, done, static_cast<std::int64_t>(size));
                }
            }
            if (n < bufferSize) break;
        }
        out.Close();
        if (CloseEntry(staging, false) != 1) {
            unlink(staging.c_str());
            return false;
        }
        KeepExecuteBits(target, staging);
        if (rename(staging.c_str(), target.c_str()) != 0) throw platform::FileException(errno, target);
        return true;
    } catch (...) {
        CloseEntry({}, true);
        unlink(staging.c_str());
        throw;
    }
}
