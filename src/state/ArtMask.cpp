/*
 * Samples a picture once into a small grid of opacity bytes, then answers every query from that
 * grid. The grid is sized and zeroed before drawing, so a null picture or an invalid context
 * leaves a mask that reads as clear. covers relies on alphaAt for the flip of y.
 */
#include "state/ArtMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/BitmapContext.h"

namespace tevra {

ArtMask::ArtMask(const Image& image, int requestedColumns) {
    columns = std::max(requestedColumns, 8);
    const double width = std::max(image.isNull() ? 0 : image.pixelWidth(), 1);
    const double height = image.isNull() ? 0 : image.pixelHeight();
    // A 400 × 600 picture at 40 columns gets 600 * 40 / 400 = 60 rows.
    rows = std::max(int(std::round(height * columns / width)), 8);
    alpha.assign(size_t(columns) * size_t(rows), 0);
    if (image.isNull()) return;

    BitmapContext ctx(columns, rows, 1, Image::Format::Alpha8);
    if (!ctx.isValid()) return;
    ctx.setInterpolationQuality(InterpolationQuality::Medium);
    ctx.drawImage(image, {0, 0, double(columns), double(rows)});
    const uint8_t* bytes = ctx.mutableBytes();
    const int stride = ctx.bytesPerRow();
    // Copied row by row because the context's stride may be larger than columns.
    for (int r = 0; r < rows; ++r)
        std::memcpy(alpha.data() + size_t(r) * size_t(columns), bytes + size_t(r) * size_t(stride), size_t(columns));
}

double ArtMask::alphaAt(double x, double y) const {
    // Written so that NaN fails too.
    if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1) || columns <= 0 || rows <= 0) return 0;
    // x = 1 would give index columns, one past the end, so it is clamped.
    const int column = std::min(columns - 1, int(x * columns));
    const int row = std::min(rows - 1, int((1 - y) * rows));
    return alpha[size_t(row) * size_t(columns) + size_t(column)] / 255.0;
}

bool ArtMask::covers(double x, double y, double radius) const {
    if (!(alphaAt(x, y) > 0.5)) return false;
    if (!(radius > 0)) return true;
    // With 40 × 60 cells, radius 0.1 spans 4 columns and ry = 0.067 spans 4 rows.
    const double ry = radius * columns / rows;
    const double probes[4][2] = {{x - radius, y}, {x + radius, y}, {x, y - ry}, {x, y + ry}};
    for (const auto& p : probes) {
        if (!(p[0] >= 0 && p[0] <= 1 && p[1] >= 0 && p[1] <= 1)) return false;
        if (!(alphaAt(p[0], p[1]) > 0.5)) return false;
    }
    return true;
}

}  // namespace tevra
