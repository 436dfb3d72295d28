// Compresses the files of an archive's entries on every core, ahead of the writer that takes
// them in order: memory is bounded by the entries in flight.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/zip_container.h"

class CompressionPipeline {
public:
    // One file read whole and deflated (or kept, when deflating did not shrink it).
    struct Result {
        std::vector<unsigned char> bytes;
        bool deflated = false;
        std::uint32_t crc32 = 0;
        std::uint64_t size = 0;
        std::exception_ptr failure;  // reading or compressing failed

        CZipContainer::PreparedData Prepared() const { return {bytes.data(), bytes.size(), deflated, crc32, size}; }
    };

    // sources: per entry, the file to compress, or an empty path for an entry the writer makes
    // itself. level: libdeflate's. workers: threads (at least 1). budget: bytes of file data and
    // results held at once (an entry in work counts twice its size), beyond the entry the writer
    // waits for (always let in) and the one it has in hand.
    CompressionPipeline(std::vector<std::filesystem::path> sources, int level, unsigned workers, std::uint64_t budget);
    // Stops the workers (entries not taken are dropped) and joins them.
    ~CompressionPipeline();
    CompressionPipeline(const CompressionPipeline&) = delete;
    CompressionPipeline& operator=(const CompressionPipeline&) = delete;

    // Waits for entry index (taken in increasing order, only those with a source) and hands over
    // its result (out of the budget from then on). Rethrows the entry's failure.
    Result Take(std::size_t index);
    // The most bytes held at once so far.
    std::uint64_t PeakHeld() const;

private:
    struct Slot {
        bool ready = false;
        Result result;
    };
    void Work(int level);
    // Next entry to start (with a source), or sources_.size() when none is left.
    std::size_t NextSource(std::size_t from) const;

    std::vector<std::filesystem::path> sources_;
    std::uint64_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> charged_;  // bytes each entry holds in the budget
    std::vector<std::uint64_t> sizes_;    // of the files when listed
    std::size_t next_ = 0;                // next entry a worker starts
    std::size_t taking_ = 0;              // the entry the writer waits for or takes next
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
