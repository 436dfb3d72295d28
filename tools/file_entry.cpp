// A file of the disk as a new archive entry.
#include "tools/file_entry.h"

#include <cerrno>
#include <fstream>

#include "platform/exception.h"

void AddFileEntry(CZipContainer& archive, const CZipEntry& record, const std::filesystem::path& path, int level,
                  std::vector<char>& block, const ByteProgress& progress) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::FileException(errno != 0 ? errno : EIO, path.string());
    // The file's modification time and attributes come from its path.
    if (!archive.OpenNewEntry(record, level, path.string())) {
        throw platform::FileException(errno != 0 ? errno : EIO, path.string());
    }
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        archive.WriteNewEntry(block.data(), n);
        if (progress) progress(n);
    }
    if (in.bad()) throw platform::FileException(EIO, path.string());
    archive.CloseNewEntry();
}
