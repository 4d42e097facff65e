#pragma once
// The geometry and pictures of the decoratable tree, shared by the desktop tree and the decorating
// window: the tree's mask, its string lights, the glow and glint pictures, the topper's rectangle,
// a hung decoration's size and where one may hang.
//
// Tree fractions: x from 0 at the picture's left edge to 1 at its right, y from 0 at its bottom to
// 1 at its top. Rectangles here contain their left and bottom edges, not their right and top.
// The mask, the lights and the glows are made once per tree picture or colour and kept for the
// run. Main thread only.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "state/ArtMask.h"
#include "state/Centerpiece.h"
#include "state/EventProgram.h"

namespace tevra {

class CenterpieceArt {
public:
    struct Light {
        Point point;    // tree fractions
        int color = 0;  // index into the tree's light colours
        int group = 0;  // twinkle group 0, 1 or 2
        friend bool operator==(const Light&, const Light&) = default;
    };

    static constexpr int maskColumns = 96;

    static const ArtMask& treeMask(const Centerpiece& spec);
    // The listed lights, or seven sagging rows generated inside the mask.
    static const std::vector<Light>& lights(const Centerpiece& spec);
    // The rows of `mask` in `area`; the generating half of lights(), uncached.
    static std::vector<Light> generatedLights(const ArtMask& mask, const Rect& area, size_t colorCount);
    // 64 × 64 pixels, white at the centre fading out through the colour; missing components
    // count as 1, a fourth is ignored. Kept per glowKey().
    static Image glowImage(std::span<const double> components);
    static Image glowImage(const Color& color);
    // Each component as "%.2f", joined with ",".
    static std::string glowKey(std::span<const double> components);
    // The topper's four-point star flash, 64 × 64 pixels.
    static Image glintImage();
    static std::optional<Rect> topperRect(const Centerpiece& spec);
    // Fraction of the tree's height by which the topper rises above the picture.
    static double topperOverhang(const Centerpiece& spec);
    // A prop's rectangle in tree fractions: its foot is its bottom centre.
    static Rect propRect(const Centerpiece& spec, const CenterpieceProp& prop);
    // The decoration's picture: its art, else its symbol in red.
    static Image ornamentPicture(const Collectible& collectible);
    // Points, on a tree shown `treeHeight` points high.
    static Size ornamentSize(const Collectible& collectible, const Centerpiece& spec, double treeHeight);
    static bool canHang(const Centerpiece& spec, double x, double y);
    // Tree picture pixel width over height (height at least 1).
    static double aspect(const Centerpiece& spec);
    // Left and bottom edges inside, right and top outside.
    static bool inside(const Rect& r, Point p) {
        return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
    }
};

}  // namespace tevra
