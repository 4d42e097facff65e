#pragma once
// A picture's opacity on a coarse grid (the tree's hit tests and ornament spots). Cells run row
// by row from the top of the picture; reads take fractions of the picture, y up from the bottom.
// A plain value, usable on any thread.

#include <cstdint>
#include <vector>

#include "platform/Image.h"

namespace tevra {

struct ArtMask {
    std::vector<uint8_t> alpha;  // columns × rows coverage bytes, first row = top of the picture
    int columns = 0;
    int rows = 0;

    ArtMask() = default;
    // At least 8 × 8 cells; the rows follow the picture's aspect. An unusable picture gives an
    // all-clear mask.
    ArtMask(const Image& image, int columns);

    // Opacity 0...1 at (x from the left, y from the bottom), 0 outside the picture.
    double alphaAt(double x, double y) const;
    // Solid (above half) at the point and `radius` (fraction of the width) to each side; the
    // vertical reach spans the same number of cells.
    bool covers(double x, double y, double radius) const;
};

}  // namespace tevra
