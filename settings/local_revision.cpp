// Reading and writing of updater.revision.txt.
#include "settings/local_revision.h"

#include <climits>
#include <optional>
#include <string>

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/updater_config.h"
#include "platform/atomic_file.h"
#include "platform/file_error_box.h"
#include "platform/read_write_file.h"

namespace {

std::string RevisionFilePath() { return ModuleDir + "updater.revision.txt"; }

bool IsAtoiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int RevisionFromLine(const char* line) {
    while (IsAtoiBlank(*line)) ++line;
    bool negative = false;
    if (*line == '+' || *line == '-') negative = *line++ == '-';
    long long value = 0;
    // Clamped as the C runtime does, instead of overflowing.
    for (; *line >= '0' && *line <= '9'; ++line) {
        value = value * 10 + (*line - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

int ReadLocalRevision() {
    platform::ReadWriteFile file;
    if (!file.Open(RevisionFilePath())) {
        FatalExit("Revision", 14, UpdaterConfig.UpdaterRevisionTxtNotExist);
    }
    std::optional<std::string> line;
    try {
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
    if (!file.Open()) FatalExit("Revision", 33, UpdaterConfig.UpdaterRevisionTxtNotExist);
    try {
        file.Write(std::to_string(revision));
        file.Commit();
    } catch (const platform::FileException& error) {
        platform::ShowFileErrorBox(error);
        FatalExit("Revision", 41, UpdaterConfig.UpdaterRevisionTxtNotExist);
    }
}
