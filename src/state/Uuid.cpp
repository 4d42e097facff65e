/*
 * Makes, reads and writes 16-byte identifiers. random() fills the bytes and then stamps the
 * version and variant bits; parse() and string() convert between bytes and dashed text, so text
 * from string() parses back to an equal value.
 */
#include "state/Uuid.h"

#include <mutex>
#include <random>

namespace tevra {

Uuid Uuid::random() {
    static std::mutex mutex;
    static std::random_device device;  // the kernel's random source
    Uuid u;
    {
        // The lock covers the shared device; the bit changes below touch just the local value.
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < u.bytes.size(); i += 4) {
            const uint32_t r = device();
            for (size_t k = 0; k < 4; ++k) u.bytes[i + k] = uint8_t(r >> (8 * k));
        }
    }
    u.bytes[6] = uint8_t((u.bytes[6] & 0x0F) | 0x40);  // version 4
    u.bytes[8] = uint8_t((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            // Two digits make a byte: 'A' then '7' give 0xA7. The 32 non-dash positions fill
            // exactly 16 bytes.
            u.bytes[byte++] = uint8_t(high << 4 | v);
            high = -1;
        }
    }
    return u;
}

std::string Uuid::string() const {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes land at characters 8, 13, 18 and 23, where parse() expects
        // them.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[bytes[i] >> 4];
        s += kHex[bytes[i] & 0xF];
    }
    return s;
}

}  // namespace tevra
