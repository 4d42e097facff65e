#pragma once
// Copying and clearing short runs of 32-bit pixels. The snow moves a few hundred small boxes a
// frame, rows of a few pixels each: a call into the C library per row costs more than the bytes,
// so short rows are moved in fixed-size pieces the compiler writes out inline.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tevra {

inline void copyPixelRow(uint32_t* to, const uint32_t* from, size_t count) {
    if (count > 64) {
        std::memcpy(to, from, count * 4);
        return;
    }
    for (; count >= 8; count -= 8, to += 8, from += 8) std::memcpy(to, from, 32);
    if (count >= 4) {
        std::memcpy(to, from, 16);
        count -= 4, to += 4, from += 4;
    }
    if (count >= 2) {
        std::memcpy(to, from, 8);
        count -= 2, to += 2, from += 2;
    }
    if (count) *to = *from;
}

inline void clearPixelRow(uint32_t* to, size_t count) {
    if (count > 64) {
        std::memset(to, 0, count * 4);
        return;
    }
    for (; count >= 8; count -= 8, to += 8) std::memset(to, 0, 32);
    if (count >= 4) {
        std::memset(to, 0, 16);
        count -= 4, to += 4;
    }
    if (count >= 2) {
        std::memset(to, 0, 8);
        count -= 2, to += 2;
    }
    if (count) *to = 0;
}

}  // namespace tevra
