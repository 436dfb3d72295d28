// The staging walkers: each one walk of the installation acting on the files of one suffix.
#include "files/staging_walkers.h"

#include <cerrno>
#include <utility>

#include "settings/app_globals.h"
#include "files/file_finder.h"
#include "files/file_system_failure.h"
#include "platform/collation.h"
#include "platform/current_directory.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/path_case.h"

namespace files {
namespace {

constexpr const char* kBackup = ".backup";
constexpr const char* kArrange = ".arrange";

[[noreturn]] void Fail(const char* operation) { throw WalkFailure(operation, errno); }

bool BelongsTo(const std::string& name, const std::string& pattern) {
    return platform::LowerAscii(name).find(platform::LowerAscii(pattern)) != std::string::npos;
}

// name with every occurrence of suffix, in any letter case, replaced. Replacing only the
// lower-case spelling would leave "x.BACKUP" staged under its own name forever, and restore
// "x.BACKUP.backup" to a file that is still a backup.
std::string DerivedName(const std::string& name, const std::string& suffix,
                        const std::string& replacement) {
    const std::string folded = platform::LowerAscii(name);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at; (at = folded.find(suffix, from)) != std::string::npos; from = at + suffix.size()) {
        result.append(name, from, at - from).append(replacement);
    }
    return result.append(name, from, std::string::npos);
}

// Makes ModuleDir current again after a walk.
void ReturnToModuleDir(const char* operation) {
    if (!platform::SetCurrentDirectory(ModuleDir)) Fail(operation);
}

// The walkers' common part: the pattern and the one walk from ModuleDir.
class CStagingWalker : public CFileFinder {
public:
    explicit CStagingWalker(std::string pattern) : pattern_(std::move(pattern)) {}

    void Init(const char* operation) {
        Find(ModuleDir, "*.*");
        ReturnToModuleDir(operation);
    }

protected:
    bool OnFindFile(const FoundEntry& entry) override {
        return BelongsTo(entry.name, pattern_) ? OnStagedFile(entry.name) : true;
    }
    bool OnFindDirectory(const FoundEntry&) override { return true; }
    virtual bool OnStagedFile(const std::string& name) = 0;

private:
    std::string pattern_;
};

class CFinder : public CStagingWalker {
public:
    using CStagingWalker::CStagingWalker;
    bool found = false;

protected:
    // The first match answers the question for this directory.
    bool OnStagedFile(const std::string&) override {
        found = true;
        return false;
    }
};

class CFileCounter : public CStagingWalker {
public:
    using CStagingWalker::CStagingWalker;
    std::uint32_t count = 0;

protected:
    bool OnStagedFile(const std::string&) override {
        ++count;
        return true;
    }
};

// Unlinking needs no write permission on the file itself, so a read-only file goes as any other.
class CDeleter : public CStagingWalker {
public:
    using CStagingWalker::CStagingWalker;

protected:
    bool OnStagedFile(const std::string& name) override {
        if (!platform::RemoveFile(name)) Fail("CDeleter::OnFindFile()");
        return true;
    }
};

class CRenamer : public CStagingWalker {
public:
    CRenamer() : CStagingWalker(kBackup) {}

protected:
    // rename replaces an ".arrange" file of the same name: it was being discarded anyway, and
    // refusing would leave a state that every later start fails on again.
    bool OnStagedFile(const std::string& name) override {
        if (!platform::RenamePath(name, DerivedName(name, kBackup, kArrange))) {
            Fail("CRenamer::OnFindFile()");
        }
        return true;
    }
};

class CRepairer : public CStagingWalker {
public:
    using Progress = std::function<void(std::uint32_t done, std::uint32_t total)>;
    CRepairer(std::uint32_t total, const Progress& progress)
        : CStagingWalker(kBackup), total_(total), progress_(progress) {}

protected:
    // The backup takes the live file's place in one rename, so the live name is never missing;
    // the live file is found without regard to letter case, so no twin of it is made.
    bool OnStagedFile(const std::string& name) override {
        const std::string live = platform::ResolvePathCase("", DerivedName(name, kBackup, ""));
        const auto status = platform::GetLinkStatus(name);
        if (!status) Fail("CRepairer::OnFindFile()");
        // The restored file must not stay read-only, as no live file of the game is.
        if (status->kind == platform::FileKind::Regular && (status->permissions & platform::kOwnerWrite) == 0 &&
            !platform::SetPermissions(name, status->permissions | platform::kOwnerWrite)) {
            Fail("CRepairer::OnFindFile()");
        }
        if (!platform::RenamePath(name, live)) Fail("CRepairer::OnFindFile()");
        ++done_;
        progress_(done_, total_);
        return true;
    }

private:
    std::uint32_t total_;
    std::uint32_t done_ = 0;
    const Progress& progress_;
};

}  // namespace

bool FindStaged(const std::string& pattern) {
    CFinder finder(pattern);
    finder.Init("CFinder::Init()");
    return finder.found;
}

std::uint32_t CountStaged(const std::string& pattern) {
    CFileCounter counter(pattern);
    counter.Init("CFinder::Init()");
    return counter.count;
}

void DeleteStaged(const std::string& pattern) { CDeleter(pattern).Init("CDeleter::Init()"); }

void RenameBackupsForDiscard() { CRenamer().Init("CRenamer::Init()"); }

void RestoreBackups(const std::function<void(std::uint32_t done, std::uint32_t total)>& progress) {
    const std::uint32_t total = CountStaged(kBackup);
    CRepairer(total, progress).Init("CRepairer::Init()");
}

}  // namespace files
