// Reading an answer: status, headers and the body, one transport block at a time.
#include "net/http_connection.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "net/http_transport.h"
#include "platform/run_log.h"

namespace net {
namespace {

// A small rest of a body (an error page, or the end of an object read up to its size) is read
// away on Close so the connection can carry the next request; more is cheaper to drop.
constexpr std::uint64_t kDrainLimit = 64 * 1024;
constexpr std::chrono::milliseconds kDrainPatience{2000};
constexpr int kPollMs = 100;

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Validators go back to the server in a request header: no line end may hide in them.
constexpr std::size_t kValidatorLimit = 256;

// "60 seconds", or "1500 ms" for a limit that is no whole number of seconds.
std::string DurationText(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

std::string TransferFailure(const std::string& url, CURLcode code, const char* errorText) {
    const char* reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    return "Could not download " + url + ": " + reason;
}

// "GET URL (Range: bytes=N-): status 206, 8192 bytes in 0.12 s", and the failure, if any.
void LogRequest(const HttpResponse::State& state) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - state.started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.2f s", seconds);
    std::string line = "GET " + state.url;
    if (!state.range.empty()) line += " (" + state.range + ")";
    line += state.status == 0 ? std::string(": no answer") : ": status " + std::to_string(state.status);
    line += ", " + std::to_string(state.bodyRead) + " bytes in " + elapsed;
    if (state.failure) line += "; " + *state.failure;
    platform::LogLine(line);
}

}  // namespace

bool IsValidatorText(std::string_view text) {
    if (text.empty() || text.size() > kValidatorLimit) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

void HttpResponse::State::Drive(std::chrono::steady_clock::time_point waitStart) {
    const auto driveStart = std::chrono::steady_clock::now();
    if (transport == nullptr) {
        done = true;
        if (!failure) failure = "Could not download " + url + ": the connection was closed";
        return;
    }
    if (limits.abandon != nullptr && limits.abandon->load()) {
        done = true;
        failure = "Could not download " + url + ": abandoned as the transfer was stopped";
        return;
    }
    const std::uint64_t arrivalsBefore = arrivals;
    int running = 0;
    CURLMcode code = curl_multi_perform(transport->multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(transport->multi, &queued)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != transport->easy) continue;
        done = true;
        if (message->data.result != CURLE_OK) {
            failure = TransferFailure(url, message->data.result, errorText);
        }
    }
    if (code == CURLM_OK && !done && arrivals == arrivalsBefore) {
        code = curl_multi_poll(transport->multi, nullptr, 0, kPollMs, nullptr);
    }
    if (code != CURLM_OK && !done) {
        done = true;
        failure = "Could not download " + url + ": " + curl_multi_strerror(code);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!done && now - std::max(waitStart, lastArrival) >= limits.stallTimeout) {
        done = true;
        failure = "Could not download " + url + ": no data arrived for " + DurationText(limits.stallTimeout);
    }
    if (!done) CheckPace(now - driveStart);
}

void HttpResponse::State::CheckPace(std::chrono::steady_clock::duration waited) {
    paceWaited += waited;
    if (paceWaited < limits.lowSpeedTime) return;
    if (paceBytes < limits.lowSpeedBytes) {
        done = true;
        failure = "Could not download " + url + ": fewer than " + std::to_string(limits.lowSpeedBytes) +
                  " bytes arrived in " + DurationText(limits.lowSpeedTime);
        return;
    }
    paceWaited = {};
    paceBytes = 0;
}

void HttpResponse::State::Detach() {
    if (transport == nullptr) return;
    LogRequest(*this);
    curl_multi_remove_handle(transport->multi, transport->easy);
    // The handle outlives this request; it must not keep pointers into it.
    curl_easy_setopt(transport->easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(transport->easy, CURLOPT_ERRORBUFFER, nullptr);
    transport->active = nullptr;
    transport = nullptr;
    curl_slist_free_all(headerList);
    headerList = nullptr;
}

HttpResponse::HttpResponse(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpResponse::~HttpResponse() { Close(); }

int HttpResponse::StatusCode() const { return state_->status; }

const std::string& HttpResponse::Url() const { return state_->url; }

std::optional<std::uint32_t> HttpResponse::ContentLength() const {
    if (!state_->contentLength) return std::nullopt;
    const auto value = ParseDecimal(*state_->contentLength);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<ContentRange> HttpResponse::Range() const {
    if (!state_->contentRange) return std::nullopt;
    std::string_view range = *state_->contentRange;
    if (!range.starts_with("bytes ")) return std::nullopt;
    range.remove_prefix(6);
    const std::size_t dash = range.find('-');
    const std::size_t slash = range.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    const auto first = ParseDecimal(range.substr(0, dash));
    const auto last = ParseDecimal(range.substr(dash + 1, slash - dash - 1));
    const auto total = ParseDecimal(range.substr(slash + 1));
    if (!first || !last || !total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

std::optional<std::uint64_t> HttpResponse::UnsatisfiedRangeSize() const {
    if (!state_->contentRange) return std::nullopt;
    std::string_view range = *state_->contentRange;
    if (!range.starts_with("bytes */")) return std::nullopt;
    return ParseDecimal(range.substr(8));
}

std::optional<std::string> HttpResponse::Validator() const {
    // A weak tag never matches in If-Range: the answer would always be the whole object.
    if (state_->etag && !state_->etag->starts_with("W/") && IsValidatorText(*state_->etag)) return state_->etag;
    if (state_->lastModified && IsValidatorText(*state_->lastModified)) return state_->lastModified;
    return std::nullopt;
}

ReadResult HttpResponse::Read(void* buffer, std::size_t size) {
    State& state = *state_;
    auto* target = static_cast<char*>(buffer);
    ReadResult result;
    const auto waitStart = std::chrono::steady_clock::now();
    while (result.count < size) {
        if (state.HasUnread()) {
            const std::size_t n =
                std::min(size - result.count, state.pending.size() - state.pendingRead);
            std::memcpy(target + result.count, state.pending.data() + state.pendingRead, n);
            state.pendingRead += n;
            state.bodyRead += n;
            result.count += n;
            continue;
        }
        if (state.paused && state.transport != nullptr) {
            // Resuming hands the held-back block to the body callback at once.
            state.paused = false;
            curl_easy_pause(state.transport->easy, CURLPAUSE_CONT);
            continue;
        }
        if (state.done) break;
        state.Drive(waitStart);
    }
    if (result.count < size && state.done && !state.HasUnread()) result.failure = state.failure;
    return result;
}

void HttpResponse::Close() {
    if (!state_ || state_->transport == nullptr) return;
    // Reading the rest lets libcurl finish the request, which keeps the connection for the next.
    const auto announced = ContentLength();
    if (!state_->done && announced && *announced >= state_->bodyRead &&
        *announced - state_->bodyRead <= kDrainLimit) {
        // A server that stalls here must not hold the caller for the full stall limit.
        state_->limits.stallTimeout = std::min(state_->limits.stallTimeout, kDrainPatience);
        char scratch[4096];
        while (!state_->done || state_->HasUnread()) {
            if (Read(scratch, sizeof scratch).count < sizeof scratch) break;
        }
    }
    state_->Detach();
}

}  // namespace net
