// The retry policy of downloads.
#include "update/download_retry.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "settings/placeholder_text.h"
#include "settings/updater_config.h"

namespace update {

bool IsRetryable(const net::TransferFailure& failure) {
    switch (failure.cause) {
        case net::TransferFailure::Cause::Network: return true;
        case net::TransferFailure::Cause::Answer: return failure.status >= 500 && failure.status <= 599;
        case net::TransferFailure::Cause::LocalFile: return false;
    }
    return false;
}

std::chrono::milliseconds RetryWait(int nextTry, std::chrono::milliseconds base) {
    const auto doubled = base * (1LL << std::min(std::max(nextTry - 2, 0), kDownloadTries));
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<long long> jitter(0, doubled.count() / 4);
    return doubled + std::chrono::milliseconds(jitter(random));
}

std::chrono::milliseconds DefaultRetryBase() {
    static const std::chrono::milliseconds base = [] {
        const char* value = std::getenv("UPDATER_RETRY_BASE_MS");
        if (value == nullptr || *value == '\0') return std::chrono::milliseconds(1000);
        char* end = nullptr;
        const long long ms = std::strtoll(value, &end, 10);
        if (*end != '\0' || ms < 0 || ms > 60000) return std::chrono::milliseconds(1000);
        return std::chrono::milliseconds(ms);
    }();
    return base;
}

std::string RetryStatusText(int nextTry, std::chrono::milliseconds wait) {
    const std::string text = TextOrBuiltIn(UpdaterConfig.RetryingDownload, kRetryingDownloadText);
    const long long seconds = (wait.count() + 999) / 1000;
    return FillPlaceholders(text, {{"{try}", std::to_string(nextTry)},
                                   {"{tries}", std::to_string(kDownloadTries)},
                                   {"{seconds}", std::to_string(seconds)}});
}

}  // namespace update
