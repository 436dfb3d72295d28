// Shared steps of the download tests: object content and one whole transfer with its Step results.
#pragma once

#include <cstdint>
#include <optional>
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

using net::StepResult;
using Cause = net::TransferFailure::Cause;

struct DownloadRun {
    bool opened = false;
    std::vector<StepResult> steps;  // every Step result, the last one not More
    std::uint64_t position = 0;
    std::uint64_t total = 0;
    std::string reason;
    std::optional<Cause> cause;  // of the failure, if any
    std::optional<platform::FileException> fileError;
};

// Keeps every byte a download shows it, and counts the times the content began again.
class RecordingObserver final : public net::ContentObserver {
public:
    void Begin() override {
        ++begins;
        content.clear();
    }
    void Add(const char* bytes, std::size_t count) override { content.append(bytes, count); }

    int begins = 0;
    std::string content;
};

// Open, Step until the end or a failure, then the download goes.
inline DownloadRun RunDownload(net::HttpConnection& connection, const std::string& object,
                               const std::string& localPath, bool resume,
                               net::ContentObserver* observer = nullptr) {
    DownloadRun run;
    net::HttpDownload download;
    download.ObserveContent(observer);
    run.opened = download.Open(connection, object, localPath, resume, kBufferSize);
    if (run.opened) {
        // A bound on the steps keeps a Step that never ends the transfer from hanging the test.
        for (int i = 0; i < 100000; ++i) {
            run.steps.push_back(download.Step());
            if (run.steps.back() != StepResult::More) break;
        }
        run.position = download.GetPosition();
        run.total = download.GetTotal();
    }
    if (const auto& failure = download.Failure()) {
        run.reason = failure->reason;
        run.cause = failure->cause;
        run.fileError = failure->file;
    }
    return run;
}

// The Step results of a transfer of `size` bytes: More for each full buffer, then Finished.
inline std::vector<StepResult> StepsFor(std::uint64_t size) {
    std::vector<StepResult> steps(static_cast<std::size_t>(size / kBufferSize), StepResult::More);
    steps.push_back(StepResult::Finished);
    return steps;
}

}  // namespace net_test
