// Reading entry data: local header checks, decipher, inflate, CRC and data descriptor.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/zip64_fields.h"
#include "archive/zip_container.h"
#include "archive/zip_crc.h"
#include "archive/zip_directory.h"
#include "archive/zip_records.h"
#include "archive/zip_stream_state.h"
#include "platform/file_status.h"

namespace {

constexpr std::size_t kEncryptionHeaderSize = 12;
// Input read at once: above the volume store's own buffer, so reads go straight into this one
// instead of being copied through it.
constexpr std::size_t kInputBufferSize = 2 * CZipVolumeStore::kReadBufferSize;
// Where ReadEntryCompressed's check inflates to.
constexpr std::size_t kCheckOutputSize = 0x10000;

// The mode the entry's attributes give a file whose mode is current: the read-only attribute as
// the absence of write bits, and the execute bits of an entry made on Unix (for those who may
// read the file).
std::uint32_t ModeFor(const CZipEntry& entry, std::uint32_t current) {
    std::uint32_t mode = current;
    if ((entry.externalAttributes & CZipEntry::kAttributeReadOnly) != 0) {
        mode &= ~platform::kAnyWrite;
    } else {
        mode |= platform::kOwnerWrite;
    }
    if ((entry.versionMadeBy >> 8) == CZipEntry::kHostUnix) {
        const std::uint32_t unixMode = entry.externalAttributes >> 16;
        mode |= unixMode & platform::kAnyExecute & ((mode & platform::kAnyRead) >> 2);
    }
    return mode;
}

// Sets the entry's modification time (access time now) and mode on a file, through the three
// calls given for it: 1 when done, 0 when the time, -2 when the mode could not be set. A DOS
// date that names no day (some tools write zero) says nothing of the data: the file keeps the
// time it was written at, as other unzip programs do, instead of the entry failing for good.
template <typename SetTime, typename GetStatus, typename SetMode>
int ApplyTimeAndMode(const CZipEntry& entry, SetTime setTime, GetStatus getStatus, SetMode setMode) {
    const std::time_t modified = entry.GetTime();
    if (modified != -1 && !setTime(modified)) return 0;
    const auto status = getStatus();
    if (!status) return -2;
    const std::uint32_t mode = ModeFor(entry, status->permissions);
    if (mode != status->permissions && !setMode(mode)) return -2;
    return 1;
}

// Whether the CRC and sizes of a local header (the saturated sizes from its Zip64 extra field,
// which holds both) agree with the central record.
bool LocalSizesMatch(const zip_records::LocalHeader& local, const std::string& localExtra, const CZipEntry& entry) {
    std::uint64_t uncompressed = local.uncompressedSize;
    std::uint64_t compressed = local.compressedSize;
    if (local.uncompressedSize == zip64::kSaturated32 || local.compressedSize == zip64::kSaturated32) {
        zip64::WantedFields both;
        both.uncompressed = &uncompressed;
        both.compressed = &compressed;
        if (!zip64::ReadExtra(localExtra, both)) return false;
    }
    return local.crc32 == entry.crc32 && compressed == entry.compressedSize && uncompressed == entry.uncompressedSize;
}

}  // namespace

bool CZipContainer::OpenEntry(int index) {
    if (!store_.IsOpen() || index < 0 || index >= GetCount() || openState_ != stateNone) return false;
    const CZipDirectory::Item& item = directory_->items[static_cast<std::size_t>(index)];
    const CZipEntry& entry = item.entry;
    if (entry.IsEncrypted() && password_.empty()) return false;
    if (entry.method != 0 && entry.method != 8) Fail(CZipException::kBadZipFile);
    if (entry.IsEncrypted() && entry.compressedSize < kEncryptionHeaderSize) Fail(CZipException::kBadZipFile);

    CZipStreamState& s = *stream_;
    s.buffer = std::make_unique_for_overwrite<unsigned char[]>(kInputBufferSize);
    openState_ = stateReading;  // from here a failure leaves an entry for Close to abandon
    current_ = index;
    try {
        store_.ChangeVolume(entry.volumeNumber);
        store_.Seek(directory_->bytesBefore + entry.localHeaderOffset);
        unsigned char fixed[zip_records::LocalHeader::kSize];
        store_.Read(fixed, sizeof fixed, true);
        zip_records::LocalHeader local;
        local.Parse(fixed);
        if (local.signature != zip_records::kLocalSignature || local.flags != entry.flags ||
            local.method != entry.method || local.nameLength != item.storedName.size()) {
            Fail(CZipException::kBadZipFile);
        }
        // The local name is not compared with the central one; it only has to be there.
        std::string skipped(local.nameLength, '\0');
        store_.Read(skipped.data(), skipped.size(), true);
        directory_->localExtra.resize(local.extraLength);
        store_.Read(directory_->localExtra.data(), directory_->localExtra.size(), true);
        if (!entry.HasDataDescriptor() && !LocalSizesMatch(local, directory_->localExtra, entry)) {
            Fail(CZipException::kBadZipFile);
        }
        // After a header with Zip64 sizes the descriptor's sizes are 8 bytes wide.
        s.wideDescriptor = zip64::HasExtra(directory_->localExtra);

        s.encrypted = entry.IsEncrypted();
        s.compressedLeft = entry.compressedSize;
        if (s.encrypted) {
            s.cipher.Init(password_);
            unsigned char header[kEncryptionHeaderSize];
            store_.Read(header, sizeof header, false);
            s.cipher.Decode(header, sizeof header);
            // With a data descriptor the CRC is not known when the header is made: the check byte
            // is the high byte of the DOS time instead.
            const auto check = static_cast<unsigned char>(entry.HasDataDescriptor() ? entry.modTime >> 8 : entry.crc32 >> 24);
            if (header[kEncryptionHeaderSize - 1] != check) Fail(CZipException::kBadPassword);
            s.compressedLeft -= kEncryptionHeaderSize;
        }
        if (entry.method == 8) s.StartInflating();
    } catch (...) {
        AbandonStream();
        throw;
    }
    s.uncompressedLeft = entry.uncompressedSize;
    s.streamEnded = false;
    s.crc = 0;
    s.held = 0;
    s.inputAt = 0;
    return true;
}

