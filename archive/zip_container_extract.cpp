// Extracting one entry to a file below a directory, with progress posts.
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "archive/zip_container.h"
#include "archive/zip_names.h"
#include "platform/exception.h"
#include "platform/path_case.h"

namespace {

// Creates path and its missing parents; false when any of them cannot be made.
bool CreateDirectories(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectories(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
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
    try {
        if (!CreateDirectories(ParentOf(target))) {
            CloseEntry({}, true);
            return false;
        }
        CZipBigFile out;
        if (!out.Open(target, CZipBigFile::modeCreate)) throw platform::FileException(out.LastError(), target);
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
        return CloseEntry(target, false) == 1;
    } catch (...) {
        CloseEntry({}, true);
        throw;
    }
}
