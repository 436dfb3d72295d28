// Writing a new entry at the end of the archive: local header, encryption header, deflate.
#include <algorithm>
#include <climits>
#include <cstring>

#include "archive/zip64_fields.h"
#include "archive/zip_container.h"
#include "archive/zip_crc.h"
#include "archive/zip_directory.h"
#include "archive/zip_names.h"
#include "archive/zip_records.h"
#include "archive/zip_stream_state.h"
#include "platform/file_status.h"

namespace {

// Upper limit for the name, extra field and comment of an entry, because each of their lengths is
// stored in a 16-bit field; StartNewEntry fails with kTooLongField above it.
constexpr std::size_t kMaxField = 0xFFFF;
// Sizes from this value on do not fit a classic field (which then says "see the Zip64 field").
constexpr std::uint64_t kFirstWide = zip64::kSaturated32;
// The enciphered prefix written before an encrypted entry's data; it counts toward the entry's
// compressed size.
constexpr std::size_t kEncryptionHeaderSize = 12;
// Bytes of the Zip64 block reserved in a local header: id, length, both sizes.
constexpr std::size_t kLocalZip64Size = 4 + 16;
// High byte is the host number, low byte the spec version 20, the same as the default
// versionMadeBy.
constexpr std::uint16_t kVersionMadeByNtfs = (11 << 8) | 20;

// Maps a deflate level to the general-purpose flag bits 1 and 2: level 1 gives 6 (super fast), 2
// gives 4 (fast), 8 and 9 give 2 (maximum), and every other level, including -1 for zlib's
// default, gives 0 (normal).
std::uint16_t DeflateOptionFlags(int level) {
    if (level == 1) return 6;
    if (level == 2) return 4;
    if (level == 8 || level == 9) return 2;
    return 0;
}

// Whether the data of an entry announced as size bytes may need 8-byte sizes once deflated and
// enciphered: deflate may grow data a little (zlib's bound), the cipher adds its header.
bool MayNeedWideSizes(std::uint64_t size) {
    // The size is capped at zip64::kMaxValue before the cast to uLong. The check runs for every
    // entry, stored or not, encrypted or not, so the Zip64 block is reserved whenever the worst
    // case could cross the limit.
    const std::uint64_t bound = compressBound(static_cast<uLong>(std::min<std::uint64_t>(size, zip64::kMaxValue)));
    return zip64::SizeNeedsZip64(bound + kEncryptionHeaderSize);
}

}  // namespace

// A streamed entry: the caller passes raw data to WriteNewEntry and then calls CloseNewEntry,
// which computes the CRC and sizes.
bool CZipContainer::OpenNewEntry(const CZipEntry& source, int level, const std::string& sourcePath) {
    return StartNewEntry(source, level, sourcePath, false);
}

bool CZipContainer::AddPreparedEntry(const CZipEntry& record, const PreparedData& data, int level,
                                     const std::string& sourcePath) {
    CZipEntry announced = record;
    // The real size is announced so that StartNewEntry reserves a Zip64 block when the data may
    // need one.
    announced.uncompressedSize = data.uncompressedSize;
    // Level 0 would force the stored method, so deflated data with level 0 is mapped to -1.
    // Undeflated data gets 0. For prepared data the level only selects the flag bits.
    if (!StartNewEntry(announced, data.deflated ? (level == 0 ? -1 : level) : 0, sourcePath, true)) return false;
    WritePreparedEntry(data.bytes, data.size);
    return ClosePreparedEntry(data.crc32, data.uncompressedSize);
}

// Level 0 keeps a stored record stored. With -1, any other method becomes deflate. The caller then
// passes the finished bytes to WritePreparedEntry and ends with ClosePreparedEntry.
bool CZipContainer::OpenPreparedEntry(const CZipEntry& record) {
    return StartNewEntry(record, record.method == 0 ? 0 : -1, {}, true);
}

