#pragma once
// Symbol pictures by name ("snowflake", "gift.fill", ...): this system has no system symbol set,
// so every symbol the program names has a vector drawing of its own here, in one colour. An
// unknown name falls back to the placeholder art of that name. Any thread.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Image.h"

namespace tevra {

// A side × side picture (pixels, scale 1): the symbol drawn centred at 0.62 × side in `color`,
// with a soft white shadow (blur 0.08 × side). An unknown symbol gives fallbackImage(symbol).
Image symbolImage(const std::string& symbol, Color color, int side);

// The bare symbol, a square of `pointSize` points at `scale`, transparent around it; the null
// image for an unknown name (the menu-bar icon and the views draw it at their own sizes).
Image symbolGlyph(const std::string& symbol, Color color, double pointSize, double scale = 1);

bool hasSymbol(std::string_view symbol);
// Every symbol that has a drawing.
std::vector<std::string> symbolNames();

}  // namespace tevra
