// Reading and writing of updater.revision.txt.
#include "settings/local_revision.h"

#include <cerrno>
#include <optional>
#include <string>

#include "rules/revision_number.h"
#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/settings_file_cause.h"
#include "settings/updater_config.h"
#include "platform/atomic_file.h"
#include "platform/file_error_box.h"
#include "platform/read_write_file.h"

namespace {

std::string RevisionFilePath() { return ModuleDir + "updater.revision.txt"; }

}  // namespace

int ReadLocalRevision() {
    platform::ReadWriteFile file;
    std::optional<std::string> line;
    try {
        // Something other than a regular file at the path is a file error: it is reported and
        // left alone, since the installed revision cannot be known from it.
        if (!file.Open(RevisionFilePath())) {
            FatalExit("Revision", 14,
                      WithCause(UpdaterConfig.UpdaterRevisionTxtNotExist, FileErrorCause(RevisionFilePath(), errno)));
        }
        line = file.ReadFirstLine();
        // An empty file is given the revision it stands for.
        if (!line) file.Write("0");
    } catch (const platform::FileException& error) {
        platform::ShowFileErrorBox(error);
        FatalExit("Revision", 23, UpdaterConfig.UpdaterRevisionTxtNotExist);
    }
    return line ? RevisionFromLine(line->c_str()) : 0;
}

void WriteLocalRevision(int revision) {
    platform::AtomicFileWriter file(RevisionFilePath());
    if (!file.Open()) {
        FatalExit("Revision", 33,
                  WithCause(UpdaterConfig.UpdaterRevisionTxtNotExist, FileErrorCause(RevisionFilePath(), errno)));
    }
    try {
        file.Write(std::to_string(revision));
        file.Commit();
    } catch (const platform::FileException& error) {
        platform::ShowFileErrorBox(error);
        FatalExit("Revision", 41, UpdaterConfig.UpdaterRevisionTxtNotExist);
    }
}
