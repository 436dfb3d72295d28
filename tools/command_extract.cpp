// patchtool extract: every entry into a directory, paths kept.
#include <filesystem>

#include "platform/path_case.h"
#include "tools/archive_access.h"
#include "tools/commands.h"
#include "tools/failure_report.h"

namespace {

// Large blocks keep the per-block cost (a read call and a write call) small against the data.
constexpr std::size_t kExtractBlock = 1 << 20;

}  // namespace

int ExtractCommand(const CommandArguments& args) {
    const std::string& path = args.operands[0];
    const std::string& directory = args.operands[1];
    return RunReportingFailures(path, [&] {
        std::filesystem::create_directories(directory);
        CZipContainer archive;
        OpenForReading(archive, path, args);
        // One folder's listing is read once for the whole archive, not once per new name.
        platform::PathCaseResolver paths;
        for (int i = 0; i < archive.GetCount(); ++i) {
            CZipEntry entry;
            archive.GetEntryInfo(entry, i);
            const std::string newName = args.pack ? entry.decodedName : std::string();
            const std::string which = "entry '" + ShownName(entry, args) + "'";
            bool extracted = false;
            try {
                extracted = archive.ExtractEntry(nullptr, i, directory, true, newName, kExtractBlock, &paths);
            } catch (const std::exception& failure) {
                ReportFailure(path, which + ": " + CauseOf(failure, path));
                return kExitFailure;
            }
            if (!extracted) {
                const std::string cause = LacksPassword(entry, args)
                                              ? std::string(kLacksPasswordText)
                                              : "its name leaves " + directory + ", or its data is incomplete";
                ReportFailure(path, which + " refused: " + cause);
                return kExitFailure;
            }
        }
        archive.Close();
        return kExitSuccess;
    });
}
