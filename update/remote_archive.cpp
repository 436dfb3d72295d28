// Reading a patch archive on the server in ranges into a sparse copy.
#include "update/remote_archive.h"

#include <algorithm>
#include <cstdlib>

#include "archive/zip_directory_place.h"
#include "archive/zip_entry_spans.h"
#include "archive/zip_exception.h"
#include "platform/binary_file.h"
#include "platform/exception.h"

namespace update {
namespace {

// ".zip" is the last volume; ".zNN" comes in the order of its number.
unsigned VolumeOrder(const std::string& name) {
    const auto dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (extension == "zip" || extension.size() < 2 || extension[0] != 'z') return 0x10000;
    return static_cast<unsigned>(std::strtoul(extension.c_str() + 1, nullptr, 10));
}

}  // namespace

RemoteArchive::RemoteArchive(net::HttpConnection& connection, std::string serverPath, std::string scratch,
                             std::vector<IndexPatchFile> volumes)
    : connection_(connection), serverPath_(std::move(serverPath)), scratch_(std::move(scratch)) {
    std::sort(volumes.begin(), volumes.end(), [](const IndexPatchFile& a, const IndexPatchFile& b) {
        return VolumeOrder(a.name) < VolumeOrder(b.name);
    });
    std::uint64_t start = 0;
    for (IndexPatchFile& file : volumes) {
        volumes_.push_back({std::move(file.name), file.size, start, nullptr});
        start += file.size;
    }
}

RemoteArchive::~RemoteArchive() = default;

std::vector<std::string> RemoteArchive::Files() const {
    std::vector<std::string> files;
    for (const Volume& volume : volumes_) files.push_back(scratch_ + "/" + volume.name);
    return files;
}

CZipContainer& RemoteArchive::Open() {
    if (volumes_.empty()) throw CZipException(CZipException::kBadZipFile, scratch_);
    // The copy starts as holes of the published sizes: positions in it are the server's.
    for (const Volume& volume : volumes_) {
        platform::BinaryFile copy = platform::OpenBinaryFile(scratch_ + "/" + volume.name, platform::BinaryFile::Mode::Create);
        copy.Truncate(volume.size);
        copy.Close();
    }
    const Volume& last = volumes_.back();
    const std::uint64_t tail = std::min(last.size, kTailBytes);
    Fetch(last.start + last.size - tail, tail);
    const std::string path = scratch_ + "/" + last.name;
    const DirectoryPlace place = LocateDirectory(path);
    directoryStart_ = RunPosition(place.volume, place.start);
    Fetch(directoryStart_, place.size);
    archive_.Open(path, CZipContainer::zipOpenReadOnly);
    const std::uint64_t bytesBefore = archive_.GetLayout().bytesBefore;
    for (const CZipEntry& entry : EntriesOf(archive_)) {
        entryStarts_.push_back(RunPosition(entry.volumeNumber, bytesBefore + entry.localHeaderOffset));
    }
    std::sort(entryStarts_.begin(), entryStarts_.end());
    return archive_;
}

void RemoteArchive::FetchEntry(int index) {
    CZipEntry entry;
    if (!archive_.GetEntryInfo(entry, index)) throw CZipException(CZipException::kBadZipFile, scratch_);
    const std::uint64_t start = RunPosition(entry.volumeNumber, archive_.GetLayout().bytesBefore + entry.localHeaderOffset);
    const auto next = std::upper_bound(entryStarts_.begin(), entryStarts_.end(), start);
    const std::uint64_t end = next == entryStarts_.end() ? directoryStart_ : std::min(*next, directoryStart_);
    if (end <= start) throw CZipException(CZipException::kBadZipFile, scratch_);
    Fetch(start, end - start);
}

std::uint64_t RemoteArchive::RunPosition(std::uint32_t volume, std::uint64_t position) const {
    if (volume >= volumes_.size() || position > volumes_[volume].size) {
        throw CZipException(CZipException::kBadZipFile, scratch_);
    }
    return volumes_[volume].start + position;
}

void RemoteArchive::Fetch(std::uint64_t first, std::uint64_t length) {
    const std::uint64_t end = first + length;
    std::uint64_t position = first;
    while (position < end) {
        auto next = have_.upper_bound(position);
        if (next != have_.begin() && std::prev(next)->second > position) {
            position = std::prev(next)->second;
            continue;
        }
        const std::uint64_t gapEnd = next == have_.end() ? end : std::min(end, next->first);
        for (Volume& volume : volumes_) {
            const std::uint64_t from = std::max(position, volume.start);
            const std::uint64_t to = std::min(gapEnd, volume.start + volume.size);
            if (from < to) FetchFromVolume(volume, from - volume.start, to - from);
        }
        have_[position] = gapEnd;
        position = gapEnd;
    }
}

void RemoteArchive::FetchFromVolume(Volume& volume, std::uint64_t first, std::uint64_t length) {
    if (!volume.reader) volume.reader = std::make_unique<net::RangeReader>(connection_, serverPath_ + volume.name);
    platform::BinaryFile copy = platform::OpenBinaryFile(scratch_ + "/" + volume.name, platform::BinaryFile::Mode::ReadWrite);
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t part = std::min(length - done, net::RangeReader::kMaxRangeBytes);
        const std::string bytes = volume.reader->Read(first + done, part);
        if (volume.reader->Size() != volume.size) {
            net::RangeFailure failure(connection_.UrlOf(serverPath_ + volume.name) +
                                      ": its size on the server is not the one the release index gives");
            failure.replaced = true;
            throw failure;
        }
        copy.WriteAt(bytes.data(), bytes.size(), first + done);
        done += part;
        fetched_ += part;
    }
    copy.Close();
}

}  // namespace update
