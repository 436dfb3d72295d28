// Reading the revision lists with the updater's parser, and extending them atomically.
#include "tools/revision_lists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/text_file.h"
#include "rules/list_line.h"

namespace {

std::optional<std::string> ReadList(const std::filesystem::path& path) {
    const auto bytes = platform::ReadRegularFile(path.string());
    if (!bytes && errno != ENOENT) throw platform::FileException(errno, path.string());
    return bytes;
}

// The entries the line names; raises naming the file and line number when the updater rejects it.
update::PatchVolumeList ParseLine(const std::filesystem::path& path, int number, const std::string& line) {
    update::PatchVolumeList entries;
    // Local revision 0 keeps every entry the line names.
    if (!update::ParseListLine(0, line, entries)) {
        throw std::runtime_error(path.string() + " line " + std::to_string(number) + " ('" + line +
                                 "') is not a list line the updater accepts; correct the list first");
    }
    return entries;
}

}  // namespace

std::vector<ListLine> ReadListLines(const std::filesystem::path& path) {
    std::vector<ListLine> lines;
    const auto bytes = ReadList(path);
    if (!bytes) return lines;
    std::string_view rest = *bytes;
    for (int number = 1; !rest.empty(); ++number) {
        const auto lf = rest.find('\n');
        const std::size_t length = lf == std::string_view::npos ? rest.size() : lf + 1;
        ListLine line{std::string(rest.substr(0, length)), 0, {}};
        for (const update::PatchVolume& entry : ParseLine(path, number, platform::FirstTextLine(rest))) {
            line.revision = entry.revision;
            line.files.push_back(update::VolumeFileName(entry));
        }
        rest.remove_prefix(length);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::uint32_t HighestListedRevision(const std::filesystem::path& path) {
    std::uint32_t highest = 0;
    for (const ListLine& line : ReadListLines(path)) highest = std::max(highest, line.revision);
    return highest;
}

std::vector<std::string> PatchFilesNamedBy(const std::filesystem::path& path) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const ListLine& line : ReadListLines(path)) {
        for (const std::string& name : line.files) {
            if (seen.insert(name).second) names.push_back(name);
        }
    }
    return names;
}

std::string ListLinesFor(std::uint32_t revision, int files) {
    const std::string zip = std::to_string(revision) + ".zip\n";
    if (files <= 1) return zip;
    // "R.z01_01" is a line the updater rejects: one volume before the zip cannot be listed.
    if (files == 2) throw std::invalid_argument("a split archive of two files cannot be listed");
    char range[48];
    std::snprintf(range, sizeof range, "%u.z01_%02d\n", revision, files - 1);
    return range + zip;
}

void AppendToList(const std::filesystem::path& path, const std::string& lines) {
    std::string content = ReadList(path).value_or(std::string());
    if (!content.empty() && content.back() != '\n') content += '\n';
    ReplaceList(path, content + lines);
}

void ReplaceList(const std::filesystem::path& path, const std::string& content) {
    platform::AtomicFileWriter writer(path.string());
    if (!writer.Open()) throw platform::FileException(errno, path.string());
    writer.Write(content);
    writer.Commit();
}

void EnsureListExists(const std::filesystem::path& path) {
    if (!ReadList(path)) ReplaceList(path, "");
}
