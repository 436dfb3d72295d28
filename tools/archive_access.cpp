// How the read commands open an archive and name its entries.
#include "tools/archive_access.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "archive/pack_merge.h"
#include "platform/exception.h"
#include "tools/failure_report.h"
#include "tools/updater_paths.h"

namespace {

std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::FileException(errno != 0 ? errno : ENOENT, path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "T.zip" for a volume name "T.zNN" (two digits or more); empty for any other name.
std::string ZipOfVolume(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.rfind(".z");
    if (dot == std::string::npos || dot == 0 || name.size() - dot < 4) return {};
    for (std::size_t i = dot + 2; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return {};
    }
    return name.substr(0, dot) + ".zip";
}

}  // namespace

bool IsPackName(const std::string& path) { return MergedAsPack(std::filesystem::path(path).filename().string()); }

void OpenForReading(CZipContainer& archive, const std::string& path, const CommandArguments& args) {
    const std::string password = args.pack ? std::string(PackPassword())
                                 : args.passwordFile.empty() ? std::string()
                                                             : ReadPasswordFile(args.passwordFile);
    if (args.pack) archive.KeepRawNames();
    try {
        archive.Open(path, CZipContainer::zipOpenReadOnly);
    } catch (const CZipException& failure) {
        const std::string zip = ZipOfVolume(path);
        if (zip.empty()) throw;
        throw std::runtime_error(CauseOf(failure, path) + ": " + std::filesystem::path(path).filename().string() +
                                 " is a volume of a split archive; give its " + zip +
                                 ", through which the volumes beside it are read");
    }
    archive.SetPassword(password);
    if (args.pack) archive.DecodeEntryNames();
}

void OpenPackForReading(CZipContainer& pack, const std::string& path) {
    CommandArguments asPack;
    asPack.pack = true;
    OpenForReading(pack, path, asPack);
}

const std::string& ShownName(const CZipEntry& entry, const CommandArguments& args) {
    return args.pack ? entry.decodedName : entry.GetName();
}

bool LacksPassword(const CZipEntry& entry, const CommandArguments& args) {
    return entry.IsEncrypted() && !args.pack && args.passwordFile.empty();
}
