/*
 * Converts between straight floating-point components and packed premultiplied pixels. Packing
 * multiplies the colour by alpha before rounding to 8 bits, and unpacking divides it out again, so
 * the lower the alpha, the coarser the colour that comes back. Components are not range-checked
 * when a colour is built, only clamped on the way to 8 bits.
 */
#pragma once
// An sRGB colour with straight (not premultiplied) components in 0...1.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tevra {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    static constexpr Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr Color white(double w, double a = 1) { return {w, w, w, a}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static Color fromRGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
    }
    // 0xAARRGGBB, premultiplied, as stored in an ARGB32 premultiplied pixel.
    static Color fromPremultipliedARGB32(uint32_t px);

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    Color premultiplied() const { return {r * a, g * a, b * a, a}; }
    // Straight 8-bit components, rounded.
    uint8_t red8() const { return to8(r); }
    uint8_t green8() const { return to8(g); }
    uint8_t blue8() const { return to8(b); }
    uint8_t alpha8() const { return to8(a); }
    uint32_t toPremultipliedARGB32() const;

    friend bool operator==(const Color&, const Color&) = default;

private:
    // Clamped before the cast, which would wrap: 1.2 gives 306, stored as 50.
    static uint8_t to8(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }
};

inline Color Color::fromPremultipliedARGB32(uint32_t px) {
    const double a = ((px >> 24) & 0xff) / 255.0;
    // No colour survives at alpha 0, and the divisions below would give NaN or infinity.
    if (a == 0) return clear();
    return {((px >> 16) & 0xff) / 255.0 / a, ((px >> 8) & 0xff) / 255.0 / a, (px & 0xff) / 255.0 / a, a};
}

inline uint32_t Color::toPremultipliedARGB32() const {
    const Color p = premultiplied();
    // Red at alpha 0.5 has 127.5 in both channels, rounded to 128: 0x80800000.
    return uint32_t(p.alpha8()) << 24 | uint32_t(p.red8()) << 16 | uint32_t(p.green8()) << 8 | p.blue8();
}

}  // namespace tevra