void CZipContainer::RefillInput() {
    CZipStreamState& s = *stream_;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(s.compressedLeft, kInputBufferSize));
    store_.Read(s.buffer.get(), n, false);
    if (s.encrypted) s.cipher.Decode(s.buffer.get(), n);
    s.compressedLeft -= n;
    s.held = n;
    s.inputAt = 0;
}

void CZipContainer::SkipRemainingInput() {
    CZipStreamState& s = *stream_;
    while (s.compressedLeft > 0) RefillInput();
    s.held = 0;
}

std::size_t CZipContainer::ReadStored(unsigned char* out, std::size_t want) {
    CZipStreamState& s = *stream_;
    std::size_t done = 0;
    while (done < want) {
        if (s.held > 0) {
            const std::size_t take = std::min(want - done, s.held);
            std::memcpy(out + done, s.buffer.get() + s.inputAt, take);
            s.inputAt += take;
            s.held -= take;
            done += take;
            continue;
        }
        // Declared more data than the entry holds: fail instead of reading the next record.
        if (s.compressedLeft == 0) Fail(CZipException::kBadZipFile);
        const std::size_t rest = want - done;
        if (rest >= kInputBufferSize) {
            // Large reads go straight into the caller's buffer and are deciphered there.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(s.compressedLeft, rest));
            store_.Read(out + done, n, false);
            if (s.encrypted) s.cipher.Decode(out + done, n);
            s.compressedLeft -= n;
            done += n;
        } else {
            RefillInput();
        }
    }
    return done;
}

std::size_t CZipContainer::ReadDeflated(unsigned char* out, std::size_t want) {
    CZipStreamState& s = *stream_;
    std::size_t done = 0;
    while (done < want) {
        if (s.held == 0 && s.compressedLeft > 0) RefillInput();
        const CRawInflater::Step step = s.inflater->Run(s.buffer.get() + s.inputAt, s.held, out + done, want - done);
        s.inputAt += step.consumed;
        s.held -= step.consumed;
        done += step.produced;
        if (step.result == Z_STREAM_END) {
            // The stream ended before the declared size: the sizes do not add up.
            if (done < want) Fail(CZipException::kBadZipFile);
            break;
        }
        const bool progress = step.produced > 0 || step.consumed > 0;
        if (step.result == Z_OK && progress) continue;
        if (step.result != Z_OK && step.result != Z_BUF_ERROR) Fail(step.result);
        // No progress: the compressed data ran out before the stream's end.
        if (s.held == 0 && s.compressedLeft == 0) Fail(CZipException::kBadZipFile);
        if (s.held > 0) Fail(Z_BUF_ERROR);
    }
    return done;
}

std::size_t CZipContainer::ReadEntry(void* buffer, std::size_t length) {
    if (openState_ != stateReading || buffer == nullptr || length == 0) return 0;
    CZipStreamState& s = *stream_;
    auto* out = static_cast<unsigned char*>(buffer);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, s.uncompressedLeft));
    if (want == 0) {
        // Nothing left to deliver: consume the rest of the compressed data, so that a data
        // descriptor is read where it lies.
        SkipRemainingInput();
        return 0;
    }
    const std::size_t done = s.codec == CZipStreamState::Codec::inflating ? ReadDeflated(out, want) : ReadStored(out, want);
    s.crc = zip_crc::Update(s.crc, out, done);
    s.uncompressedLeft -= done;
    return done;
}

std::size_t CZipContainer::ReadEntryCompressed(void* buffer, std::size_t length) {
    if (openState_ != stateReading || buffer == nullptr || length == 0) return 0;
    CZipStreamState& s = *stream_;
    auto* out = static_cast<unsigned char*>(buffer);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, s.compressedLeft));
    if (n > 0) {
        store_.Read(out, n, false);
        if (s.encrypted) s.cipher.Decode(out, n);
        s.compressedLeft -= n;
        if (s.codec == CZipStreamState::Codec::inflating) {
            CheckDeflated(out, n);
        } else {
            CheckStored(out, n);
        }
    }
    if (s.compressedLeft == 0) CheckCompressedEnd();
    return n;
}

