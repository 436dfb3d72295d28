// The size and SHA-256 of a download's local file, taken as its bytes arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "net/http_download.h"
#include "signing/file_digest.h"
#include "signing/sha256.h"

namespace update {

// Hashing the bytes while they arrive spares reading a large patch file a second time to check it
// against its release record. One transfer thread; set on each try's download.
class ContentDigest final : public net::ContentObserver {
public:
    void Begin() override;
    void Add(const char* bytes, std::size_t count) override;
    // What was seen since the last Begin; only meaningful once the download Finished. Ends the
    // hash: the next use must Begin again.
    signing::FileDigest Take();

private:
    std::optional<signing::Sha256> hash_;
    std::uint64_t size_ = 0;
};

}  // namespace update
