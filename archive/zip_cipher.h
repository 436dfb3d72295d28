// The traditional PKWARE stream cipher of zip entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Three 32-bit keys driven by the plain bytes. One per container (in its stream state) or
// per use; not thread-safe; cannot fail.
class CZipCipher {
public:
    // Resets the keys and feeds them the password bytes.
    void Init(std::string_view password) noexcept;
    void Decode(unsigned char* data, std::size_t n) noexcept;
    void Encode(unsigned char* data, std::size_t n) noexcept;

private:
    std::uint32_t k0_ = 0;
    std::uint32_t k1_ = 0;
    std::uint32_t k2_ = 0;
};