// The bytes are the final compressed data, so no CRC is computed here; ClosePreparedEntry supplies
// it.
bool CZipContainer::WritePreparedEntry(const void* bytes, std::size_t size) {
    if (openState_ != stateWriting || !stream_->prepared || (bytes == nullptr && size > 0)) return false;
    CZipStreamState& s = *stream_;
    const auto* in = static_cast<const unsigned char*>(bytes);
    // Encode works in place and the caller's data is const, so each slice is copied into the
    // stream buffer first. WriteHeld enciphers it, writes it and adds it to dataOut.
    if (s.encrypted) {
        // Through the buffer, where the data is enciphered.
        for (std::size_t at = 0; at < size;) {
            const std::size_t take = std::min(size - at, kTransferBufferSize);
            std::memcpy(s.buffer.get(), in + at, take);
            s.held = take;
            WriteHeld();
            at += take;
        }
    } else {
        store_.Write(in, size);
        s.dataOut += size;
    }
    return true;
}

// No raw data passed through this entry, so dataIn is set from the caller's size. CloseNewEntry
// then checks the limits and writes the descriptor and local header from these values.
bool CZipContainer::ClosePreparedEntry(std::uint32_t crc32, std::uint64_t uncompressedSize) {
    if (openState_ != stateWriting || !stream_->prepared) return false;
    stream_->dataIn = uncompressedSize;
    directory_->items[static_cast<std::size_t>(current_)].entry.crc32 = crc32;
    return CloseNewEntry();
}

