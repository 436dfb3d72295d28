// Foreign-process warning.
#include "app/foreign_process_warning.h"

#include "settings/updater_config.h"
#include "platform/collation.h"
#include "platform/message_box.h"
#include "platform/module_path.h"

void WarnAboutForeignProcesses(const platform::ProcessLister& processes) {
    const auto names = processes.ExecutableNames();
    if (!names) return;
    for (const std::string& name : *names) {
        if (platform::CollateNames(name, UpdaterConfig.Block_msnshell, false) != 0) continue;
        platform::MessageBox(UpdaterConfig.Notice_msnshell, platform::ApplicationName(),
                             platform::kFailureBoxFlags);
    }
}
