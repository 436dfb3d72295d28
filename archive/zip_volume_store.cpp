// Volume store: read-ahead and write buffering, volume naming and switching for split archives.
#include "archive/zip_volume_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "archive/zip_exception.h"
#include "archive/zip_records.h"
#include "platform/exception.h"
#include "platform/file_status.h"
#include "platform/file_system.h"

namespace {

// Volume numbers are 16-bit fields of the records.
constexpr int kMaxVolume = 0xFFFF;
// While volumes are being created none of them is the last one yet: all are named T.zNN.
constexpr int kLastNotKnown = -1;

// Directory part (with its trailing "/") and title (file name without extension) of a path.
void SplitPath(const std::string& path, std::string& directory, std::string& title) {
    const auto slash = path.find_last_of('/');
    directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    title = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

}  // namespace

CZipVolumeStore::CZipVolumeStore() = default;
CZipVolumeStore::~CZipVolumeStore() = default;

void CZipVolumeStore::Open(const std::string& path, OpenMode mode, std::uint64_t volumeSize) {
    using FileMode = platform::BinaryFile::Mode;
    const auto flags = mode == openReadOnly                        ? FileMode::Read
                       : mode == create || mode == createVolumes ? FileMode::Create
                                                                   : FileMode::ReadWrite;
    const std::string firstFile = mode == createVolumes ? VolumeName(path, 0, kLastNotKnown) : path;
    if (!file_.Open(firstFile, flags)) throw platform::FileException(file_.LastError(), firstFile);
    archivePath_ = path;
    open_ = true;
    readOnly_ = mode == openReadOnly;
    splitMode_ = mode == create ? single : mode == createVolumes ? creatingVolumes : undecided;
    volumeSize_ = mode == createVolumes ? volumeSize : 0;
    lastVolume_ = 0;
    currentVolume_ = 0;
    filePosition_ = 0;
    readPos_ = readLen_ = 0;
    writeHeld_ = 0;
    if (!readOnly_) writeBuffer_ = std::make_unique<unsigned char[]>(kWriteBufferSize);
    readBuffer_ = std::make_unique<unsigned char[]>(kReadBufferSize);
    if (splitMode_ == creatingVolumes) {
        unsigned char signature[4];
        zip_records::Put32(signature, zip_records::kSplitSignature);
        StartRecord(sizeof signature);
        Write(signature, sizeof signature);
    }
}

void CZipVolumeStore::SetVolumeCount(std::uint16_t lastVolume) {
    currentVolume_ = lastVolume;
    if (lastVolume == 0) {
        splitMode_ = single;
        return;
    }
    // No drive on this platform is removable in the archive's sense: volumes are files.
    splitMode_ = volumeFiles;
    lastVolume_ = lastVolume;
    writeBuffer_.reset();  // nothing is ever added to an existing split archive
    writeHeld_ = 0;
    readOnly_ = true;
}

std::string CZipVolumeStore::VolumeName(const std::string& path, int volume, int lastVolume) {
    std::string directory;
    std::string title;
    SplitPath(path, directory, title);
    if (volume == lastVolume) return directory + title + ".zip";
    char extension[16];
    std::snprintf(extension, sizeof extension, ".z%02d", volume + 1);
    return directory + title + extension;
}

void CZipVolumeStore::ChangeVolume(int volume) {
    if (volume == currentVolume_) return;
    if (splitMode_ != volumeFiles || volume < 0 || volume > lastVolume_) FailFormat();
    const std::string name = VolumeName(archivePath_, volume, lastVolume_);
    DropReadAhead();
    file_.Close();
    currentVolume_ = volume;
    filePosition_ = 0;
    if (!file_.Open(name, platform::BinaryFile::Mode::Read)) {
        currentVolume_ = -2;  // no volume in use: the next change opens one again
        throw platform::FileException(file_.LastError(), name);
    }
}

std::optional<std::uint64_t> CZipVolumeStore::VolumeLength(int volume) const {
    if (splitMode_ != volumeFiles || volume < 0 || volume > lastVolume_) return std::nullopt;
    const auto status = platform::GetFileStatus(VolumeName(archivePath_, volume, lastVolume_));
    if (!status) return std::nullopt;
    return status->size;
}

void CZipVolumeStore::FailFormat() const { throw CZipException(CZipException::kBadZipFile, archivePath_); }

void CZipVolumeStore::DropReadAhead() {
    if (readPos_ == readLen_) {
        readPos_ = readLen_ = 0;
        return;
    }
    // The descriptor is ahead of the logical position by the bytes not yet handed out.
    filePosition_ -= readLen_ - readPos_;
    readPos_ = readLen_ = 0;
    file_.Seek(static_cast<std::int64_t>(filePosition_), platform::BinaryFile::Origin::Begin);
}

void CZipVolumeStore::Read(void* buffer, std::size_t n, bool atOnce) {
    if (n == 0) return;
    if (!file_.IsOpen()) FailFormat();
    Flush();
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (readPos_ < readLen_) {
            const std::size_t take = std::min(n - done, readLen_ - readPos_);
            std::memcpy(out + done, readBuffer_.get() + readPos_, take);
            readPos_ += take;
            done += take;
            continue;
        }
        std::size_t got;
        if (n - done >= kReadBufferSize) {
            got = file_.Read(out + done, n - done);
            filePosition_ += got;
            done += got;
        } else {
            got = file_.Read(readBuffer_.get(), kReadBufferSize);
            filePosition_ += got;
            readPos_ = 0;
            readLen_ = got;
        }
        if (got > 0) continue;
        // The current file is exhausted: only a split archive goes on, and a fixed record part
        // must not have started in the previous volume.
        if (splitMode_ != volumeFiles || (atOnce && done > 0) || currentVolume_ >= lastVolume_) {
            FailFormat();
        }
        ChangeVolume(currentVolume_ + 1);
    }
}

