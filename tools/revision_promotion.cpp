// Moving a prepared revision's lines into the revision list.
#include "tools/revision_promotion.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tools/revision_lists.h"

namespace {

namespace fs = std::filesystem;

// The patch files lines name for revision, in their order.
std::vector<std::string> FilesOf(const std::vector<ListLine>& lines, std::uint32_t revision) {
    std::vector<std::string> files;
    for (const ListLine& line : lines) {
        if (line.revision == revision) files.insert(files.end(), line.files.begin(), line.files.end());
    }
    return files;
}

std::string RevisionsNamed(const std::vector<ListLine>& lines) {
    std::string named;
    std::uint32_t last = 0;
    for (const ListLine& line : lines) {
        if (line.revision == 0 || line.revision == last) continue;
        named += (named.empty() ? "" : ", ") + std::to_string(line.revision);
        last = line.revision;
    }
    return named.empty() ? "none" : named;
}

void CheckPatchFilesPresent(const fs::path& server, const std::vector<std::string>& files) {
    std::string missing;
    for (const std::string& file : files) {
        if (!fs::is_regular_file(server / file)) missing += (missing.empty() ? "" : ", ") + file;
    }
    if (!missing.empty()) {
        throw std::runtime_error("the prepared revision's patch files " + missing + " are missing from " +
                                 server.string() + ": publish the revision again");
    }
}

}  // namespace

Promotion PromoteRevision(const fs::path& server, std::uint32_t revision) {
    const fs::path livePath = server / kRevisionListName;
    const fs::path preparedPath = server / kPrepareListName;
    if (!fs::exists(livePath) && !fs::exists(preparedPath)) {
        throw std::runtime_error(server.string() + " holds no revision lists: it is not a patch server");
    }
    const std::vector<ListLine> live = ReadListLines(livePath);
    const std::vector<ListLine> prepared = ReadListLines(preparedPath);
    const std::string rev = std::to_string(revision);
    const std::vector<std::string> files = FilesOf(prepared, revision);
    if (files.empty()) {
        throw std::runtime_error(FilesOf(live, revision).empty()
                                     ? "revision " + rev + " is not prepared: " + preparedPath.string() + " names " +
                                           RevisionsNamed(prepared)
                                     : "revision " + rev + " is live already: " + livePath.string() + " names it");
    }
    for (const ListLine& line : prepared) {
        if (line.revision != 0 && line.revision < revision) {
            throw std::runtime_error("revision " + std::to_string(line.revision) + " is prepared below " + rev +
                                     ": promote it first, or installations would get " + rev + " without it");
        }
    }
    Promotion promotion;
    std::string remaining;
    for (const ListLine& line : prepared) (line.revision == revision ? promotion.lines : remaining) += line.text;
    std::uint32_t highestLive = 0;
    for (const ListLine& line : live) highestLive = std::max(highestLive, line.revision);
    promotion.completed = FilesOf(live, revision) == files;
    if (highestLive >= revision && !promotion.completed) {
        throw std::runtime_error("revision " + rev + " is not above revision " + std::to_string(highestLive) + ", which " +
                                 livePath.string() + " names: installations there would never get it");
    }
    CheckPatchFilesPresent(server, files);
    // The revision list first: in between, installations see the revision in both lists and
    // apply it once; the other order would drop it from both.
    if (!promotion.completed) {
        std::string lines = promotion.lines;
        if (!lines.ends_with('\n')) lines += '\n';
        AppendToList(livePath, lines);
    }
    ReplaceList(preparedPath, remaining);
    return promotion;
}
