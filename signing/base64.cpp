// Base64 through libsodium.
#include "signing/base64.h"

#include <sodium.h>

#include "signing/sodium_library.h"

namespace signing {

std::string EncodeBase64(std::span<const unsigned char> bytes) {
    UseSodium();
    const std::size_t length = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string text(length, '\0');
    sodium_bin2base64(text.data(), length, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(length - 1);  // the encoder's terminating NUL
    return text;
}

std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
    UseSodium();
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace signing