void CZipVolumeStore::Write(const void* buffer, std::size_t n) {
    if (!writeBuffer_) FailFormat();
    DropReadAhead();
    const auto* in = static_cast<const unsigned char*>(buffer);
    if (splitMode_ != creatingVolumes) {
        WriteBuffered(in, n);
        return;
    }
    while (n > 0) {
        if (GetPosition() >= volumeSize_) StartNextVolume();
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(n, volumeSize_ - GetPosition()));
        WriteBuffered(in, room);
        in += room;
        n -= room;
    }
}

void CZipVolumeStore::StartRecord(std::size_t size) {
    if (splitMode_ != creatingVolumes) return;
    if (size > volumeSize_) throw CZipException(CZipException::kVolumeTooSmall, archivePath_);
    if (size > volumeSize_ - GetPosition()) StartNextVolume();
}

void CZipVolumeStore::StartNextVolume() {
    if (currentVolume_ >= kMaxVolume) throw CZipException(CZipException::kTooManyVolumes, archivePath_);
    Flush();
    file_.Close();
    // Counted even when its file cannot be made, so the writer knows which names to clean up.
    ++currentVolume_;
    filePosition_ = 0;
    const std::string name = VolumeName(archivePath_, currentVolume_, kLastNotKnown);
    if (!file_.Open(name, platform::BinaryFile::Mode::Create)) throw platform::FileException(file_.LastError(), name);
}

void CZipVolumeStore::WriteBuffered(const unsigned char* in, std::size_t n) {
    while (n > 0) {
        if (writeHeld_ == 0 && n >= kWriteBufferSize) {
            file_.Write(in, n);  // large blocks bypass the buffer
            filePosition_ += n;
            return;
        }
        const std::size_t take = std::min(n, kWriteBufferSize - writeHeld_);
        std::memcpy(writeBuffer_.get() + writeHeld_, in, take);
        writeHeld_ += take;
        in += take;
        n -= take;
        if (writeHeld_ == kWriteBufferSize) Flush();
    }
}

void CZipVolumeStore::Flush() {
    if (writeHeld_ == 0) return;
    file_.Write(writeBuffer_.get(), writeHeld_);
    filePosition_ += writeHeld_;
    writeHeld_ = 0;
}

std::uint64_t CZipVolumeStore::GetPosition() const noexcept {
    return filePosition_ - (readLen_ - readPos_) + writeHeld_;
}

void CZipVolumeStore::Seek(std::uint64_t position) {
    Flush();
    readPos_ = readLen_ = 0;
    filePosition_ = file_.Seek(static_cast<std::int64_t>(position), platform::BinaryFile::Origin::Begin);
}

std::uint64_t CZipVolumeStore::SeekToEnd() {
    Flush();
    readPos_ = readLen_ = 0;
    filePosition_ = file_.Seek(0, platform::BinaryFile::Origin::End);
    return filePosition_;
}

std::uint64_t CZipVolumeStore::GetLength() {
    Flush();
    return file_.Size();
}

void CZipVolumeStore::SetLength(std::uint64_t length) {
    Flush();
    DropReadAhead();
    file_.Truncate(length);
}

int CZipVolumeStore::IsSplit() const noexcept {
    return splitMode_ == single ? 0 : splitMode_ == creatingVolumes ? 1 : -1;
}

std::string CZipVolumeStore::GetFileTitle() const {
    if (!IsOpen()) return {};
    std::string directory;
    std::string title;
    SplitPath(file_.Path(), directory, title);
    return title;
}

void CZipVolumeStore::Close(bool afterException) {
    std::exception_ptr failure;
    if (!afterException && file_.IsOpen()) {
        try {
            Flush();
        } catch (const platform::Exception&) {
            failure = std::current_exception();
        }
    }
    const bool finishVolumes = splitMode_ == creatingVolumes && !afterException && !failure;
    const std::string lastVolumeName = VolumeName(archivePath_, currentVolume_, kLastNotKnown);
    const std::string archivePath = archivePath_;
    writeBuffer_.reset();
    readBuffer_.reset();
    writeHeld_ = 0;
    readPos_ = readLen_ = 0;
    splitMode_ = single;
    currentVolume_ = -1;
    volumeSize_ = 0;
    open_ = false;
    readOnly_ = false;
    archivePath_.clear();
    try {
        file_.Close();
    } catch (const platform::FileException&) {
        // After an exception the file is abandoned: a failing close changes nothing for the caller.
        if (!afterException && !failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    // The volume holding the end record is the archive's own file.
    if (finishVolumes && !platform::RenamePath(lastVolumeName, archivePath)) {
        throw platform::FileException(errno, archivePath);
    }
}
