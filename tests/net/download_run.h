// Shared steps of the download tests: object content and one whole transfer with its Step results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/http_download.h"

namespace net_test {

inline constexpr std::uint32_t kBufferSize = 8192;

// Bytes that differ at every offset within a period far longer than a buffer, with NUL and LF
// among them, so a shifted, repeated or text-mangled copy cannot pass for the object.
inline std::string ObjectBytes(std::size_t size, std::uint32_t seed = 1) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct DownloadRun {
    bool opened = false;
    std::vector<int> steps;  // every Step result, the last one not 2
    std::uint64_t position = 0;
    std::uint64_t total = 0;
    std::string reason;
};

// Open, Step until the end or a failure, Close.
inline DownloadRun RunDownload(net::HttpConnection& connection, const std::string& object,
                               const std::string& localPath, bool resume) {
    DownloadRun run;
    net::HttpDownload download;
    run.opened = download.Open(connection, object, localPath, resume, kBufferSize);
    if (run.opened) {
        // A bound on the steps keeps a Step that never ends the transfer from hanging the test.
        for (int i = 0; i < 100000; ++i) {
            run.steps.push_back(download.Step());
            if (run.steps.back() != 2) break;
        }
        run.position = download.GetPosition();
        run.total = download.GetTotal();
    }
    run.reason = download.FailureReason();
    download.Close();
    return run;
}

// The Step results of a transfer of `size` bytes: 2 for each full buffer, then 1.
inline std::vector<int> StepsFor(std::uint64_t size) {
    std::vector<int> steps(static_cast<std::size_t>(size / kBufferSize), 2);
    steps.push_back(1);
    return steps;
}

}  // namespace net_test
