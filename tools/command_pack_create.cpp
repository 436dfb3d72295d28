// patchtool pack create: a game pack of every file under a directory.
#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "archive/pack_merge.h"
#include "archive/zip_container.h"
#include "platform/exception.h"
#include "tools/commands.h"
#include "rules/counted.h"
#include "tools/failure_report.h"
#include "tools/file_entry.h"
#include "tools/pack_names.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 1 << 20;

// A file to pack: its path and its name in the pack ("/"-separated, relative to the root).
struct PackSource {
    fs::path path;
    std::string name;
};

// Every regular file under root except the pack being written, sorted by name (bytes).
std::vector<PackSource> CollectFiles(const fs::path& root, const fs::path& output) {
    std::vector<PackSource> files;
    const fs::path outputAbsolute = fs::absolute(output).lexically_normal();
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        if (fs::absolute(item.path()).lexically_normal() == outputAbsolute) continue;
        files.push_back({item.path(), item.path().lexically_relative(root).generic_string()});
    }
    std::sort(files.begin(), files.end(), [](const PackSource& a, const PackSource& b) { return a.name < b.name; });
    return files;
}

}  // namespace

int PackCreateCommand(const CommandArguments& args) {
    const std::string& output = args.operands[0];
    const std::string& root = args.operands[1];
    return RunReportingFailures(output, [&] {
        if (!fs::is_directory(root)) throw platform::FileException(ENOTDIR, root);
        const std::vector<PackSource> files = CollectFiles(root, output);
        std::vector<char> block(kReadBlock);
        CZipContainer pack;
        try {
            pack.KeepRawNames();
            pack.Open(output, CZipContainer::zipCreate);
            pack.SetPassword(PackPassword());
            for (const PackSource& file : files) AddFileEntry(pack, PackEntryRecord(file.name), file.path, -1, block);
            pack.Close();
        } catch (...) {
            // No half-written pack is left behind.
            pack.Close(true);
            std::error_code ignored;
            fs::remove(output, ignored);
            throw;
        }
        std::printf("%s: %s packed\n", output.c_str(), Counted(files.size(), "file", "files").c_str());
        return kExitSuccess;
    });
}
