// Key schedule and byte loops of the traditional PKWARE cipher.
#include "archive/zip_cipher.h"

#include <array>

namespace {

// Entry n is byte value n after eight rounds that shift right one bit, xoring in the constant when
// the bit shifted out was 1.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Init, Decode and Encode load the members into this, advance it byte by byte and store it back,
// so one key stream runs on across calls: decoding 10 bytes then 5 equals decoding 15 at once.
struct Keys {
    std::uint32_t k0;
    std::uint32_t k1;
    std::uint32_t k2;

    void Update(unsigned char plain) {
        // Each line uses the key just changed above it, so the order is fixed.
        k0 = kCrcTable[(k0 ^ plain) & 0xFF] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = kCrcTable[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
    }
    unsigned char KeyByte() const {
        // Only k2's low 16 bits reach the key byte.
        const std::uint32_t t = (k2 & 0xFFFF) | 2;
        return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
    }
};

}  // namespace

void CZipCipher::Init(std::string_view password) noexcept {
    Keys keys{0x12345678u, 0x23456789u, 0x34567890u};
    for (const char c : password) keys.Update(static_cast<unsigned char>(c));
    k0_ = keys.k0;
    k1_ = keys.k1;
    k2_ = keys.k2;
}

// Both loops keep the keys in locals so the compiler holds them in registers.
void CZipCipher::Decode(unsigned char* data, std::size_t n) noexcept {
    Keys keys{k0_, k1_, k2_};
    for (std::size_t i = 0; i < n; ++i) {
        // Update gets the plain byte in both loops (here the recovered one, in Encode the
        // original), so decoding Encode's output from the same keys restores it.
        const auto plain = static_cast<unsigned char>(data[i] ^ keys.KeyByte());
        keys.Update(plain);
        data[i] = plain;
    }
    k0_ = keys.k0;
    k1_ = keys.k1;
    k2_ = keys.k2;
}

void CZipCipher::Encode(unsigned char* data, std::size_t n) noexcept {
    Keys keys{k0_, k1_, k2_};
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char key = keys.KeyByte();
        keys.Update(data[i]);
        data[i] = static_cast<unsigned char>(data[i] ^ key);
    }
    k0_ = keys.k0;
    k1_ = keys.k1;
    k2_ = keys.k2;
}

namespace {

// text run through one key stream started from password, by encode or decode.
std::string RunTextThrough(std::string_view password, std::string_view text,
                           void (CZipCipher::*step)(unsigned char*, std::size_t) noexcept) {
    std::string bytes(text);
    CZipCipher cipher;
    // A fresh cipher per call, so each text starts its own key stream from password.
    cipher.Init(password);
    (cipher.*step)(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

}  // namespace

std::string CZipCipher::EncodeText(std::string_view password, std::string_view text) {
    return RunTextThrough(password, text, &CZipCipher::Encode);
}

std::string CZipCipher::DecodeText(std::string_view password, std::string_view text) {
    return RunTextThrough(password, text, &CZipCipher::Decode);
}
