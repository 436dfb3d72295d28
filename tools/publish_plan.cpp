// Comparing two game trees into a revision's publish plan.
#include "tools/publish_plan.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "platform/collation.h"
#include "platform/exception.h"
#include "platform/path_case.h"
#include "rules/counted.h"
#include "tools/tree_listing.h"
#include "tools/updater_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 1 << 16;
constexpr std::size_t kProblemsShown = 20;

std::ifstream OpenFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::FileException(errno != 0 ? errno : EIO, path.string());
    return in;
}

bool SameBytes(const fs::path& a, const fs::path& b, ProgressLine& progress) {
    std::ifstream inA = OpenFile(a);
    std::ifstream inB = OpenFile(b);
    std::vector<char> blockA(kBlock);
    std::vector<char> blockB(kBlock);
    for (;;) {
        inA.read(blockA.data(), static_cast<std::streamsize>(kBlock));
        inB.read(blockB.data(), static_cast<std::streamsize>(kBlock));
        if (inA.bad()) throw platform::FileException(EIO, a.string());
        if (inB.bad()) throw platform::FileException(EIO, b.string());
        const auto n = static_cast<std::size_t>(inA.gcount());
        progress.AddBytes(n);
        if (n != static_cast<std::size_t>(inB.gcount()) || std::memcmp(blockA.data(), blockB.data(), n) != 0) {
            return false;
        }
        if (n < kBlock) return true;
    }
}

// The parent folders of a relative path, shortest first ("a", "a/b" for "a/b/c").
std::vector<std::string> ParentsOf(const std::string& relative) {
    std::vector<std::string> parents;
    for (auto slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        parents.push_back(relative.substr(0, slash));
    }
    return parents;
}

// Gathers what blocks the publication, and raises them all at once.
class ProblemList {
public:
    void Add(const std::string& path, const std::string& reason) { lines_.push_back(path + ": " + reason); }
    void RaiseAny() const {
        if (lines_.empty()) return;
        std::string text = "NEW holds " + Counted(lines_.size(), "path", "paths") + " the updater cannot install as " +
                           (lines_.size() == 1 ? "it is:" : "they are:");
        for (std::size_t i = 0; i < lines_.size() && i < kProblemsShown; ++i) text += "\n  " + lines_[i];
        if (lines_.size() > kProblemsShown) text += "\n  ... and " + std::to_string(lines_.size() - kProblemsShown) + " more";
        throw PublishProblems(text);
    }

private:
    std::vector<std::string> lines_;
};

class Planner {
public:
    Planner(const fs::path& oldRoot, const fs::path& newRoot, std::uint32_t revision, ProgressLine& progress)
        : oldRoot_(oldRoot), newRoot_(newRoot), revision_(revision), progress_(progress),
          old_(oldRoot.empty() ? TreeListing{} : ListTree(oldRoot)), new_(ListTree(newRoot)), oldDirectories_(old_.directories.begin(), old_.directories.end()) {}

    PublishPlan Run() {
        plan_.skipped = new_.skipped;
        progress_.Start("comparing", new_.files.size());
        for (const auto& [path, size] : new_.files) {
            PlanFile(path, size);
            progress_.ItemDone();
        }
        for (const std::string& directory : new_.emptyDirectories) PlanDirectory(directory);
        CheckLetterCase();
        problems_.RaiseAny();
        for (const auto& [path, size] : old_.files) {
            if (!matchedOld_.contains(path)) plan_.removedFiles.push_back(path);
        }
        progress_.Finish();
        return std::move(plan_);
    }

private:
    // Where the updater puts relative in an installation of OLD: OLD's spelling of each existing
    // component, letter case ignored.
    std::string InstalledAs(const std::string& relative) const {
        if (oldRoot_.empty()) return relative;
        std::string root = oldRoot_.string();
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return platform::ResolvePathCase(root, relative).substr(root.size() + 1);
    }

