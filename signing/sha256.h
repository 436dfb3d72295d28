// SHA-256 over bytes fed in pieces, as the release manifest names its files' contents.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace signing {

// One running hash, through libcrypto (which uses the processor's SHA instructions where there
// are some: hashing a large update costs little beside downloading it). Owned by one caller on
// one thread; Update any number of times, then HexDigest once.
class Sha256 {
public:
    Sha256();
    void Update(std::string_view bytes);
    // The 64 lower-case hex digits of the hash of everything fed.
    std::string HexDigest();

private:
    struct FreeContext {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, FreeContext> context_;
};

}  // namespace signing