// Writes the local header at the end of the store with a zero CRC and zero sizes, then the
// encryption prefix, then starts deflate. Only after all of that succeeds is the entry added to
// the directory and the state set to writing.
bool CZipContainer::StartNewEntry(const CZipEntry& source, int level, const std::string& sourcePath, bool prepared) {
    if (!CanModify() || openState_ != stateNone || GetCount() >= kMaxEntries) return false;
    CZipEntry entry = source;
    // A source file overrides the record's time and attributes: the directory or archive
    // attribute, plus read-only when it has no write bit.
    if (!sourcePath.empty()) {
        const auto status = platform::GetFileStatus(sourcePath);
        if (!status) return false;
        entry.SetTime(static_cast<std::time_t>(status->modifiedSeconds));
        entry.externalAttributes = status->kind == platform::FileKind::Directory ? CZipEntry::kAttributeDirectory
                                                                                 : CZipEntry::kAttributeArchive;
        if ((status->permissions & platform::kAnyWrite) == 0) entry.externalAttributes |= CZipEntry::kAttributeReadOnly;
    }
    // A nameless entry is named from the count, so the third entry of an archive becomes "file3".
    if (entry.name.empty()) entry.name = "file" + std::to_string(GetCount() + 1);
    const std::string storedName = entry.rawName ? entry.name : zip_names::NativeToStored(entry.name);
    if (!entry.rawName) entry.name = storedName;  // native and stored forms agree on "/" here
    // The Zip64 block is the writer's own: one from the record given is dropped.
    entry.extraField = zip64::WithoutExtra(entry.extraField);
    const bool wide = MayNeedWideSizes(entry.uncompressedSize);
    // The reserved block counts toward the extra field's 16-bit length, so a 65520-byte extra
    // field plus 20 bytes would fail.
    if (storedName.size() > kMaxField || entry.extraField.size() + (wide ? kLocalZip64Size : 0) > kMaxField ||
        entry.comment.size() > kMaxField) {
        Fail(CZipException::kTooLongField);
    }
    // An out-of-range level falls back to zlib's default.
    if (level < -1 || level > 9) level = -1;

    entry.signature = zip_records::kCentralSignature;
    entry.versionMadeBy = 20;
    entry.versionNeeded = 20;
    entry.internalAttributes = 0;
    if (wide) entry.versionNeeded = zip64::kVersionNeeded;
    // These zeroes go into the local header as placeholders; PatchLocalHeader writes the real
    // values at close.
    entry.crc32 = 0;
    entry.compressedSize = 0;
    entry.uncompressedSize = 0;
    entry.volumeNumber = 0;
    // Level 0 means stored. Every other method is written as deflate.
    if (level == 0) entry.method = 0;
    if (entry.method != 0) entry.method = 8;
    entry.flags = entry.method == 8 ? DeflateOptionFlags(level) : 0;
    const bool encrypted = !password_.empty();
    // A password encrypts the entry. The CRC is not known when the prefix is written, so the entry
    // uses a data descriptor. Compressed size starts at 12 to count the prefix.
    if (encrypted) {
        entry.flags |= CZipEntry::kFlagEncrypted | CZipEntry::kFlagDataDescriptor;
        entry.compressedSize = 12;
    }
    if (!entry.rawName && zip_names::NeedsUtf8Flag(storedName)) {
        entry.flags |= CZipEntry::kFlagUtf8;
        // UnZip 6.0 converts names made on host 0 (MS-DOS) from OEM even with bit 11 set;
        // host 11 (NTFS) keeps the attributes' meaning and makes it take the UTF-8 bytes.
        entry.versionMadeBy = kVersionMadeByNtfs;
    }

    CZipStreamState& s = *stream_;
    s.buffer = std::make_unique<unsigned char[]>(kTransferBufferSize);
    try {
        // The header goes at the end of the store as it is after CutOldDirectory.
        CutOldDirectory();
        s.localHeaderPosition = store_.SeekToEnd();
        zip_records::LocalHeader local;
        local.versionNeeded = entry.versionNeeded;
        local.flags = entry.flags;
        local.method = entry.method;
        local.modTime = entry.modTime;
        local.modDate = entry.modDate;
        local.crc32 = entry.crc32;
        local.compressedSize = static_cast<std::uint32_t>(entry.compressedSize);
        local.uncompressedSize = static_cast<std::uint32_t>(entry.uncompressedSize);
        std::string localExtra;
        // The classic fields are saturated, and a 20-byte block is reserved from the current zero
        // sizes. It comes before the caller's extra data, where PatchLocalHeader looks for it.
        if (wide) {
            // Both sizes go in the Zip64 block, filled in when the entry is closed.
            local.compressedSize = zip64::kSaturated32;
            local.uncompressedSize = zip64::kSaturated32;
            zip64::AppendExtra(localExtra, {entry.uncompressedSize, entry.compressedSize});
        }
        localExtra += entry.extraField;
        local.nameLength = static_cast<std::uint16_t>(storedName.size());
        local.extraLength = static_cast<std::uint16_t>(localExtra.size());
        std::string header(zip_records::LocalHeader::kSize, '\0');
        local.Serialize(reinterpret_cast<unsigned char*>(header.data()));
        header += storedName;
        header += localExtra;
        store_.Write(header.data(), header.size());
        entry.extraField.clear();  // the local header carries it; the central record none
        // Stored relative to bytesBefore, the way OpenEntry adds it back.
        entry.localHeaderOffset = s.localHeaderPosition - directory_->bytesBefore;
        s.wideDescriptor = wide;
        // PatchLocalHeader needs this length to find the Zip64 block after the name.
        s.localNameLength = storedName.size();

        s.encrypted = encrypted;
        if (encrypted) {
            s.cipher.Init(password_);
            unsigned char prefix[12];
            // The generator is created on first use and reused for later entries of the same
            // stream state.
            if (!s.random) s.random.emplace();
            for (int i = 0; i < 10; ++i) prefix[i] = static_cast<unsigned char>((*s.random)());
            // With a data descriptor the check byte is the high byte of the DOS time.
            prefix[10] = static_cast<unsigned char>(entry.modTime);
            prefix[11] = static_cast<unsigned char>(entry.modTime >> 8);
            s.cipher.Encode(prefix, sizeof prefix);
            store_.Write(prefix, sizeof prefix);
        }
        // Prepared data is already compressed, so no deflater is started. The negative window bits
        // give raw deflate, with no zlib header or trailer.
        if (entry.method == 8 && !prepared) {
            s.ResetZlib();
            const int rc = deflateInit2(&s.zlib, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            if (rc != Z_OK) Fail(rc);
            s.codec = CZipStreamState::Codec::deflating;
        }
    } catch (...) {
        AbandonStream();
        throw;
    }
    s.held = 0;
    s.dataIn = 0;
    s.dataOut = 0;
    s.prepared = prepared;
    current_ = static_cast<int>(directory_->Add(CZipDirectory::Item{std::move(entry), storedName}));
    openState_ = stateWriting;
    return true;
}

// Enciphers in place, so held bytes must not be read after this call. dataOut counts data bytes
// only; the 12-byte prefix is written separately. With nothing held, nothing is written.
void CZipContainer::WriteHeld() {
    CZipStreamState& s = *stream_;
    if (s.held == 0) return;
    if (s.encrypted) s.cipher.Encode(s.buffer.get(), s.held);
    store_.Write(s.buffer.get(), s.held);
    s.dataOut += s.held;
    s.held = 0;
}

bool CZipContainer::WriteNewEntry(const void* buffer, std::size_t length) {
    if (openState_ != stateWriting || stream_->prepared || (buffer == nullptr && length > 0)) return false;
    CZipStreamState& s = *stream_;
    CZipEntry& entry = directory_->items[static_cast<std::size_t>(current_)].entry;
    const auto* in = static_cast<const unsigned char*>(buffer);
    s.dataIn += length;
    // The limit is checked before the data is written: without the Zip64 block, input totalling
    // kFirstWide or more bytes fails.
    if (!s.wideDescriptor && s.dataIn >= kFirstWide) Fail(CZipException::kLimitExceeded);
    entry.crc32 = zip_crc::Update(entry.crc32, in, length);
    if (s.codec != CZipStreamState::Codec::deflating) {
        // Stored data collects in the buffer and is written each time the buffer fills. A
        // remainder stays held until a later call or CloseNewEntry.
        for (std::size_t at = 0; at < length;) {
            const std::size_t take = std::min(length - at, kTransferBufferSize - s.held);
            std::memcpy(s.buffer.get() + s.held, in + at, take);
            s.held += take;
            at += take;
            if (s.held == kTransferBufferSize) WriteHeld();
        }
        return true;
    }
    z_stream& z = s.zlib;
    for (std::size_t at = 0; at < length;) {
        z.next_in = const_cast<unsigned char*>(in + at);
        // avail_in is a uInt, so larger input is fed in slices.
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(length - at, UINT_MAX));
        while (z.avail_in > 0) {
            // deflate writes into the free space after the held bytes; a full buffer is written
            // out first.
            if (s.held == kTransferBufferSize) WriteHeld();
            z.next_out = s.buffer.get() + s.held;
            z.avail_out = static_cast<uInt>(kTransferBufferSize - s.held);
            const uInt inBefore = z.avail_in;
            const int rc = deflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible in this call and is not an error.
            if (rc != Z_OK && rc != Z_BUF_ERROR) Fail(rc);
            s.held = kTransferBufferSize - z.avail_out;
            at += inBefore - z.avail_in;
        }
    }
    return true;
}

