// Digesting a game tree the way the publisher compares trees.
#include "tools/tree_digest.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "archive/zip_container.h"
#include "platform/collation.h"
#include "platform/exception.h"
#include "signing/sha256.h"
#include "tools/archive_access.h"
#include "tools/tree_listing.h"
#include "tools/updater_paths.h"

namespace {

constexpr std::size_t kBlock = 1 << 16;

// Names in the order the digest takes them: folded first, the bytes breaking ties.
using FoldedNames = std::vector<std::pair<std::string, std::string>>;  // folded, as found

FoldedNames SortedFolded(const std::vector<std::string>& names) {
    FoldedNames sorted;
    for (const std::string& name : names) sorted.emplace_back(platform::LowerAscii(name), name);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// A record of the digested text: fields ended by NUL, which no name holds.
void AddField(signing::Sha256& tree, std::string_view field) {
    tree.Update(field);
    tree.Update(std::string_view("\0", 1));
}

}  // namespace

std::string FileSha256(const std::filesystem::path& path, ProgressLine& progress) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::FileException(errno != 0 ? errno : EIO, path.string());
    signing::Sha256 file;
    std::vector<char> block(kBlock);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        file.Update({block.data(), n});
        progress.AddBytes(n);
    }
    if (in.bad()) throw platform::FileException(EIO, path.string());
    return file.HexDigest();
}

namespace {

std::string EntryDigest(CZipContainer& pack, int index, const std::string& path, ProgressLine& progress) {
    if (!pack.OpenEntry(index)) throw std::runtime_error(path + ": an entry cannot be opened");
    signing::Sha256 entry;
    std::vector<char> block(kBlock);
    for (std::size_t n = kBlock; n == kBlock;) {
        n = pack.ReadEntry(block.data(), block.size());
        entry.Update({block.data(), n});
        progress.AddBytes(n);
    }
    if (pack.CloseEntry() != 1) throw std::runtime_error(path + ": an entry ends before its declared size");
    return entry.HexDigest();
}

// Adds the pack's entries to tree; false, adding nothing, when the file does not open as a pack.
bool AddPackEntries(signing::Sha256& tree, const std::filesystem::path& path, ProgressLine& progress) {
    CZipContainer pack;
    try {
        OpenPackForReading(pack, path.string());
    } catch (const CZipException&) {
        return false;
    }
    // The last entry of a name is the one a merge leaves.
    std::map<std::string, int> byName;
    for (int i = 0; i < pack.GetCount(); ++i) {
        CZipEntry entry;
        pack.GetEntryInfo(entry, i);
        if (!entry.IsDirectory()) byName[entry.decodedName] = i;
    }
    std::vector<std::string> names;
    for (const auto& [name, index] : byName) names.push_back(name);
    // The count keeps an entry's name from ever reading as the next file's path.
    AddField(tree, "pack " + std::to_string(names.size()));
    for (const auto& [folded, name] : SortedFolded(names)) {
        AddField(tree, folded);
        AddField(tree, EntryDigest(pack, byName.at(name), path.string(), progress));
    }
    pack.Close();
    return true;
}

}  // namespace

std::string TreeDigest(const std::filesystem::path& root, const std::string& phase, ProgressLine& progress) {
    const TreeListing listing = ListTree(root);
    std::vector<std::string> paths;
    for (const auto& [path, size] : listing.files) paths.push_back(path);
    progress.Start(phase, paths.size());
    signing::Sha256 tree;
    for (const auto& [folded, path] : SortedFolded(paths)) {
        AddField(tree, folded);
        if (!MergedAsPack(path) || !AddPackEntries(tree, root / path, progress)) {
            AddField(tree, "file");
            AddField(tree, FileSha256(root / path, progress));
        }
        progress.ItemDone();
    }
    progress.Finish();
    return tree.HexDigest();
}
