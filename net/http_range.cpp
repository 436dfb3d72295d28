// Ranged requests for one version of one object.
#include "net/http_range.h"

#include <vector>

namespace net {

void RangeReader::Fail(const std::string& reason, bool replaced) const {
    RangeFailure failure(connection_.UrlOf(object_) + ": " + reason);
    failure.replaced = replaced;
    throw failure;
}

std::string RangeReader::Read(std::uint64_t first, std::uint64_t length) {
    // A length of 0 is refused before `last` is computed, as first + 0 - 1 would fall below
    // `first`. For example, first 100 and length 50 give last 149 and the header "Range:
    // bytes=100-149".
    if (length == 0 || length > kMaxRangeBytes) Fail("a range of " + std::to_string(length) + " bytes is refused", false);
    const std::uint64_t last = first + length - 1;
    std::vector<std::string> headers{"Range: bytes=" + std::to_string(first) + "-" + std::to_string(last)};
    // `validator_` is set only by the first answer, so the first request goes without If-Range.
    if (validator_) headers.push_back("If-Range: " + *validator_);
    std::unique_ptr<HttpResponse> response;
    try {
        response = connection_.SendGet(object_, headers);
    } catch (const InternetException& failure) {
        Fail(failure.what(), false);
    }
    // Fail always throws, so `response` is never null from here on.
    const int status = response->StatusCode();
    // A whole object in answer to If-Range is another version of it.
    if (status == 200) Fail("the server sent the whole file instead of a range: it was replaced or ignores ranges", true);
    if (status != 206) Fail("the server answered " + std::to_string(status) + " to a range request", false);
    const auto range = response->Range();
    // The answer must carry exactly the asked bytes, and the object's total must lie beyond
    // `last`.
    if (!range || range->first != first || range->last != last || range->total <= last) {
        Fail("the server answered another range than bytes " + std::to_string(first) + "-" + std::to_string(last), false);
    }
    const std::optional<std::string> validator = response->Validator();
    // The first answer fixes the validator and size. Each later answer must repeat both, and a
    // missing validator compares equal only to a missing one.
    if (first_) {
        validator_ = validator;
        size_ = range->total;
        first_ = false;
    } else if (validator != validator_ || range->total != size_) {
        Fail("the file changed on the server between two ranges", true);
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const ReadResult read = response->Read(bytes.data(), bytes.size());
    if (read.failure) Fail(*read.failure, false);
    if (read.count != bytes.size()) Fail("the range ended after " + std::to_string(read.count) + " bytes", false);
    // The body is complete: reading once more lets the connection be reused.
    char extra = 0;
    const ReadResult rest = response->Read(&extra, 1);
    // A byte past the asked range means the body is longer than the range, so the answer is
    // refused.
    if (rest.count != 0) Fail("the server sent more than the range", false);
    response->Close();
    return bytes;
}

}  // namespace net