// Rewrites the 12 bytes of CRC, compressed size and uncompressed size. With the Zip64 block, the
// classic fields stay saturated and the block gets uncompressed then compressed, in the order
// AppendExtra reserved them. It then seeks back to the end, so later writes append.
void CZipContainer::PatchLocalHeader(const CZipEntry& entry) {
    CZipStreamState& s = *stream_;
    unsigned char fields[12];
    zip_records::Put32(fields, entry.crc32);
    zip_records::Put32(fields + 4, s.wideDescriptor ? zip64::kSaturated32 : static_cast<std::uint32_t>(entry.compressedSize));
    zip_records::Put32(fields + 8, s.wideDescriptor ? zip64::kSaturated32 : static_cast<std::uint32_t>(entry.uncompressedSize));
    store_.Seek(s.localHeaderPosition + zip_records::LocalHeader::kCrcOffset);
    store_.Write(fields, sizeof fields);
    if (s.wideDescriptor) {
        unsigned char sizes[16];
        zip_records::Put64(sizes, entry.uncompressedSize);
        zip_records::Put64(sizes + 8, entry.compressedSize);
        // The reserved Zip64 block comes first in the local extra field, after its 4-byte head.
        store_.Seek(s.localHeaderPosition + zip_records::LocalHeader::kSize + s.localNameLength + 4);
        store_.Write(sizes, sizeof sizes);
    }
    store_.Flush();
    store_.SeekToEnd();
}