void CZipContainer::CheckStored(const unsigned char* data, std::size_t n) {
    CZipStreamState& s = *stream_;
    if (n > s.uncompressedLeft) Fail(CZipException::kBadZipFile);
    s.crc = zip_crc::Update(s.crc, data, n);
    s.uncompressedLeft -= n;
}

void CZipContainer::CheckDeflated(const unsigned char* data, std::size_t n) {
    CZipStreamState& s = *stream_;
    // Bytes after the end of the stream would be copied along with it.
    if (s.streamEnded) Fail(CZipException::kBadZipFile);
    if (!s.checkOutput) s.checkOutput = std::make_unique_for_overwrite<unsigned char[]>(kCheckOutputSize);
    for (std::size_t at = 0;;) {
        const CRawInflater::Step step = s.inflater->Run(data + at, n - at, s.checkOutput.get(), kCheckOutputSize);
        at += step.consumed;
        if (step.produced > s.uncompressedLeft) Fail(CZipException::kBadZipFile);
        s.crc = zip_crc::Update(s.crc, s.checkOutput.get(), step.produced);
        s.uncompressedLeft -= step.produced;
        if (step.result == Z_STREAM_END) {
            s.streamEnded = true;
            if (at < n) Fail(CZipException::kBadZipFile);
            return;
        }
        if (step.result != Z_OK && step.result != Z_BUF_ERROR) Fail(step.result);
        // A full scratch block may leave more output waiting; otherwise the input is used up.
        if (step.produced == kCheckOutputSize) continue;
        if (at == n) return;
        if (step.consumed == 0) Fail(Z_BUF_ERROR);
    }
}

void CZipContainer::CheckCompressedEnd() const {
    const CZipStreamState& s = *stream_;
    const bool deflated = s.codec == CZipStreamState::Codec::inflating;
    if (s.uncompressedLeft != 0 || (deflated && !s.streamEnded)) Fail(CZipException::kBadZipFile);
}

void CZipContainer::ReadDataDescriptor(const CZipEntry& entry) {
    zip_records::DataDescriptor descriptor;
    const std::size_t size = descriptor.Size(stream_->wideDescriptor);
    unsigned char bytes[4 + zip_records::DataDescriptor::kWideSize];
    store_.Read(bytes, 4, false);
    if (zip_records::Get32(bytes) == zip_records::kDescriptorSignature) {
        store_.Read(bytes, size, false);
    } else {
        // No signature: those four bytes were the CRC already.
        store_.Read(bytes + 4, size - 4, false);
    }
    descriptor.Parse(bytes, stream_->wideDescriptor);
    if (descriptor.crc32 != entry.crc32 || descriptor.compressedSize != entry.compressedSize ||
        descriptor.uncompressedSize != entry.uncompressedSize) {
        Fail(CZipException::kBadZipFile);
    }
}

int CZipContainer::CloseEntry(const std::string& path, bool afterException) {
    if (openState_ != stateReading) return 0;
    if (afterException) {
        AbandonStream();
        return 0;
    }
    CZipEntry finished;
    const int result = FinishEntry(finished);
    if (path.empty()) return result;
    const int applied = ApplyTimeAndMode(
        finished, [&](std::time_t t) { return platform::SetModificationTime(path, t); },
        [&] { return platform::GetFileStatus(path); },
        [&](std::uint32_t mode) { return platform::SetPermissions(path, mode); });
    return applied == 1 ? result : applied;
}

int CZipContainer::CloseEntry(const platform::UniqueFd& file) {
    if (openState_ != stateReading) return 0;
    CZipEntry finished;
    const int result = FinishEntry(finished);
    const int fd = file.Get();
    const int applied = ApplyTimeAndMode(
        finished, [fd](std::time_t t) { return platform::SetOpenFileModificationTime(fd, t); },
        [fd] { return platform::GetOpenFileStatus(fd); },
        [fd](std::uint32_t mode) { return platform::SetOpenFilePermissions(fd, mode); });
    return applied == 1 ? result : applied;
}

int CZipContainer::FinishEntry(CZipEntry& finished) {
    const CZipEntry& entry = directory_->items[static_cast<std::size_t>(current_)].entry;
    int result = -1;
    try {
        if (stream_->uncompressedLeft == 0) {
            if (stream_->crc != entry.crc32) Fail(CZipException::kBadCrc);
            SkipRemainingInput();
            result = 1;
        }
        if (entry.HasDataDescriptor()) ReadDataDescriptor(entry);
        if (result == 1) lastEntryEnd_ = store_.GetPosition();
    } catch (...) {
        AbandonStream();
        throw;
    }
    finished = entry;
    AbandonStream();
    return result;
}