    // False, with a problem noted, when OLD has a file where relative needs a folder.
    bool FoldersFree(const std::string& relative, const std::string& installed) {
        for (const std::string& parent : ParentsOf(installed)) {
            if (old_.files.contains(parent)) {
                problems_.Add(relative, "needs the folder " + parent + ", which is a file in OLD; the updater never deletes files");
                return false;
            }
        }
        return true;
    }

    void Ship(std::vector<std::string>& list, const std::string& relative, bool directory) {
        const std::string problem = UpdaterPathProblem(relative, directory, revision_);
        if (!problem.empty()) problems_.Add(relative, problem);
        list.push_back(relative);
        published_.insert(relative);
    }

    void PlanFile(const std::string& relative, std::uint64_t size) {
        const std::string installed = InstalledAs(relative);
        if (installed != relative) plan_.respelled.push_back(relative + " (installed as " + installed + ")");
        const auto old = old_.files.find(installed);
        if (old == old_.files.end()) {
            if (oldDirectories_.contains(installed)) {
                problems_.Add(relative, "is a folder in OLD; the updater cannot replace a folder by a file");
            } else if (FoldersFree(relative, installed)) {
                Ship(plan_.addedFiles, relative, false);
            }
            return;
        }
        matchedOld_.insert(installed);
        if (old->second == size && SameBytes(oldRoot_ / installed, newRoot_ / relative, progress_)) {
            ++plan_.unchangedFiles;
            return;
        }
        if (!MergedAsPack(relative)) {
            Ship(plan_.changedFiles, relative, false);
            return;
        }
        PackChange change{relative, {}};
        try {
            change.difference = ComparePacks(oldRoot_ / installed, newRoot_ / relative,
                                             [this](std::uint64_t n) { progress_.AddBytes(n); });
        } catch (const PackNamesClash& clash) {
            problems_.Add(relative, clash.what());
            return;
        } catch (const std::exception& failure) {
            throw std::runtime_error(relative + ": the updater merges a changed file whose path holds \".pkq\" into the "
                                     "installed one as a game pack, but this one cannot be compared as a pack: " +
                                     failure.what());
        }
        if (!change.difference.removed.empty()) plan_.packsWithRemovals.push_back(change);
        if (change.difference.entries.empty()) {
            ++plan_.unchangedFiles;
            return;
        }
        const std::string problem = UpdaterPathProblem(relative, false, revision_);
        if (!problem.empty()) problems_.Add(relative, problem);
        published_.insert(relative);
        plan_.changedPacks.push_back(std::move(change));
    }

    void PlanDirectory(const std::string& relative) {
        const std::string installed = InstalledAs(relative);
        if (oldDirectories_.contains(installed)) return;
        if (old_.files.contains(installed)) {
            problems_.Add(relative, "is a file in OLD; the updater cannot replace a file by a folder");
        } else if (FoldersFree(relative, installed)) {
            Ship(plan_.addedDirectories, relative, true);
        }
    }

    // Two NEW files the updater cannot keep apart (it ignores letter case) fail when either ships.
    void CheckLetterCase() {
        std::map<std::string, std::vector<std::string>> byFolded;
        for (const auto& [path, size] : new_.files) byFolded[platform::LowerAscii(path)].push_back(path);
        for (const auto& [folded, paths] : byFolded) {
            if (paths.size() < 2) continue;
            for (const std::string& path : paths) {
                if (published_.contains(path)) {
                    problems_.Add(paths.front() + " and " + paths.back(),
                                  "differ only in letter case, which the updater ignores: one would overwrite the other");
                    break;
                }
            }
        }
    }

    fs::path oldRoot_;
    fs::path newRoot_;
    std::uint32_t revision_;
    ProgressLine& progress_;
    TreeListing old_;
    TreeListing new_;
    std::set<std::string> oldDirectories_;
    std::set<std::string> matchedOld_;
    std::set<std::string> published_;
    ProblemList problems_;
    PublishPlan plan_;
};

}  // namespace

PublishPlan PlanRevision(const fs::path& oldRoot, const fs::path& newRoot, std::uint32_t revision,
                         ProgressLine& progress) {
    return Planner(oldRoot, newRoot, revision, progress).Run();
}
