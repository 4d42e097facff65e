#pragma once
// A 128-bit universally unique identifier (random, version 4). Its text is the standard
// 36-character form in upper case; either case reads.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tevra {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A new random identifier. Main thread or any thread.
    static Uuid random();
    // None unless `text` is 8-4-4-4-12 hexadecimal digits.
    static std::optional<Uuid> parse(std::string_view text);
    std::string string() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace tevra

template <>
struct std::hash<tevra::Uuid> {
    size_t operator()(const tevra::Uuid& u) const noexcept {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (uint8_t b : u.bytes) h = (h ^ b) * 1099511628211ull;
        return size_t(h);
    }
};
