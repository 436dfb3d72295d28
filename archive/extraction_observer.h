// What an extraction tells its caller while an entry's data is being written.
#pragma once

#include <cstddef>
#include <cstdint>

// Implemented by the caller of CZipContainer::ExtractEntry (the update run, tests); called on the
// extracting thread only, never after ExtractEntry returns.
class ExtractionObserver {
public:
    virtual ~ExtractionObserver() = default;
    // After each block of data written to the file: done bytes of the entry's total (its
    // uncompressed size) are out.
    virtual void OnBytesExtracted(std::uint64_t done, std::uint64_t total) = 0;
    // Each block of data as it was written, for a caller that checks the content itself.
    virtual void OnDataExtracted(const unsigned char* /*data*/, std::size_t /*size*/) {}
    // Asked once the entry was read whole with its CRC, before the file takes its name: false
    // discards the file (ExtractEntry returns false, whatever had the name keeps it).
    virtual bool AcceptExtracted() { return true; }
};
