#pragma once
// The geometry one snow pile lies on, in global points (y up): a window's top edge, the Dock bar
// or the bottom of a screen. Map column i of its pile covers originX + 2i ... originX + 2i + 2.

#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "stage/CornerShape.h"
#include "stage/BedShelf.h"
#include "platform/ClosedRange.h"
#include "snow/SurfaceID.h"

namespace tevra {

struct SettlingSurface {
    SurfaceID id;
    double originX = 0;
    double width = 0;
    double baseline = 0;                      // y of the surface line
    std::vector<ClosedRange<double>> visible; // x ranges where the pile shows and catches snow
    std::vector<Rect> ceilings;               // windows just above in front: they cut the height
    double maxHeight = 0;
    CornerShape corner;
    bool opensAtEnds = false;                 // snow can flow off both ends
    std::optional<BedShelf> shelf;            // the Dock garland under the pile

    friend bool operator==(const SettlingSurface&, const SettlingSurface&) = default;
};

}  // namespace tevra
