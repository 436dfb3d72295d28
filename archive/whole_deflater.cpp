// Whole-buffer deflate through libdeflate.
#include "archive/whole_deflater.h"

#include <libdeflate.h>

#include <new>

CWholeDeflater::CWholeDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
}

CWholeDeflater::~CWholeDeflater() { libdeflate_free_compressor(compressor_); }

bool CWholeDeflater::Compress(const void* data, std::size_t size, std::vector<unsigned char>& out) {
    out.clear();
    if (size < 2) return false;  // no deflate stream is shorter than one byte
    // Room for one byte less than the data: libdeflate gives up (0) when it does not fit.
    out.resize(size - 1);
    const std::size_t written = libdeflate_deflate_compress(compressor_, data, size, out.data(), out.size());
    out.resize(written);
    out.shrink_to_fit();  // results wait in memory for the writer: hold no more than they need
    return written > 0;
}
