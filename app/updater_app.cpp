// CUpdaterApp: start-up in its fixed order.
#include "app/updater_app.h"

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "app/foreign_process_warning.h"
#include "app/revisions_address_check.h"
#include "app/skin_player_check.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "platform/current_directory.h"
#include "platform/file_status.h"
#include "platform/message_box.h"
#include "platform/module_path.h"

namespace {

// A --dir that names no directory: the configuration's box, with the directory as its cause, since
// nothing of the installation can be read there.
void CheckGivenDirectory() {
    const auto status = platform::GetFileStatus(ModuleDir);
    if (status && status->kind == platform::FileKind::Directory) return;
    FatalExit("Updater", kSiteConfigMissing,
              WithCause(kConfigMissingText, "The directory " + ModuleDir + " given with --dir does not exist."));
}

}  // namespace

bool CUpdaterApp::InitInstance(const CommandLine& commandLine, StartupServices services) {
    ModuleDir = commandLine.directory ? platform::AsDirectoryPath(*commandLine.directory)
                                      : platform::ExecutableDirectory();
    // Not checked: every file is opened by absolute path, so a failure shows up there.
    [[maybe_unused]] const bool changed = platform::SetCurrentDirectory(ModuleDir);
    if (commandLine.manualMode) ManualMode = 1;
    if (commandLine.verify) VerifyMode = 1;
    if (commandLine.directory) CheckGivenDirectory();
    LoadConfig();
    CheckRevisionsAddress();
    LoadOptions();
    AcquireSingleInstance();
    CheckSkinPlayer(services.skinPlayers);
    WarnAboutForeignProcesses(services.processes);
    if (ManualMode == 1) {
        platform::MessageBox(kManualModeNotice, platform::ApplicationName(),
                             platform::kNoticeBoxFlags);
    }
    return false;
}

int CUpdaterApp::ExitInstance(int outcome) {
    instanceLock_.Release();
    return outcome;
}

void CUpdaterApp::AcquireSingleInstance() {
    using Result = platform::InstanceLock::Result;
    switch (instanceLock_.Acquire(platform::InstanceLock::DefaultDirectory(), kInstanceLockName)) {
        case Result::Acquired: return;
        case Result::HeldElsewhere:
            FatalExit("Updater", 214, UpdaterConfig.DuplicatedRunImpossible);
        case Result::CannotCreate:
            FatalExit("Updater", 217, UpdaterConfig.DuplicatedRunImpossible);
    }
}
