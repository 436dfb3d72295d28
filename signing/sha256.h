// SHA-256 over bytes fed in pieces, as the release manifest names its files' contents.
#pragma once

#include <sodium.h>

#include <string>
#include <string_view>

namespace signing {

// One running hash. Owned by one caller on one thread; Update any number of times, then
// HexDigest once.
class Sha256 {
public:
    Sha256();
    void Update(std::string_view bytes);
    // The 64 lower-case hex digits of the hash of everything fed.
    std::string HexDigest();

private:
    crypto_hash_sha256_state state_;
};

}  // namespace signing
