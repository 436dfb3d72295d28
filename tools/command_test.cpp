// patchtool test: reads every entry and checks its CRC.
#include <cstdio>
#include <vector>

#include "tools/archive_access.h"
#include "tools/commands.h"
#include "rules/counted.h"
#include "tools/failure_report.h"

namespace {

constexpr std::size_t kReadBlock = 1 << 20;

// Reads entry index to its end; returns the failure text, empty when the data and CRC are right.
std::string TestEntry(CZipContainer& archive, const CZipEntry& entry, int index, const CommandArguments& args,
                      std::vector<unsigned char>& block) {
    if (!archive.OpenEntry(index)) return LacksPassword(entry, args) ? kLacksPasswordText : "entry cannot be opened";
    while (archive.ReadEntry(block.data(), block.size()) > 0) {
    }
    return archive.CloseEntry() == 1 ? std::string() : "data ends before its declared size";
}

}  // namespace

int TestCommand(const CommandArguments& args) {
    const std::string& path = args.operands[0];
    return RunReportingFailures(path, [&] {
        std::vector<unsigned char> block(kReadBlock);
        CZipContainer archive;
        OpenForReading(archive, path, args);
        const int count = archive.GetCount();
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            CZipEntry entry;
            archive.GetEntryInfo(entry, i);
            std::string failure;
            try {
                failure = TestEntry(archive, entry, i, args, block);
            } catch (const std::exception& error) {
                failure = CauseOf(error, path);
                // The stream state is unknown after a failure: start the archive afresh.
                archive.Close(true);
                OpenForReading(archive, path, args);
            }
            if (failure.empty()) {
                std::printf("OK %s\n", ShownName(entry, args).c_str());
            } else {
                ++failed;
                std::printf("FAILED %s: %s\n", ShownName(entry, args).c_str(), failure.c_str());
            }
        }
        archive.Close();
        if (failed == 0) {
            std::printf("%s: %s OK\n", path.c_str(), Counted(static_cast<std::uint64_t>(count), "entry", "entries").c_str());
            return kExitSuccess;
        }
        std::fflush(stdout);
        ReportFailure(path, std::to_string(failed) + " of " +
                                 Counted(static_cast<std::uint64_t>(count), "entry", "entries") + " failed");
        return kExitFailure;
    });
}
