// Checking an installation against a release index on every core.
#include "update/installation_check.h"

#include <cerrno>
#include <map>
#include <optional>
#include <thread>

#include "archive/pack_merge.h"
#include "archive/zip_container.h"
#include "archive/zip_exception.h"
#include "platform/collation.h"
#include "platform/directory_handle.h"
#include "platform/fd_io.h"
#include "platform/path_case.h"
#include "platform/system_error_text.h"
#include "rules/counted.h"
#include "signing/sha256.h"

namespace update {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// An item of the index found in the installation: its path as installed, or why it is not there.
struct Located {
    std::string relative;  // as installed, below the root
    std::string missing;   // not empty: why the item cannot be read at all
};

// Resolves every path once, before the threads start: the listings are shared and not thread-safe.
std::vector<Located> LocateAll(const std::string& root, const ReleaseIndex& index) {
    platform::PathCaseResolver paths;
    std::vector<Located> located;
    const auto locate = [&](const std::string& path) {
        platform::PathCaseResolver::Presence presence = platform::PathCaseResolver::Presence::Unknown;
        const std::string resolved = paths.Resolve(root, path, &presence);
        Located item{resolved.substr(root.size()), {}};
        if (presence == platform::PathCaseResolver::Presence::Missing) item.missing = "missing";
        located.push_back(std::move(item));
    };
    for (const IndexFile& file : index.files) locate(file.path);
    for (const IndexPack& pack : index.packs) locate(pack.path);
    return located;
}

std::pair<std::string, std::string> SplitParent(const std::string& relative) {
    const auto slash = relative.find_last_of('/');
    if (slash == std::string::npos) return {"", relative};
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string ReasonOf(int error) {
    if (error == ENOENT || error == ENOTDIR) return "missing";
    if (error == EISDIR) return "damaged: a folder stands where the file belongs";
    if (error == ELOOP || error == EXDEV) return "damaged: a link stands where the file belongs";
    if (error == EINVAL) return "damaged: not a regular file";
    return "cannot be read: " + platform::SystemErrorText(error);
}

class Checker {
public:
    Checker(const std::string& root, const ReleaseIndex& index, const StopFlag& stop, CheckProgress& progress)
        : root_(root), index_(index), stop_(stop), progress_(progress), located_(LocateAll(root, index)),
          found_(located_.size()) {}

    std::vector<Damage> Run(unsigned threads) {
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < std::max(threads, 1u); ++i) workers.emplace_back([this] { Work(); });
        Work();
        for (std::thread& worker : workers) worker.join();
        std::vector<Damage> damage;
        for (auto& found : found_) damage.insert(damage.end(), found.begin(), found.end());
        return damage;
    }

private:
    void Work() {
        std::vector<char> buffer(kBufferSize);
        const auto rootHandle = platform::DirectoryHandle::Open(root_);
        for (;;) {
            const std::size_t item = next_.fetch_add(1);
            if (item >= located_.size() || stop_.Requested()) return;
            if (item < index_.files.size()) {
                CheckFile(item, rootHandle, buffer);
            } else {
                CheckPack(item, rootHandle, buffer);
            }
            progress_.itemsDone.fetch_add(1);
        }
    }

    void Note(std::size_t item, std::string path, std::string reason) {
        found_[item].push_back({std::move(path), std::move(reason)});
    }

    // The item's file opened below the root, or nothing with the damage noted.
    std::optional<platform::UniqueFd> Open(std::size_t item, const std::string& path,
                                          const std::optional<platform::DirectoryHandle>& rootHandle) {
        const Located& located = located_[item];
        if (!located.missing.empty()) {
            Note(item, path, located.missing);
            return std::nullopt;
        }
        if (!rootHandle) {
            Note(item, path, ReasonOf(errno));
            return std::nullopt;
        }
        const auto [parent, name] = SplitParent(located.relative);
        const auto folder = platform::OpenDirectoryBelow(*rootHandle, parent, false, {});
        auto file = folder ? folder->OpenFileForReading(name) : std::nullopt;
        if (!file) Note(item, path, ReasonOf(errno));
        return file;
    }

    void CheckFile(std::size_t item, const std::optional<platform::DirectoryHandle>& rootHandle, std::vector<char>& buffer) {
        const IndexFile& record = index_.files[item];
        auto file = Open(item, record.path, rootHandle);
        if (!file) {
            progress_.bytesDone.fetch_add(record.size);
            return;
        }
        signing::Sha256 hash;
        std::uint64_t size = 0;
        for (;;) {
            const long long got = platform::ReadSome(file->Get(), buffer.data(), buffer.size());
            if (got < 0) return Note(item, record.path, "cannot be read: " + platform::SystemErrorText(errno));
            if (got == 0) break;
            hash.Update({buffer.data(), static_cast<std::size_t>(got)});
            size += static_cast<std::uint64_t>(got);
            if (size <= record.size) progress_.bytesDone.fetch_add(static_cast<std::uint64_t>(got));
        }
        if (size < record.size) progress_.bytesDone.fetch_add(record.size - size);
        if (size != record.size) {
            Note(item, record.path, "damaged: " + Counted(size, "byte", "bytes") + " where it has " + std::to_string(record.size));
        } else if (hash.HexDigest() != record.sha256) {
            Note(item, record.path, "damaged: its content differs");
        }
    }

    void CheckPack(std::size_t item, const std::optional<platform::DirectoryHandle>& rootHandle, std::vector<char>& buffer) {
        const IndexPack& record = index_.packs[item - index_.files.size()];
        std::uint64_t entryBytes = 0;
        for (const IndexEntry& entry : record.entries) entryBytes += entry.size;
        // The pack is read by path through the archive layer once its place held a regular file.
        if (!Open(item, record.path, rootHandle)) {
            progress_.bytesDone.fetch_add(entryBytes);
            return;
        }
        CZipContainer pack;
        try {
            pack.KeepRawNames();
            pack.Open(root_ + located_[item].relative, CZipContainer::zipOpenReadOnly);
            pack.SetPassword(PackPassword());
            pack.DecodeEntryNames();
        } catch (const CZipException& failure) {
            progress_.bytesDone.fetch_add(entryBytes);
            return Note(item, record.path, std::string("damaged: it does not open as a pack (") + failure.what() + ")");
        }
        std::map<std::string, int> byName;
        for (int i = 0; i < pack.GetCount(); ++i) {
            CZipEntry entry;
            pack.GetEntryInfo(entry, i);
            if (!entry.IsDirectory()) byName[platform::LowerAscii(entry.decodedName)] = i;
        }
        for (const IndexEntry& expected : record.entries) {
            if (stop_.Requested()) return;
            const std::string path = record.path + ": " + expected.name;
            const auto found = byName.find(platform::LowerAscii(expected.name));
            if (found == byName.end()) {
                progress_.bytesDone.fetch_add(expected.size);
                Note(item, path, "missing");
                continue;
            }
            CZipEntry entry;
            pack.GetEntryInfo(entry, found->second);
            if (entry.uncompressedSize != expected.size || entry.crc32 != expected.crc32) {
                progress_.bytesDone.fetch_add(expected.size);
                Note(item, path, "damaged: not the published entry (size or CRC differs)");
                continue;
            }
            CheckEntryData(item, pack, found->second, path, buffer);
        }
    }

    void CheckEntryData(std::size_t item, CZipContainer& pack, int index, const std::string& path, std::vector<char>& buffer) {
        try {
            if (!pack.OpenEntry(index)) return Note(item, path, "damaged: the entry cannot be opened");
            for (std::size_t n = buffer.size(); n == buffer.size();) {
                n = pack.ReadEntry(buffer.data(), buffer.size());
                progress_.bytesDone.fetch_add(n);
            }
            if (pack.CloseEntry() != 1) Note(item, path, "damaged: the entry ends early");
        } catch (const CZipException&) {
            pack.CloseEntry({}, true);
            Note(item, path, "damaged: its data does not read back with its CRC");
        }
    }

    const std::string& root_;
    const ReleaseIndex& index_;
    const StopFlag& stop_;
    CheckProgress& progress_;
    std::vector<Located> located_;
    std::vector<std::vector<Damage>> found_;  // by item; each written by the one thread that took it
    std::atomic<std::size_t> next_{0};
};

}  // namespace

std::uint64_t CheckItems(const ReleaseIndex& index) { return index.files.size() + index.packs.size(); }

std::uint64_t CheckBytes(const ReleaseIndex& index) {
    std::uint64_t bytes = 0;
    for (const IndexFile& file : index.files) bytes += file.size;
    for (const IndexPack& pack : index.packs) {
        for (const IndexEntry& entry : pack.entries) bytes += entry.size;
    }
    return bytes;
}

std::vector<Damage> CheckInstallation(const std::string& root, const ReleaseIndex& index, unsigned threads,
                                      const StopFlag& stop, CheckProgress& progress) {
    return Checker(root, index, stop, progress).Run(threads);
}

}  // namespace update
