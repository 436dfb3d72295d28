// CUpdaterApp: start-up in its fixed order.
#include "app/updater_app.h"

#include <cerrno>
#include <cstdio>

#include "platform/run_log.h"
#include "settings/app_globals.h"
#include "settings/download_rate.h"
#include "settings/settings_file_cause.h"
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

// Opens the run log beside the settings files and names what this run was started with. A log
// that cannot be opened costs the run nothing but one warning.
void StartRunLog(const CommandLine& commandLine, const std::string& startupNote) {
    const std::string path = ModuleDir + CUpdaterApp::kRunLogName;
    if (!platform::OpenRunLog(path)) {
        std::fprintf(stderr, "updater: no run log: %s\n", FileErrorCause(path, errno).c_str());
        return;
    }
    std::string arguments;
    for (const std::string& word : commandLine.words) arguments += " '" + word + "'";
    platform::LogLine("start: " + (startupNote.empty() ? std::string("updater") : startupNote) +
                      ", arguments:" + (arguments.empty() ? std::string(" none") : arguments) +
                      ", directory " + ModuleDir);
}

}  // namespace

bool CUpdaterApp::InitInstance(const CommandLine& commandLine, StartupServices services,
                               const std::string& startupNote) {
    ModuleDir = commandLine.directory ? platform::AsDirectoryPath(*commandLine.directory)
                                      : platform::ExecutableDirectory();
    StartRunLog(commandLine, startupNote);
    // Not checked: every file is opened by absolute path, so a failure shows up there.
    [[maybe_unused]] const bool changed = platform::SetCurrentDirectory(ModuleDir);
    if (commandLine.manualMode) ManualMode = 1;
    if (commandLine.verify) VerifyMode = 1;
    if (commandLine.repair) VerifyMode = 2;
    if (commandLine.directory) CheckGivenDirectory();
    LoadConfig();
    if (commandLine.limitRate) MaxDownloadRate = *commandLine.limitRate;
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
