// patchtool publish: a revision of the game written into a patch server directory.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/exception.h"
#include "platform/terminal.h"
#include "rules/byte_count.h"
#include "tools/commands.h"
#include "rules/counted.h"
#include "tools/failure_report.h"
#include "tools/publish_order.h"
#include "tools/published_trees.h"
#include "tools/release_expiry.h"
#include "tools/release_index_files.h"
#include "tools/release_keys.h"
#include "tools/release_signer.h"
#include "tools/revision_option.h"
#include "tools/revision_publisher.h"
#include "tools/server_directory.h"
#include "tools/tree_digest.h"

namespace {

namespace fs = std::filesystem;

// Smallest volume Info-ZIP's zip -s makes; smaller ones only multiply the files to fetch.
constexpr std::uint64_t kMinVolumeSize = 64 * 1024;
constexpr std::uint64_t kMaxVolumeSize = 0xFFFFFFFFu;
constexpr std::size_t kNamesShown = 50;

void PrintNames(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) std::fprintf(stderr, "  %s\n", names[i].c_str());
    if (names.size() > kNamesShown) std::fprintf(stderr, "  ... and %zu more\n", names.size() - kNamesShown);
}

const char* IsOrAre(std::size_t count) { return count == 1 ? "is" : "are"; }
const char* ItOrThem(std::size_t count) { return count == 1 ? "it" : "them"; }

// What installations keep or get other than NEW has it.
void PrintWarnings(const PublishPlan& plan) {
    if (!plan.removedFiles.empty()) {
        std::fprintf(stderr, "patchtool: warning: %s of OLD %s not in NEW; the updater never deletes files, so "
                             "installations keep %s:\n",
                     Counted(plan.removedFiles.size(), "file", "files").c_str(), IsOrAre(plan.removedFiles.size()),
                     ItOrThem(plan.removedFiles.size()));
        PrintNames(plan.removedFiles);
    }
    for (const PackChange& pack : plan.packsWithRemovals) {
        const std::size_t removed = pack.difference.removed.size();
        std::fprintf(stderr, "patchtool: warning: %s: %s of OLD's pack %s not in NEW's; the merge never removes "
                             "entries, so installed packs keep %s:\n",
                     pack.path.c_str(), Counted(removed, "entry", "entries").c_str(), IsOrAre(removed), ItOrThem(removed));
        PrintNames(pack.difference.removed);
    }
    if (!plan.respelled.empty()) {
        std::fprintf(stderr, "patchtool: warning: %s of NEW %s from OLD's only in letter case, which the updater "
                             "ignores; installations keep OLD's spelling:\n",
                     Counted(plan.respelled.size(), "path", "paths").c_str(),
                     plan.respelled.size() == 1 ? "differs" : "differ");
        PrintNames(plan.respelled);
    }
    if (!plan.skipped.empty()) {
        std::fprintf(stderr, "patchtool: warning: %s of NEW %s neither files nor folders and %s not published:\n",
                     Counted(plan.skipped.size(), "entry", "entries").c_str(), IsOrAre(plan.skipped.size()),
                     IsOrAre(plan.skipped.size()));
        PrintNames(plan.skipped);
    }
}

void PrintSummary(const PublishRequest& request, const PublishPlan& plan, const PublishedRevision& published) {
    const std::string rev = std::to_string(request.revision);
    std::printf("revision %s published in %s\n", rev.c_str(), request.server.c_str());
    std::printf("  files:   %zu added, %zu changed, %zu unchanged, %zu only in OLD\n", plan.addedFiles.size(),
                plan.changedFiles.size(), plan.unchangedFiles, plan.removedFiles.size());
    for (const PackChange& pack : plan.changedPacks) {
        const PackDifference& difference = pack.difference;
        std::printf("  pack:    %s: %s added, %d changed, %d unchanged, %zu only in OLD\n", pack.path.c_str(),
                    Counted(static_cast<std::uint64_t>(difference.added), "entry", "entries").c_str(),
                    difference.changed, difference.unchanged, difference.removed.size());
    }
    if (!plan.addedDirectories.empty()) std::printf("  folders: %zu added\n", plan.addedDirectories.size());
    std::printf("  archive: %s, %s before compression, %llu after; %s in %s\n",
                Counted(static_cast<std::uint64_t>(published.totals.entries), "entry", "entries").c_str(),
                Counted(published.totals.uncompressed, "byte", "bytes").c_str(),
                static_cast<unsigned long long>(published.totals.compressed),
                Counted(published.archiveBytes, "byte", "bytes").c_str(),
                Counted(static_cast<std::uint64_t>(published.files), "file", "files").c_str());
    if (published.files > 1) {
        std::printf("  volumes: %s.z01 to %s.z%02d and %s.zip, at most %llu bytes each%s\n", rev.c_str(), rev.c_str(),
                    published.files - 1, rev.c_str(), static_cast<unsigned long long>(published.volumeSize),
                    published.volumeSize != request.volumeSize ? " (lowered: a list cannot name one volume)" : "");
    } else if (request.volumeSize > 0) {
        std::printf("  volumes: none, the archive fits in one\n");
    }
    std::string lines = published.listLines;
    lines.pop_back();
    for (char& c : lines) {
        if (c == '\n') c = ' ';
    }
    std::printf("  list:    %s += %s\n", published.listName.c_str(), lines.c_str());
}

