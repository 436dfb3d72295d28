// How the read commands open an archive and name its entries.
#include "tools/archive_access.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "archive/pack_merge.h"
#include "platform/exception.h"

namespace {

std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::FileException(errno != 0 ? errno : ENOENT, path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void OpenForReading(CZipContainer& archive, const std::string& path, const CommandArguments& args) {
    const std::string password = args.pack ? std::string(PackPassword())
                                 : args.passwordFile.empty() ? std::string()
                                                             : ReadPasswordFile(args.passwordFile);
    if (args.pack) archive.KeepRawNames();
    archive.Open(path, CZipContainer::zipOpenReadOnly);
    archive.SetPassword(password);
    if (args.pack) archive.DecodeEntryNames();
}

const std::string& ShownName(const CZipEntry& entry, const CommandArguments& args) {
    return args.pack ? entry.decodedName : entry.GetName();
}

bool LacksPassword(const CZipEntry& entry, const CommandArguments& args) {
    return entry.IsEncrypted() && !args.pack && args.passwordFile.empty();
}
