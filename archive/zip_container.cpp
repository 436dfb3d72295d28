// Opening, looking up, committing and closing a zip archive.
#include "archive/zip_container.h"

#include <exception>

#include "archive/zip_cipher.h"
#include "archive/zip_directory.h"
#include "archive/zip_stream_state.h"
#include "platform/directory_handle.h"

CZipContainer::CZipContainer()
    : directory_(std::make_unique<CZipDirectory>()), stream_(std::make_unique<CZipStreamState>()) {}

// Only ends any entry stream without checks; no directory is written here.
CZipContainer::~CZipContainer() { AbandonStream(); }

void CZipContainer::Fail(int code) const { throw CZipException(code, store_.GetArchivePath()); }

bool CZipContainer::IsOpen() const noexcept { return store_.IsOpen(); }

void CZipContainer::SetInflateEngine(CRawInflater::Engine engine) noexcept { stream_->inflateEngine = engine; }

bool CZipContainer::CanModify() const noexcept {
    return store_.IsOpen() && !store_.IsReadOnly() && store_.IsSplit() == 0;
}

void CZipContainer::Open(const std::string& path, OpenMode mode) {
    // Already open: the current directory, password and entry state are kept.
    if (store_.IsOpen()) return;
    password_.clear();
    openState_ = stateNone;
    current_ = -1;
    const auto storeMode = mode == zipOpenReadOnly ? CZipVolumeStore::openReadOnly
                           : mode == zipCreate     ? CZipVolumeStore::create
                                                   : CZipVolumeStore::openExisting;
    store_.Open(path, storeMode);
    try {
        directory_->Clear();
        // A created archive has no directory to read; it starts empty.
        if (mode != zipCreate) directory_->Read(store_, path, keepRawNames_);
        if (findFast_) directory_->byName.Build(directory_->items);
    } catch (...) {
        directory_->Clear();
        store_.Close(true);
        throw;
    }
}

bool CZipContainer::SetPassword(std::string_view password) {
    // Refused while an entry is reading or writing; AbandonStream is what resets openState_.
    if (openState_ != stateNone) return false;
    password_.assign(password);
    return true;
}

void CZipContainer::DecodeEntryNames() {
    for (auto& item : directory_->items) {
        // The whole stored name: its zero bytes are ordinary ciphertext.
        std::string plain = CZipCipher::DecodeText(password_, item.storedName);
        // The name ends at the first zero byte of the deciphered text; with none the whole text is
        // kept.
        const auto zero = plain.find('\0');
        if (zero != std::string::npos) plain.resize(zero);
        item.entry.decodedName = std::move(plain);
    }
}

void CZipContainer::EnableFindFast(bool on) {
    // While closed nothing changes, the setting included; turning it on builds the index from the
    // current items.
    if (!store_.IsOpen() || on == findFast_) return;
    findFast_ = on;
    if (on) {
        directory_->byName.Build(directory_->items);
    } else {
        directory_->byName.Clear();
    }
}

int CZipContainer::GetCount() const noexcept { return static_cast<int>(directory_->items.size()); }

bool CZipContainer::IsDirectory(int index) const noexcept {
    if (!store_.IsOpen() || index < 0 || index >= GetCount()) return false;
    return directory_->items[static_cast<std::size_t>(index)].entry.IsDirectory();
}

bool CZipContainer::GetEntryInfo(CZipEntry& entry, int index) const {
    if (!store_.IsOpen() || index < 0 || index >= GetCount()) return false;
    entry = directory_->items[static_cast<std::size_t>(index)].entry;
    return true;
}

int CZipContainer::FindEntry(std::string_view name, bool caseSensitive) {
    if (!store_.IsOpen()) return -1;
    // The index stays on after this call.
    if (!findFast_) EnableFindFast(true);
    return directory_->byName.Find(directory_->items, name, caseSensitive);
}

ArchiveLayout CZipContainer::GetLayout() const {
    ArchiveLayout layout;
    if (!store_.IsOpen()) return layout;
    layout.bytesBefore = directory_->bytesBefore;
    // Offsets in the end record count from bytesBefore: 100 leading bytes and a directory offset
    // of 5000 give position 5100.
    layout.directoryStart = directory_->bytesBefore + directory_->end.directoryOffset;
    layout.comment = directory_->comment;
    // A nonzero volume number in the end record marks a split archive.
    layout.split = directory_->end.thisVolume != 0;
    return layout;
}

std::string CZipContainer::GetArchiveTitle() const { return store_.GetFileTitle(); }

void CZipContainer::CutOldDirectory() {
    if (!directory_->onDisk) return;
    // Truncates the file where the old directory began; clearing onDisk makes later calls do
    // nothing.
    store_.SetLength(directory_->bytesBefore + directory_->end.directoryOffset);
    directory_->onDisk = false;
}

void CZipContainer::AbandonStream() noexcept {
    stream_->EndZlib();
    stream_->buffer.reset();
    stream_->held = 0;
    stream_->inputAt = 0;
    openState_ = stateNone;
    current_ = -1;
}

void CZipContainer::Close(bool afterException) {
    if (!store_.IsOpen()) return;
    std::exception_ptr failure;
    bool abandon = afterException;
    if (!abandon) {
        // An entry being read has nothing to commit; its checks belong to CloseEntry.
        if (openState_ == stateReading) AbandonStream();
        if (openState_ == stateWriting) {
            try {
                CloseNewEntry();
            } catch (...) {
                // The first failure is kept to raise after closing; the half-written entry is
                // dropped so the directory written next leaves it out.
                failure = std::current_exception();
                DropUnfinishedEntry();
            }
        }
        try {
            directory_->Write(store_);
        } catch (...) {
            // A later failure never replaces an earlier one; a failed directory write makes the
            // store close abandoning its changes.
            if (!failure) failure = std::current_exception();
            abandon = true;
        }
    }
    // Runs on every path, after an exception too, so the stream, directory and extraction root are
    // released before the store closes.
    AbandonStream();
    directory_->Clear();
    extractionRoot_.reset();
    try {
        store_.Close(abandon);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Raised only once the archive is closed, so the container is closed whichever step failed.
    if (failure) std::rethrow_exception(failure);
}