// A server directory inside a tree would publish its own patch files with the next revision.
void RefuseServerInsideATree(const PublishRequest& request) {
    const auto absolute = [](const fs::path& path) {
        std::string text = fs::weakly_canonical(path).string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        return text;
    };
    const std::string server = absolute(request.server);
    for (const fs::path& tree : {request.oldTree, request.newTree}) {
        if (tree.empty()) continue;
        const std::string root = absolute(tree);
        if (server == root || server.starts_with(root + "/")) {
            throw std::runtime_error("the server directory " + request.server.string() + " lies inside the tree " +
                                     tree.string() + "; choose one outside both trees");
        }
    }
}

}  // namespace

int PublishCommand(const CommandArguments& args) {
    if (args.base && !args.oldTree.empty()) {
        return UsageError("publish: --base takes no --old (a base release is the whole of NEW)");
    }
    if ((args.oldTree.empty() && !args.base) || args.newTree.empty() || args.revision.empty() || args.server.empty()) {
        return UsageError("publish needs --old, --new, --revision and --server (--base instead of --old for a base release)");
    }
    PublishRequest request{args.oldTree, args.newTree, args.server, 0, 0, args.prepare, {}};
    const auto revision = ParseRevisionOption(args.revision);
    if (!revision) return UsageError("publish: --revision takes a whole number from 1 to " + std::to_string(INT_MAX));
    request.revision = *revision;
    if (!args.volumeSize.empty()) {
        const auto size = ParseByteCount(args.volumeSize, kMaxVolumeSize);
        if (!size || *size < kMinVolumeSize) {
            return UsageError("publish: --volume-size takes a byte count from 64k to 4g-1 (suffix k, m or g)");
        }
        request.volumeSize = *size;
    }
    if (!args.expires.empty() && args.secretKey.empty()) return UsageError("publish: --expires goes with --sign");
    const auto days = ParseExpiryDays(args.expires);
    if (!days) return UsageError("publish: --expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays));
    return RunReportingFailures("publish", [&] {
        // The key is opened first: a wrong password must not leave a published, unsigned revision.
        std::optional<signing::SecretKey> key;
        if (!args.secretKey.empty()) key = LoadSecretKey(args.secretKey);
        for (const fs::path& tree : {request.oldTree, request.newTree}) {
            if (!tree.empty() && !fs::is_directory(tree)) throw platform::FileException(ENOTDIR, tree.string());
        }
        RefuseServerInsideATree(request);
        if (IsNewPatchServer(request.server, args.newServer)) {
            std::fprintf(stderr, "patchtool: %s holds no revision lists: publishing creates a new patch server there\n",
                         request.server.c_str());
        }
        fs::create_directories(request.server);
        CheckRevisionIsNew(request.server, request.revision);
        CheckNothingPreparedBelow(request.server, request.revision, request.prepare);
        ProgressLine progress(platform::IsTerminal(platform::StandardStream::Error));
        // Read even with --force: a record that cannot be extended must stop the publish now.
        const PublishedTrees trees = ReadPublishedTrees(request.server);
        const std::uint32_t newest = NewestListedRevision(request.server);
        if (args.base && newest > 0) {
            throw std::runtime_error("a base release is the first revision of a patch server, and " +
                                     request.server.string() + " lists revision " + std::to_string(newest) +
                                     " already: installations of it would download the whole tree again; publish "
                                     "the base into a new directory, or a revision over OLD here");
        }
        if (newest > 0 && !args.force) {
            CheckOldIsNewest(request.server, trees, newest,
                             [&] { return TreeDigest(request.oldTree, "reading OLD", progress); });
        }
        const PublishPlan plan = PlanRevision(request.oldTree, request.newTree, request.revision, progress);
        PrintWarnings(plan);
        if (plan.ShipsNothing()) {
            throw std::runtime_error("NEW brings nothing new over OLD: revision " + std::to_string(request.revision) +
                                     " was not written");
        }
        request.newTreeDigest = TreeDigest(request.newTree, "reading NEW", progress);
        const auto previous = newest > 0 ? ReadServerIndex(request.server, newest) : std::nullopt;
        update::ReleaseIndex index = IndexRevision(request.newTree, request.revision, plan, previous, progress);
        const PublishedRevision published = WriteRevision(request, plan, std::move(index), progress);
        PrintSummary(request, plan, published);
        SignChangedRelease(request.server, key, *days);
        return kExitSuccess;
    });
}
