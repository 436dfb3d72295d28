// Hashing a download's content in step with the transfer.
#include "update/content_digest.h"

#include <string_view>

namespace update {

void ContentDigest::Begin() {
    hash_.emplace();
    size_ = 0;
}

void ContentDigest::Add(const char* bytes, std::size_t count) {
    if (!hash_) Begin();
    hash_->Update(std::string_view(bytes, count));
    size_ += count;
}

signing::FileDigest ContentDigest::Take() {
    if (!hash_) Begin();
    signing::FileDigest digest{size_, hash_->HexDigest()};
    hash_.reset();
    size_ = 0;
    return digest;
}

}  // namespace update
