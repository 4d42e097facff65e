#pragma once
// Base64 (RFC 4648, with padding), for binary data kept in JSON files.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

std::string base64Encode(std::span<const uint8_t> bytes);
// None for text that is not padded Base64 (a stray character, a wrong length).
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace tevra
