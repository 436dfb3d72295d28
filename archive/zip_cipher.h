// The traditional PKWARE stream cipher of zip entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Three 32-bit keys driven by the plain bytes. One per container (in its stream state) or
// per use; not thread-safe; cannot fail.
class CZipCipher {
public:
    // Resets the keys and feeds them the password bytes.
    void Init(std::string_view password) noexcept;
    void Decode(unsigned char* data, std::size_t n) noexcept;
    void Encode(unsigned char* data, std::size_t n) noexcept;

    // text enciphered (deciphered) with one key stream started from password: how the game's
    // packs store their entry names.
    static std::string EncodeText(std::string_view password, std::string_view text);
    static std::string DecodeText(std::string_view password, std::string_view text);

private:
    std::uint32_t k0_ = 0;
    std::uint32_t k1_ = 0;
    std::uint32_t k2_ = 0;
};
