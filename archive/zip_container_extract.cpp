// Extracting one entry to a file below a directory, with progress told to an observer.
#include <cerrno>
#include <memory>
#include <optional>

#include "archive/zip_container.h"
#include "archive/zip_names.h"
#include "platform/directory_handle.h"
#include "platform/exception.h"
#include "platform/fd_io.h"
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
void KeepExecuteBits(const platform::DirectoryHandle& folder, const std::string& replaced,
                     const platform::UniqueFd& replacement, const std::string& replacementPath) {
    const auto old = folder.ChildStatus(replaced);
    if (!old || old->kind != platform::FileKind::Regular || (old->permissions & platform::kAnyExecute) == 0) return;
    const auto fresh = platform::GetOpenFileStatus(replacement.Get());
    if (!fresh) return;
    const std::uint32_t permissions = fresh->permissions | (old->permissions & platform::kAnyExecute);
    if (permissions != fresh->permissions && !platform::SetOpenFilePermissions(replacement.Get(), permissions)) {
        throw platform::FileException(errno, replacementPath);
    }
}

// Splits a relative path into its folder ("" for none) and its last component.
void SplitLast(const std::string& path, std::string& folder, std::string& name) {
    const auto slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const platform::DirectoryHandle* CZipContainer::ExtractionRoot(const std::string& directory) {
    // The caller's directory is trusted as named; everything below it goes through descriptors.
    if (extractionRoot_ && extractionRootPath_ == directory) return extractionRoot_.get();
    extractionRoot_.reset();
    std::optional<platform::DirectoryHandle> root = platform::DirectoryHandle::Open(directory);
    if (!root && CreateDirectories(directory)) root = platform::DirectoryHandle::Open(directory);
    if (!root) return nullptr;
    extractionRoot_ = std::make_unique<platform::DirectoryHandle>(std::move(*root));
    extractionRootPath_ = directory;
    return extractionRoot_.get();
}

bool CZipContainer::ExtractEntry(ExtractionObserver* observer, int index, const std::string& directory, bool keepPath,
                                 const std::string& newName, std::size_t bufferSize, platform::PathCaseResolver* paths) {
    CZipEntry entry;
    if (!GetEntryInfo(entry, index) || bufferSize == 0 || openState_ != stateNone) return false;
    std::string relative;
    if (!zip_names::SafeRelativePath(newName.empty() ? entry.GetName() : newName, keepPath, entry.IsDirectory(), relative)) {
        return false;
    }
    platform::PathCaseResolver ownPaths;
    platform::PathCaseResolver& resolver = paths != nullptr ? *paths : ownPaths;
    const std::string base = resolver.Resolve(directory, "");
    platform::PathCaseResolver::Presence presence = platform::PathCaseResolver::Presence::Unknown;
    const std::string target = resolver.Resolve(directory, relative, &presence);
    const std::string resolved = target.size() > base.size() ? target.substr(base.size() + 1) : std::string();
    const platform::DirectoryHandle* root = ExtractionRoot(base);
    if (root == nullptr) return false;
    const auto noteFolder = [&resolver, &base](const std::string& made) { resolver.NoteCreated(base + "/" + made); };
    if (entry.IsDirectory()) {
        // Windows ignores the read-only attribute of a folder; here it would block the files that
        // the following entries put into it, so directories keep their default mode.
        return platform::OpenDirectoryBelow(*root, resolved, true, noteFolder).has_value();
    }
    if (!OpenEntry(index)) return false;
    // The data goes to a file beside the target that takes the target's name only once the entry
    // was read whole and its CRC matched: a process killed meanwhile, or damaged data, leaves
    // the old file (or none) under that name, never a truncated one. The staging pass before
    // every update deletes ".copying" files an interrupted run left.
    std::string folderPath;
    std::string name;
    SplitLast(resolved, folderPath, name);
    const std::string staging = target + kStagingSuffix;
    const std::string stagingName = name + kStagingSuffix;
    std::optional<platform::DirectoryHandle> folder;
    bool unnamed = false;  // the data goes to a file without a name yet
    try {
        folder = platform::OpenDirectoryBelow(*root, folderPath, true, noteFolder);
        if (!folder) {
            CloseEntry({}, true);
            return false;
        }
        // A new file is written without a name and named only when complete, so a failure or a
        // kill leaves nothing; where the file system cannot, and for a file replacing another,
        // it is made afresh under the staging name (a link planted there cannot redirect the
        // write; whatever is there goes first).
        const bool fresh = presence == platform::PathCaseResolver::Presence::Missing;
        std::optional<platform::UniqueFd> out;
        if (fresh) out = folder->CreateUnnamedFile();
        unnamed = out.has_value();
        if (!out) out = folder->CreateFile(stagingName);
        if (!out && errno == EEXIST && folder->RemoveChild(stagingName)) {
            resolver.NoteRemoved(staging);
            out = folder->CreateFile(stagingName);
        }
        if (!out) throw platform::FileException(errno, staging);
        auto block = std::make_unique_for_overwrite<unsigned char[]>(bufferSize);
        const std::uint64_t size = entry.uncompressedSize;
        std::uint64_t done = 0;
        for (;;) {
            const std::size_t n = ReadEntry(block.get(), bufferSize);
            if (n > 0) {
                if (!platform::WriteAll(out->Get(), block.get(), n)) throw platform::FileException(errno, staging);
                done += n;
                if (observer != nullptr) {
                    observer->OnBytesExtracted(done, size);
                    observer->OnDataExtracted(block.get(), n);
                }
            }
            if (n < bufferSize) break;
        }
        if (CloseEntry(*out) != 1 || (observer != nullptr && !observer->AcceptExtracted())) {
            out->Reset();
            if (!unnamed) folder->RemoveChild(stagingName);
            return false;
        }
        if (!fresh) KeepExecuteBits(*folder, name, *out, staging);
        if (unnamed && !folder->LinkFile(*out, name)) {
            // Something took the name meanwhile: it is replaced as an installed file is.
            if (errno != EEXIST) throw platform::FileException(errno, target);
            if (folder->RemoveChild(stagingName)) resolver.NoteRemoved(staging);
            if (!folder->LinkFile(*out, stagingName)) throw platform::FileException(errno, staging);
            unnamed = false;
        }
        if (out->Close() != 0) throw platform::FileException(errno, staging);
        if (!unnamed && !folder->RenameChild(stagingName, name)) throw platform::FileException(errno, target);
        resolver.NoteCreated(target);
        return true;
    } catch (...) {
        CloseEntry({}, true);
        if (folder && !unnamed) folder->RemoveChild(stagingName);
        throw;
    }
}
