// Raw deflate of a whole buffer at once through libdeflate: faster than zlib's stream at the same
// ratio, for entries small enough to hold in memory. One per thread.
#pragma once

#include <cstddef>
#include <vector>

struct libdeflate_compressor;

class CWholeDeflater {
public:
    // level: libdeflate's 1 (fastest) to 12 (smallest). Throws std::bad_alloc when the compressor
    // cannot be made (also for a level outside that range).
    explicit CWholeDeflater(int level);
    ~CWholeDeflater();
    CWholeDeflater(const CWholeDeflater&) = delete;
    CWholeDeflater& operator=(const CWholeDeflater&) = delete;

    // Deflates size bytes of data into out (resized to fit); false, leaving out empty, when the
    // result would not be smaller than the data (the entry is then better stored).
    bool Compress(const void* data, std::size_t size, std::vector<unsigned char>& out);

private:
    libdeflate_compressor* compressor_;
};
