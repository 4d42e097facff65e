#pragma once
// Text as outlines, so that drawing code fills or clips with it like any other path (the layer
// tree itself draws no text). One line, no wrapping. Fonts come from the system's font
// configuration; without a running GUI application there are none, and every text is empty (one
// log line). Main thread.

#include <string_view>

#include "platform/Path.h"

namespace tevra {

struct Font {
    const char* family = "DejaVu Sans";
    double size = 13;  // points (em height)
    int weight = 400;  // 100 (thin) ... 900 (black); 600 semibold, 700 bold
};

struct TextRun {
    Path path;  // y up, baseline at y = 0, starting at x = 0
    double width = 0;    // advance, points
    double ascent = 0;   // of the font, points above the baseline
    double descent = 0;  // of the font, points below the baseline (positive)
};

TextRun textRun(std::string_view text, const Font& font);

}  // namespace tevra
