// When and how long a failed download waits before it is tried again.
#pragma once

#include <chrono>
#include <string>

#include "net/http_download.h"

namespace update {

// A download is tried at most this many times in all.
inline constexpr int kDownloadTries = 5;

// True for what may heal by itself: the network (no answer, a dropped connection, a stall) and a
// server error (5xx). An answer that does not fit otherwise (4xx, sizes, ranges) and a local file
// that cannot be written are not retried.
bool IsRetryable(const net::TransferFailure& failure);

// The wait before try `nextTry` (2 to kDownloadTries): base, 2 × base, 4 × base, 8 × base, each
// lengthened by a random part of up to a quarter, so that many clients cut off at once do not
// come back in step.
std::chrono::milliseconds RetryWait(int nextTry, std::chrono::milliseconds base);

// The base of the waits: one second, or UPDATER_RETRY_BASE_MS from the environment (read once), so
// that tests and benchmarks wait milliseconds.
std::chrono::milliseconds DefaultRetryBase();

// The status line of a retry: the RetryingDownload text, or a built-in English one, with {try},
// {tries} and {seconds} (the wait rounded up to whole seconds) filled in.
std::string RetryStatusText(int nextTry, std::chrono::milliseconds wait);

}  // namespace update
