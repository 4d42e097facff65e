#include "state/FallModel.h"

#include <algorithm>
#include <cmath>

namespace tevra {

int64_t FallModel::flakeCount(double intensity, double width, double height) const {
    const size_t n = perMegapoint.size();
    if (n < 2) return 0;
    // NaN would survive the clamp and make the index meaningless.
    const double clamped = std::isnan(intensity) ? 0.0 : std::clamp(intensity, 0.0, 1.0);
    const double t = clamped * double(n - 1);
    const size_t i = std::min(n - 2, size_t(std::floor(t)));
    const double density = perMegapoint[i] + (t - double(i)) * (perMegapoint[i + 1] - perMegapoint[i]);
    // std::llround rounds halves away from zero.
    return std::llround(width * height * density / 1'000'000.0);
}

}  // namespace tevra
