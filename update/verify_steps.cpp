// Fetching the installed revision's index, and checking the installation with progress.
#include "update/verify_steps.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "platform/message_box.h"
#include "platform/module_path.h"
#include "settings/app_globals.h"
#include "settings/local_revision.h"
#include "update/release_index_fetch.h"
#include "update/release_refused.h"
#include "update/staging_passes.h"
#include "update/update_run.h"

namespace update {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kNamesInBox = 20;
constexpr std::uint64_t kMiB = 1024 * 1024;

std::nullopt_t NoIndex(RunState& run, const std::string& action, const std::string& cause) {
    CloseConnection(run);
    SetStatus(run, "Cannot verify", cause);
    platform::MessageBox("The installation cannot be " + action + ": " + cause, platform::ApplicationName(),
                         platform::kFailureBoxFlags);
    return std::nullopt;
}

// Shows how far the check has come: files and megabytes on the status line, bytes on the bars.
void ShowProgress(RunState& run, const CheckProgress& progress, std::uint64_t items, std::uint64_t bytes) {
    const std::uint64_t done = progress.bytesDone.load();
    const int percent = bytes == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done, bytes) * 100 / bytes);
    SetStatus(run, "Verifying", std::to_string(progress.itemsDone.load()) + " of " + std::to_string(items) + " files, " +
                                    std::to_string(done / kMiB) + " of " + std::to_string(bytes / kMiB) + " MB");
    run.events.TotalPercent(percent);
    run.events.FilePercent(percent);
    run.events.FileAmount(static_cast<int>(progress.itemsDone.load()), static_cast<int>(items), AmountKind::Items);
}

}  // namespace

std::optional<ReleaseIndex> InstalledIndex(RunState& run, const std::string& action) {
    SetStatus(run, "Verifying", "");
    run.events.TotalPercent(0);
    RecoverStaging(run);
    Connect(run);
    const int revision = ReadLocalRevision();
    if (revision <= 0) return NoIndex(run, action, "no revision is installed here (updater.revision.txt)");
    const std::string name = ReleaseIndexName(static_cast<std::uint32_t>(revision));
    const std::string release = FetchSignedRelease(run);
    if (!release.empty()) return NoIndex(run, action, "the release is refused: " + release);
    std::optional<ReleaseIndex> index;
    try {
        index = FetchReleaseIndex(run, static_cast<std::uint32_t>(revision));
    } catch (const ReleaseRefused& refused) {
        return NoIndex(run, action, refused.what());
    } catch (const ReleaseIndexError& error) {
        return NoIndex(run, action, name + ": " + error.what());
    }
    if (!index) {
        return NoIndex(run, action,
                        "the server gives no " + name + (run.transferFailure.empty() ? "" : " (" + run.transferFailure + ")"));
    }
    if (index->revision != static_cast<std::uint32_t>(revision)) {
        return NoIndex(run, action, name + " is the index of revision " + std::to_string(index->revision));
    }
    CloseConnection(run);
    return index;
}

std::optional<std::vector<Damage>> CheckWithProgress(RunState& run, const ReleaseIndex& index) {
    const std::uint64_t items = CheckItems(index);
    const std::uint64_t bytes = CheckBytes(index);
    CheckProgress progress;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    auto check = std::async(std::launch::async, [&] {
        return CheckInstallation(ModuleDir, index, threads, run.stopRequested, progress);
    });
    while (check.wait_for(100ms) != std::future_status::ready) ShowProgress(run, progress, items, bytes);
    std::vector<Damage> damage = check.get();
    if (run.stopRequested.Requested()) return std::nullopt;
    ShowProgress(run, progress, items, bytes);
    for (const Damage& item : damage) SetStatus(run, "Damaged", item.path + ": " + item.reason);
    return damage;
}

std::string NamedInBox(const std::vector<Damage>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < kNamesInBox; ++i) {
        text += "\n" + items[i].path + " (" + items[i].reason + ")";
    }
    if (items.size() > kNamesInBox) text += "\n... and " + std::to_string(items.size() - kNamesInBox) + " more";
    return text;
}

std::string DamageText(const std::vector<Damage>& damage, std::uint64_t items) {
    if (damage.empty()) return "All " + std::to_string(items) + " files of the installation are intact.";
    return std::to_string(damage.size()) + (damage.size() == 1 ? " file is" : " files are") + " damaged or missing:" +
           NamedInBox(damage);
}

}  // namespace update
