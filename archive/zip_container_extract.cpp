// Extracting one entry to a file below a directory, with progress told to an observer.
#include <cerrno>
#include <memory>

#include "archive/zip_container.h"
#include "archive/zip_names.h"
#include "platform/binary_file.h"
#include "platform/exception.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/path_case.h"

namespace {

constexpr const char* kStagingSuffix = ".copying";

// Creates path and its missing parents; false when any of them cannot be made.
bool CreateDirectories(const std::string& path) {
    if (const auto status = platform::GetFileStatus(path)) return status->kind == platform::FileKind::Directory;
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectories(path.substr(0, slash))) return false;
    return platform::MakeDirectory(path) || errno == EEXIST;
}

// A program the entry replaces stays runnable: archives made on Windows carry no execute bits,
// and the game's launcher would fail on a patched executable that lost them.
void KeepExecuteBits(const std::string& replaced, const std::string& replacement) {
    const auto old = platform::GetFileStatus(replaced);
    if (!old || old->kind != platform::FileKind::Regular || (old->permissions & platform::kAnyExecute) == 0) return;
    const auto fresh = platform::GetFileStatus(replacement);
    if (!fresh) return;
    const std::uint32_t permissions = fresh->permissions | (old->permissions & platform::kAnyExecute);
    if (permissions != fresh->permissions && !platform::SetPermissions(replacement, permissions)) {
        throw platform::FileException(errno, replacement);
    }
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

bool CZipContainer::ExtractEntry(ExtractionObserver* observer, int index, const std::string& directory, bool keepPath,
                                 const std::string& newName, std::size_t bufferSize) {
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
        platform::RemoveFile(staging);
        platform::BinaryFile out;
        if (!out.Open(staging, platform::BinaryFile::Mode::Create)) throw platform::FileException(out.LastError(), staging);
        auto block = std::make_unique<unsigned char[]>(bufferSize);
        const std::uint64_t size = entry.uncompressedSize;
        std::uint64_t done = 0;
        for (;;) {
            const std::size_t n = ReadEntry(block.get(), bufferSize);
            if (n > 0) {
                out.Write(block.get(), n);
                done += n;
                if (observer != nullptr) observer->OnBytesExtracted(done, size);
            }
            if (n < bufferSize) break;
        }
        out.Close();
        if (CloseEntry(staging, false) != 1) {
            platform::RemoveFile(staging);
            return false;
        }
        KeepExecuteBits(target, staging);
        if (!platform::RenamePath(staging, target)) throw platform::FileException(errno, target);
        return true;
    } catch (...) {
        CloseEntry({}, true);
        platform::RemoveFile(staging);
        throw;
    }
}
