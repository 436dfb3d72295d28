// Base64 (the standard alphabet, with padding) as minisign's files carry their binary fields.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace signing {

std::string EncodeBase64(std::span<const unsigned char> bytes);

// The bytes `text` encodes; nullopt unless all of it is canonical base64: no other character, no
// blank, no missing or extra padding.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text);

}  // namespace signing
