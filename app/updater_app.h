// The application object: the whole start-up of the updater.
#pragma once

#include <string>

#include "app/command_line.h"
#include "platform/instance_lock.h"
#include "platform/process_list.h"
#include "platform/skin_player.h"

// The services start-up uses that tests replace.
struct StartupServices {
    platform::SkinPlayerRegistry& skinPlayers;
    const platform::ProcessLister& processes;
};

// The updater's application object. Made by main, used on the main thread. InitInstance runs
// start-up in its fixed order and ends the process through FatalExit on any failure; ExitInstance
// releases the single-instance lock.
class CUpdaterApp {
public:
    // The run log's name in the installation directory.
    static constexpr const char* kRunLogName = "updater.log";
    // Name of the single-instance lock (the updater's named mutex on Windows).
    static constexpr const char* kInstanceLockName = "urScoryhb$%&%%^@&^*($#";
    // The fixed notice shown in manual mode ("updating manually").
    static constexpr const char* kManualModeNotice = "수동으로 갱신합니다";

    // Installation directory → current directory → command line → configuration and its
    // Revisions address → options → single instance → skin player → foreign-process warning →
    // manual-mode notice. Returns false when start-up is over; main then runs the main dialog
    // (ui/ lies above this layer).
    // The run log (updater.log in the installation directory) is opened first, and its first
    // line after the run's start names `startupNote` (version, front-end), the command line and
    // the directory.
    bool InitInstance(const CommandLine& commandLine, StartupServices services, const std::string& startupNote = {});
    // Releases the single-instance lock; returns the process's exit code, the dialog's `outcome`.
    int ExitInstance(int outcome);

private:
    void AcquireSingleInstance();

    platform::InstanceLock instanceLock_;
};
