// patchtool pack merge: MergePack of a source pack into a pack, without staging files left.
#include <cstdio>
#include <filesystem>

#include "archive/pack_merge.h"
#include "tools/commands.h"
#include "rules/counted.h"
#include "tools/failure_report.h"

namespace {

// Counts the merged entries and keeps the failure's text for the report.
class ToolMergeObserver : public PackMergeObserver {
public:
    explicit ToolMergeObserver(const std::string& pack) : pack_(pack) {}
    void OnEntryMerged(int /*index*/, int /*count*/) override { ++merged_; }
    void OnFailure(const std::exception& failure) override { cause_ = CauseOf(failure, pack_); }
    int Merged() const { return merged_; }
    const std::string& Cause() const { return cause_; }

private:
    const std::string& pack_;
    int merged_ = 0;
    std::string cause_;
};

}  // namespace

int PackMergeCommand(const CommandArguments& args) {
    const std::string& pack = args.operands[0];
    const std::string& source = args.operands[1];
    const std::string backup = pack + ".backup";
    std::error_code ignored;
    const bool olderBackup = std::filesystem::exists(backup, ignored);
    ToolMergeObserver observer(pack);
    if (!MergePack(pack, source, observer)) {
        std::string cause = observer.Cause().empty() ? "merge stopped" : observer.Cause();
        if (!olderBackup && std::filesystem::exists(backup, ignored)) {
            cause += "; the pack before the merge is kept as " + backup;
        }
        ReportFailure(pack, cause);
        return kExitFailure;
    }
    // A tool run has no staging passes after it: the backup this merge made is not needed.
    if (!olderBackup) std::filesystem::remove(backup, ignored);
    std::printf("%s: %s merged from %s\n", pack.c_str(),
                Counted(static_cast<std::uint64_t>(observer.Merged()), "entry", "entries").c_str(), source.c_str());
    return kExitSuccess;
}
