/*
 * Prints points, sizes and rectangles for streams; a null rectangle becomes Rect(null), and others
 * show the stored origin and size, so a negative width stays visible.
 */
#include "platform/Geometry.h"

namespace tevra {

std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << ", " << p.y << ")"; }
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << "(" << s.width << " x " << s.height << ")"; }
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    if (r.isNull()) return os << "Rect(null)";
    return os << "Rect(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

}  // namespace tevra
