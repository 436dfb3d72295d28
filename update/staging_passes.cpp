// The three staging passes: every decision comes from a fresh walk of the installation.
#include "update/staging_passes.h"

#include "settings/fatal_exit.h"
#include "settings/updater_config.h"
#include "files/staging_walkers.h"
#include "update/fixed_pause.h"

namespace update {

using namespace std::chrono_literals;
namespace {

constexpr const char* kModule = "UpdaterDlg_Update";
constexpr const char* kCopying = ".copying";
constexpr const char* kBackup = ".backup";
constexpr const char* kArrange = ".arrange";
constexpr const char* kSource = ".source";

[[noreturn]] void Unresolvable(int site) { FatalExit(kModule, site, UpdaterConfig.PrefixError); }

}  // namespace

void RepairStaging(RunState& run) {
    RepairStaging(run, [] {});
}

void RepairStaging(RunState& run, const std::function<void()>& settled) {
    const auto fail = [&settled](int site) {
        settled();
        Unresolvable(site);
    };
    SetStatus(run, UpdaterConfig.Repairing, "");
    run.events.FilePercent(0);
    FixedPause(100ms);
    if (!files::FindStaged(kBackup)) fail(262);
    if (files::FindStaged(kArrange)) fail(265);
    files::RestoreBackups([&run](std::uint32_t done, std::uint32_t total) {
        ReportFileProgress(run.events, done, total);
    });
    if (files::FindStaged(kBackup)) fail(273);
    run.events.FilePercent(100);
    FixedPause(100ms);
    settled();
}

void ArrangeStaging(RunState& /*run*/) {
    if (!files::FindStaged(kArrange)) Unresolvable(282);
    // Backups still present join the ones being discarded: the revision they guard is committed.
    files::RenameBackupsForDiscard();
    if (files::FindStaged(kBackup)) Unresolvable(290);
    files::DeleteStaged(kArrange);
    if (files::FindStaged(kArrange)) Unresolvable(298);
    files::DeleteStaged(kSource);
}

void RollBackStoppedApplication(RunState& run) {
    if (files::FindStaged(kBackup)) {
        files::RestoreBackups([&run](std::uint32_t done, std::uint32_t total) {
            ReportFileProgress(run.events, done, total);
        });
        if (files::FindStaged(kBackup)) Unresolvable(273);
    }
    files::DeleteStaged(kSource);
    if (files::FindStaged(kSource)) Unresolvable(575);
}

void RecoverStaging(RunState& run) {
    if (files::FindStaged(kCopying)) {
        if (files::FindStaged(kArrange)) Unresolvable(548);
        files::DeleteStaged(kCopying);
        if (files::FindStaged(kCopying)) Unresolvable(554);
        if (files::FindStaged(kBackup)) RepairStaging(run);
    } else if (files::FindStaged(kArrange)) {
        ArrangeStaging(run);
    } else if (files::FindStaged(kBackup)) {
        RepairStaging(run);
    }
    files::DeleteStaged(kSource);
    if (files::FindStaged(kCopying)) Unresolvable(572);
    if (files::FindStaged(kBackup)) Unresolvable(573);
    if (files::FindStaged(kArrange)) Unresolvable(574);
    if (files::FindStaged(kSource)) Unresolvable(575);
    run.events.FilePercent(100);
    FixedPause(100ms);
}

}  // namespace update
