#pragma once
// What a frame drew over: a short list of pixel rectangles, rows counted from the top as the
// pixels lie in memory and as an X upload reads them. Rectangles that overlap or touch are joined
// when that wastes no pixels; past the capacity the new one joins the rectangle it grows least, so
// a frame of some thousand flakes keeps a bounded list of small boxes near them: the X server and
// the compositing manager repaint only those, not the whole screen. Never allocates.
//
// An add looks only at the rectangles in the bands of rows it meets (an index of one bit per
// rectangle per band), so hundreds of adds a frame do not each walk the whole list.

#include <array>
#include <cstdint>
#include <span>

namespace tevra {

struct DamageRect {
    int x = 0;
    int y = 0;  // from the top
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int64_t area() const { return isEmpty() ? 0 : int64_t(width) * height; }
    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    DamageRect united(const DamageRect& r) const;
    DamageRect intersected(const DamageRect& r) const;  // empty when they do not overlap
    bool contains(const DamageRect& r) const;
    friend bool operator==(const DamageRect&, const DamageRect&) = default;
};

class Damage {
public:
    static constexpr int capacity = 2048;

    void add(const DamageRect& r);  // empty rectangles are ignored
    void clear();
    bool isEmpty() const { return m_count == 0; }
    std::span<const DamageRect> rects() const { return {m_rects.data(), size_t(m_count)}; }
    DamageRect bounds() const;
    // The pixels covered, counting overlaps once per rectangle (an upper bound).
    int64_t area() const;

    // What to copy to the screen: the rectangles themselves when there are at most `out.size()` of
    // them and they leave a good part of their bounding box out (a toy moving across the screen, a
    // frame of scattered flakes), else the bounding box alone. Returns how many were written.
    int uploadBoxes(std::span<DamageRect> out) const;

private:
    // Bands of rows, wrapping round: a tall target shares a band's bits between rows far apart,
    // which costs only a few needless looks.
    static constexpr int bandRows = 16;
    static constexpr int bandCount = 128;
    static constexpr int maskWords = capacity / 64;
    using Mask = std::array<uint64_t, maskWords>;

    void removeAt(int i);
    void index(int i);
    void unindex(int i);
    std::array<DamageRect, capacity> m_rects{};
    int m_count = 0;
    // Which rectangles meet each band, edges touching included (they may join).
    std::array<Mask, bandCount> m_bands{};
};

}  // namespace tevra
