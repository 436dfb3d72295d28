// New archive entries from files of the disk or from fed data.
#include "tools/file_entry.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/exception.h"

namespace {

// Bytes of the traditional cipher's header in front of an enciphered entry's data.
constexpr std::uint32_t kCipherHeader = 12;

void WriteEntry(CZipContainer& archive, const CZipEntry& record, int level, const std::string& attributesFrom,
                const EntryData& data) {
    if (!archive.OpenNewEntry(record, level, attributesFrom)) {
        throw platform::FileException(errno != 0 ? errno : EIO, attributesFrom.empty() ? record.name : attributesFrom);
    }
    data([&archive](const void* bytes, std::size_t size) { archive.WriteNewEntry(bytes, size); });
    archive.CloseNewEntry();
}

bool Shrank(const CZipEntry& written) {
    const std::uint32_t header = written.IsEncrypted() ? kCipherHeader : 0;
    return written.compressedSize - header < written.uncompressedSize;
}

}  // namespace

void AddEntry(CZipContainer& archive, const CZipEntry& record, int level, const std::string& attributesFrom,
              const EntryData& data) {
    WriteEntry(archive, record, level, attributesFrom, data);
    if (level == 0) return;
    const int last = archive.GetCount() - 1;
    CZipEntry written;
    archive.GetEntryInfo(written, last);
    if (Shrank(written)) return;
    // The entry is the archive's last: removing it cuts the file back to where it began.
    if (!archive.RemoveEntry(last)) throw platform::FileException(EIO, record.name);
    WriteEntry(archive, record, 0, attributesFrom, data);
}

void AddFileEntry(CZipContainer& archive, const CZipEntry& record, const std::filesystem::path& path, int level,
                  std::vector<char>& block, const ByteProgress& progress) {
    bool again = false;
    const auto feed = [&](const EntryDataSink& sink) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw platform::FileException(errno != 0 ? errno : EIO, path.string());
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            const auto n = static_cast<std::size_t>(in.gcount());
            sink(block.data(), n);
            if (progress && !again) progress(n);
        }
        if (in.bad()) throw platform::FileException(EIO, path.string());
        again = true;
    };
    // The size is announced, so an entry that may pass 4 GiB gets room for Zip64 sizes.
    CZipEntry announced = record;
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    announced.uncompressedSize = unknown ? 0 : size;
    AddEntry(archive, announced, level, path.string(), feed);
}
