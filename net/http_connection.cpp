// Connections and the requests sent over them, on libcurl's multi interface.
#include "net/http_connection.h"

#include <string_view>

#include "net/http_transport.h"
#include "platform/collation.h"

namespace net {
namespace {

// libcurl hands body data over in blocks of this size at most. A response holds what one round of
// libcurl delivers, up to kPendingLimit; beyond that the transfer pauses until the reader has
// caught up. Pausing makes libcurl copy the block it holds back, so the limit leaves room for
// several blocks and pauses stay rare.
constexpr long kTransportBlockSize = 64 * 1024;
constexpr std::size_t kPendingLimit = 4 * kTransportBlockSize;

bool NeedsEscape(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    return std::string_view("\"#<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// Server paths come from configuration as text; bytes a URL cannot carry are percent-encoded so
// that a path with a blank or a non-ASCII name still reaches the server.
std::string EscapeObject(const std::string& object) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(object.size());
    for (const char ch : object) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        } else {
            escaped += ch;
        }
    }
    return escaped;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<HttpResponse::State*>(user);
    const std::size_t length = size * count;
    state->lastArrival = std::chrono::steady_clock::now();
    ++state->arrivals;
    const std::string_view line = Trim(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
        // Each answer (an interim 1xx one, then the final one) brings its own headers.
        state->contentLength.reset();
        state->contentRange.reset();
        state->etag.reset();
        state->lastModified.reset();
        state->headersDone = false;
        return length;
    }
    if (line.empty()) {
        long status = 0;
        curl_easy_getinfo(state->transport->easy, CURLINFO_RESPONSE_CODE, &status);
        state->status = static_cast<int>(status);
        if (status < 100 || status >= 200) state->headersDone = true;
        return length;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    const std::string name = platform::LowerAscii(Trim(line.substr(0, colon)));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name == "content-length") state->contentLength = std::string(value);
    if (name == "content-range") state->contentRange = std::string(value);
    if (name == "etag") state->etag = std::string(value);
    if (name == "last-modified") state->lastModified = std::string(value);
    return length;
}

std::size_t OnBodyBlock(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<HttpResponse::State*>(user);
    const std::size_t length = size * count;
    if (!state->HasUnread()) {
        state->pending.clear();
        state->pendingRead = 0;
    }
    if (state->pending.size() + length > kPendingLimit) {
        // libcurl keeps the block and hands it over again when the transfer is resumed.
        state->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    state->pending.insert(state->pending.end(), data, data + length);
    state->lastArrival = std::chrono::steady_clock::now();
    ++state->arrivals;
    state->paceBytes += length;
    return length;
}

}  // namespace

HttpConnection::HttpConnection(Scheme scheme, std::string server, std::uint16_t port,
                               std::string agent, TransferLimits limits)
    : transport_(std::make_unique<Transport>()),
      scheme_(scheme),
      server_(std::move(server)),
      port_(port),
      agent_(std::move(agent)),
      limits_(std::move(limits)) {
    transport_->multi = curl_multi_init();
    if (transport_->multi == nullptr) {
        Close();
        throw InternetException("Could not set up an HTTP connection to " + server_ +
                                ": out of memory");
    }
}

HttpConnection::~HttpConnection() { Close(); }

std::string HttpConnection::UrlOf(const std::string& object) const {
    std::string url = scheme_ == Scheme::Https ? "https://" : "http://";
    url += server_;
    url += ':';
    url += std::to_string(port_);
    url += EscapeObject(object);
    return url;
}

std::unique_ptr<HttpResponse> HttpConnection::SendGet(
    const std::string& object, const std::vector<std::string>& extraHeaders) {
    const std::string url = UrlOf(object);
    if (!transport_) throw InternetException("Could not download " + url + ": connection closed");
    if (transport_->active != nullptr) transport_->active->Detach();

    auto state = std::make_unique<HttpResponse::State>();
    state->transport = transport_.get();
    state->limits = limits_;
    state->url = url;
    state->started = std::chrono::steady_clock::now();
    for (const std::string& header : extraHeaders) {
        if (header.starts_with("Range: ")) state->range = header;
        curl_slist* extended = curl_slist_append(state->headerList, header.c_str());
        if (extended == nullptr) throw InternetException("Could not download " + url + ": out of memory");
        state->headerList = extended;
    }

    // A fresh handle for every request: libcurl 7.88 (Debian 12) keeps a pointer to the last
    // header of a handle's previous transfer, which a response opening with a folded header line
    // then reads after it was freed (fixed in curl 8.1.0). The connection itself lives in the
    // multi handle's cache and is still reused.
    if (transport_->easy != nullptr) curl_easy_cleanup(transport_->easy);
    transport_->easy = curl_easy_init();
    if (transport_->easy == nullptr) throw InternetException("Could not download " + url + ": out of memory");
    CURL* easy = transport_->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->headerList);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent_.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits_.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kTransportBlockSize);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyBlock);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
    if (limits_.maxReceiveRate > 0) {
        curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(limits_.maxReceiveRate));
    }
    if (!limits_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, limits_.caFile.c_str());

    if (curl_multi_add_handle(transport_->multi, easy) != CURLM_OK) {
        throw InternetException("Could not download " + url + ": the request could not be started");
    }
    transport_->active = state.get();

    const auto waitStart = std::chrono::steady_clock::now();
    state->lastArrival = waitStart;
    while (!state->headersDone && !state->done) state->Drive(waitStart);
    if (!state->headersDone) {
        const std::string failure = state->failure.value_or("Could not download " + url +
                                                            ": the server sent no answer");
        state->Detach();
        throw InternetException(failure);
    }
    return std::unique_ptr<HttpResponse>(new HttpResponse(std::move(state)));
}

void HttpConnection::Close() {
    if (!transport_) return;
    if (transport_->active != nullptr) transport_->active->Detach();
    if (transport_->easy != nullptr) curl_easy_cleanup(transport_->easy);
    if (transport_->multi != nullptr) curl_multi_cleanup(transport_->multi);
    transport_.reset();
}

}  // namespace net
