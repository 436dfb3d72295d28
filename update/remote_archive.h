// One revision's patch archive on the server, read in ranges: only its end records, its directory
// and the entries asked for cross the network.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_container.h"
#include "net/http_range.h"
#include "rules/release_index.h"

namespace update {

// The bytes fetched lie at their places in a sparse copy of the archive (one file per volume,
// sized as the index says, holes elsewhere) in a scratch folder, so the archive layer opens,
// reads, deciphers and extracts it as it does a downloaded archive. Every volume is read with
// one RangeReader: a volume replaced on the server between two ranges is detected. Worker thread.
class RemoteArchive {
public:
    // The end record's search window and the Zip64 records in front of it.
    static constexpr std::uint64_t kTailBytes = 65535 + 22 + 20 + 56;

    // volumes: the revision's patch files (its ".zNN" volumes and its ".zip") as the index names
    // them, in any order; serverPath: what every name is asked for after; scratch: a folder of the
    // caller's that the copy's files go into.
    RemoteArchive(net::HttpConnection& connection, std::string serverPath, std::string scratch,
                  std::vector<IndexPatchFile> volumes);
    ~RemoteArchive();
    RemoteArchive(const RemoteArchive&) = delete;
    RemoteArchive& operator=(const RemoteArchive&) = delete;

    // Fetches the end records and the directory and opens the copy (read only). Throws
    // net::RangeFailure, CZipException and platform::FileException.
    CZipContainer& Open();
    // Fetches entry index's local header, data and descriptor (up to the next entry in the
    // archive, or the directory), from as many volumes as they lie in.
    void FetchEntry(int index);
    // Bytes fetched so far.
    std::uint64_t BytesFetched() const { return fetched_; }
    // The copy's files, for the caller to remove once done with them.
    std::vector<std::string> Files() const;

private:
    struct Volume {
        std::string name;
        std::uint64_t size = 0;
        std::uint64_t start = 0;  // where it starts in the archive's bytes taken as one run
        std::unique_ptr<net::RangeReader> reader;
    };

    // Fetches what of [first, first + length) of the archive's run of bytes is not here yet.
    void Fetch(std::uint64_t first, std::uint64_t length);
    void FetchFromVolume(Volume& volume, std::uint64_t first, std::uint64_t length);
    std::uint64_t RunPosition(std::uint32_t volume, std::uint64_t position) const;

    net::HttpConnection& connection_;
    std::string serverPath_;
    std::string scratch_;
    std::vector<Volume> volumes_;  // volume order, the ".zip" last
    std::map<std::uint64_t, std::uint64_t> have_;  // fetched runs: start -> end
    std::uint64_t fetched_ = 0;
    std::uint64_t directoryStart_ = 0;  // in the run of bytes
    std::vector<std::uint64_t> entryStarts_;  // every entry's local header in the run, ascending
    CZipContainer archive_;
};

}  // namespace update
