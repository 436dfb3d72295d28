// patchtool list: one line per entry with its name, method, sizes and CRC.
#include <cinttypes>
#include <cstdio>

#include "tools/archive_access.h"
#include "tools/commands.h"
#include "tools/failure_report.h"

namespace {

const char* MethodName(std::uint16_t method) {
    switch (method) {
        case 0: return "stored";
        case 8: return "deflate";
        default: return "other";
    }
}

}  // namespace

int ListCommand(const CommandArguments& args) {
    const std::string& path = args.operands[0];
    return RunReportingFailures(path, [&] {
        CZipContainer archive;
        OpenForReading(archive, path, args);
        for (int i = 0; i < archive.GetCount(); ++i) {
            CZipEntry entry;
            archive.GetEntryInfo(entry, i);
            // Tab-separated so names with blanks stay one field.
            std::printf("%s\t%s\t%" PRIu64 "\t%" PRIu64 "\t%08" PRIx32 "\n", ShownName(entry, args).c_str(),
                        MethodName(entry.method), entry.compressedSize, entry.uncompressedSize, entry.crc32);
        }
        archive.Close();
        return kExitSuccess;
    });
}