bool CZipContainer::CloseNewEntry() {
    if (openState_ != stateWriting) return false;
    CZipStreamState& s = *stream_;
    CZipEntry& entry = directory_->items[static_cast<std::size_t>(current_)].entry;
    if (s.codec == CZipStreamState::Codec::deflating) {
        z_stream& z = s.zlib;
        // With no input left, Z_FINISH is repeated until Z_STREAM_END, and each full buffer is
        // written out.
        z.next_in = nullptr;
        z.avail_in = 0;
        for (;;) {
            if (s.held == kTransferBufferSize) WriteHeld();
            z.next_out = s.buffer.get() + s.held;
            z.avail_out = static_cast<uInt>(kTransferBufferSize - s.held);
            const int rc = deflate(&z, Z_FINISH);
            s.held = kTransferBufferSize - z.avail_out;
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) Fail(rc);
        }
    }
    WriteHeld();
    s.EndZlib();
    // The starting value is 12 for an encrypted entry, else 0. For example, 1000 deflated bytes
    // encrypted give 1012.
    const std::uint64_t compressed = entry.compressedSize + s.dataOut;
    // Without the reserved Zip64 block the local header cannot say such sizes.
    if (!s.wideDescriptor && (compressed >= kFirstWide || s.dataIn >= kFirstWide)) Fail(CZipException::kLimitExceeded);
    entry.compressedSize = compressed;
    entry.uncompressedSize = s.dataIn;
    // Sizes are 8 bytes wide exactly when the local header holds a Zip64 block, which is how
    // OpenEntry reads it back.
    if (entry.HasDataDescriptor()) {
        const zip_records::DataDescriptor fields{entry.crc32, entry.compressedSize, entry.uncompressedSize};
        unsigned char descriptor[4 + zip_records::DataDescriptor::kWideSize];
        zip_records::Put32(descriptor, zip_records::kDescriptorSignature);
        fields.Serialize(descriptor + 4, s.wideDescriptor);
        // Only enciphered entries get a descriptor from us, and those carry its signature.
        store_.Write(descriptor, 4 + fields.Size(s.wideDescriptor));
    }
    // The local header gets the real values too, so readers that trust it see the right sizes.
    PatchLocalHeader(entry);
    store_.Flush();
    AbandonStream();
    return true;
}

// Removes the open entry from the directory and cuts the store at its local header, dropping
// everything written for it.
void CZipContainer::DropUnfinishedEntry() noexcept {
    const auto position = static_cast<std::size_t>(current_);
    // Read before AbandonStream so the value does not depend on what that call leaves in the
    // stream state.
    const std::uint64_t headerPosition = stream_->localHeaderPosition;
    AbandonStream();
    directory_->Remove(position);
    try {
        store_.SetLength(headerPosition);
    } catch (const platform::Exception&) {
        // The bytes stay as unreferenced data before the directory: readers go by offsets.
    }
}
