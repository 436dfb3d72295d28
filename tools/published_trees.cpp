// Reading and extending the record of published trees.
#include "tools/published_trees.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/text_file.h"

namespace {

// Tens of thousands of revisions fit; a larger file is not one we wrote.
constexpr std::uint64_t kMaxRecordBytes = 16 << 20;
constexpr std::size_t kDigestDigits = 64;

bool IsDigest(std::string_view text) {
    return text.size() == kDigestDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "<revision> <digest>" with a revision from 1 up; false for any other shape.
bool ParseRecordLine(std::string_view line, std::uint32_t& revision, std::string& digest) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos || space == 0 || line[0] == '0') return false;
    const auto [end, error] = std::from_chars(line.data(), line.data() + space, revision);
    if (error != std::errc() || end != line.data() + space) return false;
    digest = line.substr(space + 1);
    return IsDigest(digest);
}

}  // namespace

PublishedTrees ReadPublishedTrees(const std::filesystem::path& server) {
    const std::filesystem::path path = server / kPublishedTreesName;
    const auto bytes = platform::ReadRegularFileAtMost(path.string(), kMaxRecordBytes);
    if (!bytes && errno == ENOENT) return {};
    if (!bytes) throw platform::FileException(errno, path.string());
    PublishedTrees trees;
    std::string_view rest = *bytes;
    for (int number = 1; !rest.empty(); ++number) {
        const auto lf = rest.find('\n');
        const std::string line = platform::FirstTextLine(rest);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        std::uint32_t revision = 0;
        std::string digest;
        if (!ParseRecordLine(line, revision, digest)) {
            throw std::runtime_error(path.string() + " line " + std::to_string(number) + " ('" + line +
                                     "') is not \"<revision> <digest>\"; correct it or remove the line");
        }
        trees[revision] = digest;
    }
    return trees;
}

void RecordPublishedTree(const std::filesystem::path& server, std::uint32_t revision, const std::string& digest) {
    PublishedTrees trees = ReadPublishedTrees(server);
    trees[revision] = digest;
    std::string content;
    for (const auto& [number, tree] : trees) content += std::to_string(number) + " " + tree + "\n";
    const std::string path = (server / kPublishedTreesName).string();
    platform::AtomicFileWriter writer(path);
    if (!writer.Open()) throw platform::FileException(errno, path);
    writer.Write(content);
    writer.Commit();
}
