// The release index's reader and writer.
#include "rules/release_index.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>

#include "platform/collation.h"
#include "platform/text_file.h"
#include "rules/patch_volume.h"

namespace update {
namespace {

constexpr std::string_view kHeader = "release-index 1";

// The first `count` fields of a line split at single spaces, and the rest of it (everything after
// the last of them and its space) when `rest` is asked for. Empty fields mean two spaces in a row.
struct SplitLine {
    std::vector<std::string_view> fields;
    std::string_view rest;
    bool complete = false;  // exactly the fields asked for (and a rest, when asked)
};

SplitLine Split(std::string_view line, std::size_t count, bool rest) {
    SplitLine split;
    while (split.fields.size() < count) {
        const auto space = line.find(' ');
        split.fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos) {
            split.complete = !rest && split.fields.size() == count;
            return split;
        }
        line.remove_prefix(space + 1);
    }
    split.rest = line;
    split.complete = rest;
    return split;
}

template <typename Number>
std::optional<Number> Decimal(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsLowerHex(std::string_view text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

bool IsEntryName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxIndexPathBytes && !HasControl(name);
}

// A relative path that stays below the installation, as the updater lays paths out.
bool IsInstallationPath(std::string_view path) {
    if (!IsEntryName(path) || path.find('\\') != std::string_view::npos) return false;
    for (;;) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

std::string Hex32(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

class IndexReader {
public:
    ReleaseIndex Read(std::string_view bytes) {
        if (bytes.size() > kMaxReleaseIndexBytes) {
            throw ReleaseIndexError("release index: larger than " + std::to_string(kMaxReleaseIndexBytes) + " bytes");
        }
        if (!platform::ForEachLfLine(bytes, [this](std::string_view line) {
                ++line_;
                Record(line);
            })) {
            Fail("the last line has no line end");
        }
        if (line_ == 0) Fail("empty");
        if (index_.revision == 0) Fail("no revision record");
        EndPack();
        return std::move(index_);
    }

private:
    [[noreturn]] void Fail(const std::string& fault) const {
        throw ReleaseIndexError("release index" + (line_ > 0 ? " line " + std::to_string(line_) : std::string()) +
                                ": " + fault);
    }

    void Record(std::string_view line) {
        if (line_ == 1) {
            if (line != kHeader) Fail("not a release index of version 1 (\"" + std::string(kHeader) + "\")");
            return;
        }
        if (line_ > kMaxReleaseIndexRecords + 1) Fail("more than " + std::to_string(kMaxReleaseIndexRecords) + " records");
        const std::string_view kind = line.substr(0, line.find(' '));
        if (kind == "entry") return Entry(line);
        EndPack();
        if (kind == "revision") return Revision(line);
        if (index_.revision == 0) Fail("a " + std::string(kind) + " record before the revision record");
        if (kind == "patch") return InOrder(1, kind), Patch(line);
        if (kind == "file") return InOrder(2, kind), File(line);
        if (kind == "pack") return InOrder(3, kind), Pack(line);
        Fail("unknown record kind '" + std::string(kind) + "'");
    }

    // The kinds come in one order, so an index has one text: patch, file, then pack records.
    void InOrder(int stage, std::string_view kind) {
        if (stage < stage_) Fail("a " + std::string(kind) + " record after the records that follow its kind");
        stage_ = stage;
    }

    SplitLine Fields(std::string_view line, std::size_t count, bool rest, const char* shape) const {
        SplitLine split = Split(line, count, rest);
        if (!split.complete) Fail(std::string("not \"") + shape + "\"");
        return split;
    }

    template <typename Number>
    Number NumberField(std::string_view text, const char* what) const {
        const auto value = Decimal<Number>(text);
        if (!value) Fail(std::string(what) + " '" + std::string(text) + "' is not a decimal number in range");
        return *value;
    }

    std::uint32_t Holder(std::string_view text) const {
        const auto holder = NumberField<std::uint32_t>(text, "holder revision");
        if (holder > index_.revision) Fail("holder revision " + std::to_string(holder) + " is above the index's");
        return holder;
    }

    void Unique(std::set<std::string>& seen, std::string_view name, const char* what) const {
        if (!seen.insert(platform::LowerAscii(std::string(name))).second) {
            Fail(std::string(what) + " '" + std::string(name) + "' appears twice (letter case ignored)");
        }
    }

    void Revision(std::string_view line) {
        const SplitLine split = Fields(line, 2, false, "revision <R>");
        if (index_.revision != 0) Fail("a second revision record");
        index_.revision = NumberField<std::uint32_t>(split.fields[1], "revision");
        if (index_.revision == 0) Fail("revision 0");
    }

    void Patch(std::string_view line) {
        const SplitLine split = Fields(line, 3, false, "patch <name> <size>");
        const auto volume = PatchVolumeNamed(split.fields[1]);
        if (!volume || volume->revision > index_.revision) {
            Fail("'" + std::string(split.fields[1]) + "' is not a patch file of a revision up to the index's");
        }
        Unique(patchNames_, split.fields[1], "patch file");
        index_.patchFiles.push_back({std::string(split.fields[1]), NumberField<std::uint64_t>(split.fields[2], "size")});
    }

    void Path(std::string_view path) {
        if (!IsInstallationPath(path)) Fail("'" + std::string(path) + "' is not a relative path below the installation");
        Unique(paths_, path, "path");
    }

    void File(std::string_view line) {
        const SplitLine split = Fields(line, 4, true, "file <size> <sha256> <holder> <path>");
        IndexFile file;
        file.size = NumberField<std::uint64_t>(split.fields[1], "size");
        if (!IsLowerHex(split.fields[2], 64)) Fail("the SHA-256 is not 64 lower-case hex digits");
        file.sha256 = split.fields[2];
        file.holder = Holder(split.fields[3]);
        Path(split.rest);
        file.path = split.rest;
        index_.files.push_back(std::move(file));
    }

    void Pack(std::string_view line) {
        const SplitLine split = Fields(line, 3, true, "pack <size> <entries> <path>");
        IndexPack pack;
        pack.size = NumberField<std::uint64_t>(split.fields[1], "size");
        const auto count = NumberField<std::uint32_t>(split.fields[2], "entry count");
        if (count > kMaxPackEntries) Fail("more than " + std::to_string(kMaxPackEntries) + " entries in a pack");
        Path(split.rest);
        pack.path = split.rest;
        index_.packs.push_back(std::move(pack));
        entriesDue_ = count;
        entryNames_.clear();
        inPack_ = true;
    }

    void Entry(std::string_view line) {
        if (!inPack_ || entriesDue_ == 0) Fail("an entry record outside a pack's announced entries");
        const SplitLine split = Fields(line, 4, true, "entry <size> <crc32> <holder> <name>");
        IndexEntry entry;
        entry.size = NumberField<std::uint64_t>(split.fields[1], "size");
        if (!IsLowerHex(split.fields[2], 8)) Fail("the CRC-32 is not 8 lower-case hex digits");
        std::from_chars(split.fields[2].data(), split.fields[2].data() + 8, entry.crc32, 16);
        entry.holder = Holder(split.fields[3]);
        if (!IsEntryName(split.rest)) Fail("the entry name is empty, too long or holds a control character");
        Unique(entryNames_, split.rest, "entry name");
        entry.name = split.rest;
        index_.packs.back().entries.push_back(std::move(entry));
        --entriesDue_;
    }

    // A pack's records end at the next record of another kind, or at the end of the index.
    void EndPack() {
        if (inPack_ && entriesDue_ > 0) {
            Fail("the pack " + index_.packs.back().path + " lacks " + std::to_string(entriesDue_) + " entry records");
        }
        inPack_ = false;
    }

    ReleaseIndex index_;
    std::size_t line_ = 0;
    bool inPack_ = false;
    int stage_ = 0;
    std::uint32_t entriesDue_ = 0;
    std::set<std::string> patchNames_;
    std::set<std::string> paths_;
    std::set<std::string> entryNames_;
};

}  // namespace

std::uint64_t ReleaseIndex::TreeBytes() const {
    std::uint64_t total = 0;
    for (const IndexFile& file : files) total += file.size;
    for (const IndexPack& pack : packs) total += pack.size;
    return total;
}

std::string ReleaseIndexName(std::uint32_t revision) { return std::to_string(revision) + ".index"; }

ReleaseIndex ParseReleaseIndex(std::string_view bytes) { return IndexReader().Read(bytes); }

std::string FormatReleaseIndex(const ReleaseIndex& index) {
    std::string text = std::string(kHeader) + "\nrevision " + std::to_string(index.revision) + "\n";
    for (const IndexPatchFile& patch : index.patchFiles) {
        text += "patch " + patch.name + " " + std::to_string(patch.size) + "\n";
    }
    for (const IndexFile& file : index.files) {
        text += "file " + std::to_string(file.size) + " " + file.sha256 + " " + std::to_string(file.holder) + " " +
                file.path + "\n";
    }
    for (const IndexPack& pack : index.packs) {
        text += "pack " + std::to_string(pack.size) + " " + std::to_string(pack.entries.size()) + " " + pack.path + "\n";
        for (const IndexEntry& entry : pack.entries) {
            text += "entry " + std::to_string(entry.size) + " " + Hex32(entry.crc32) + " " +
                    std::to_string(entry.holder) + " " + entry.name + "\n";
        }
    }
    // Whatever would not read back is refused here, by the reader itself.
    ParseReleaseIndex(text);
    return text;
}

}  // namespace update
