#pragma once
// The decoratable tree that stands on the desktop. Points and rectangles of the image are
// fractions of the tree image's width and height, y up from its bottom edge; lengths in points,
// times in seconds.

#include <optional>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/ClosedRange.h"
#include "state/AssetName.h"

namespace tevra {

// The star on top.
struct CenterpieceTopper {
    AssetName image;
    Point center;
    double height = 0;      // fraction of the tree's height
    Color glow;
    double glowRadius = 0;
    double glintEvery = 0;  // s between two glints

    friend bool operator==(const CenterpieceTopper&, const CenterpieceTopper&) = default;
};

// A present standing under the tree.
struct CenterpieceProp {
    AssetName image;
    Point foot;           // where it stands
    double height = 0;    // fraction of the tree's height
    bool flipped = false; // drawn mirrored

    friend bool operator==(const CenterpieceProp&, const CenterpieceProp&) = default;
};

// A second image drawn with the tree.
struct CenterpieceCover {
    AssetName image;
    double height = 0;

    friend bool operator==(const CenterpieceCover&, const CenterpieceCover&) = default;
};

struct Centerpiece {
    AssetName image;
    double height = 0;              // drawn height at scale 1
    ClosedRange<double> sizeRange;  // allowed size factors
    double sink = 0;                // how far the foot stands below the screen's bottom edge
    double ornamentScale = 0;
    int maxEach = 0;                // ornaments of one decoration on the tree
    Rect hangArea;                  // where ornaments may hang
    std::vector<Point> lights;      // light bulbs; none means generated lights
    Rect lightArea;
    std::vector<Color> lightColors;
    double glowRadius = 0;          // at the tree's own height (`height`)
    double twinkle = 0;             // s per twinkle period
    std::optional<CenterpieceTopper> topper;
    std::vector<CenterpieceProp> props;  // in drawing order
    std::optional<CenterpieceCover> propCover;

    friend bool operator==(const Centerpiece&, const Centerpiece&) = default;
};

}  // namespace tevra
