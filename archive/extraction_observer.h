// What an extraction tells its caller while an entry's data is being written.
#pragma once

#include <cstdint>

// Implemented by the caller of CZipContainer::ExtractEntry (the update run, tests); called on the
// extracting thread only, never after ExtractEntry returns.
class ExtractionObserver {
public:
    virtual ~ExtractionObserver() = default;
    // After each block of data written to the file: done bytes of the entry's total (its
    // uncompressed size) are out.
    virtual void OnBytesExtracted(std::uint64_t done, std::uint64_t total) = 0;
};
