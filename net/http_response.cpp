// Reading an answer: status, headers and the body, one transport block at a time.
#include "net/http_connection.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "net/http_transport.h"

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

std::string TransferFailure(const std::string& url, CURLcode code, const char* errorText) {
    const char* reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    return "Could not download " + url + ": " + reason;
}

}  // namespace

void HttpResponse::State::Drive(std::chrono::steady_clock::time_point waitStart) {
    if (transport == nullptr) {
        done = true;
        if (!failure) failure = "Could not download " + url + ": the connection was closed";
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
        const auto ms = limits.stallTimeout.count();
        failure = "Could not download " + url + ": no data arrived for " +
                  (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms");
    }
}

void HttpResponse::State::Detach() {
    if (transport == nullptr) return;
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

std::optional<std::uint64_t> HttpResponse::ContentRangeStart() const {
    if (!state_->contentRange) return std::nullopt;
    std::string_view range = *state_->contentRange;
    if (!range.starts_with("bytes ")) return std::nullopt;
    range.remove_prefix(6);
    return ParseDecimal(range.substr(0, range.find('-')));
}

std::optional<std::uint64_t> HttpResponse::UnsatisfiedRangeSize() const {
    if (!state_->contentRange) return std::nullopt;
    std::string_view range = *state_->contentRange;
    if (!range.starts_with("bytes */")) return std::nullopt;
    return ParseDecimal(range.substr(8));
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
