#pragma once
// Draws many soft white discs, stretched into short streaks when they move fast, into a pixel
// surface: the snowfall's and the debris' painter. It works on the CPU with the maths of a disc
// shader (a quad per disc, a capsule distance, a feather of at least 1.5 device pixels, fainter
// streaks, a soft fade) and premultiplied source-over blending, and touches only the pixels under
// each disc's quad. Each frame first clears what the previous frame drew, not the whole surface.
//
// One instance buffer is reused, grown in powers of two from 4096 bytes; a frame allocates nothing
// once the buffers have grown to the disc count. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/render/Damage.h"

namespace tevra {

// One disc, 32 bytes, as a renderer writes it.
struct DiscInstance {
    float x = 0, y = 0;    // centre, overlay-local points
    float vx = 0, vy = 0;  // shown velocity (pt/s): decides the streak
    float size = 0;        // diameter (pt)
    float alpha = 0;
    float softness = 0;    // 0 hard edge ... 1 fully soft
    float reserved = 0;    // not read
};
static_assert(sizeof(DiscInstance) == 32);

struct DiscUniforms {
    float viewWidth = 0, viewHeight = 0;  // the surface's size (pt)
    float scale = 1;                      // device pixels per point
    float exposure = float(1.0 / 55);     // seconds a streak stands for
    float originX = 0, originY = 0;       // overlay-local position of the surface's bottom left (pt)

    friend bool operator==(const DiscUniforms&, const DiscUniforms&) = default;
};

// Premultiplied 0xAARRGGBB pixels, rows from the top down; `stride` in pixels.
struct PixelSurface {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Pixels of a surface, x right and y down from its top-left corner; max is exclusive.
struct PixelBox {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;

    bool isEmpty() const { return maxX <= minX || maxY <= minY; }
    int64_t area() const { return isEmpty() ? 0 : int64_t(maxX - minX) * (maxY - minY); }
    PixelBox united(const PixelBox& o) const;

    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

class DiscPainter {
public:
    static constexpr size_t minimumBufferBytes = 4096;

    // Null when painting is unavailable; the overlay then falls back to the emitter snowfall. On the
    // CPU that happens only when a test asks for it.
    static std::unique_ptr<DiscPainter> make();

    // Room for `count` discs, kept from frame to frame; grows to the smallest 4096 × 2^k bytes.
    std::span<DiscInstance> instanceBuffer(size_t count);
    size_t instanceBufferBytes() const { return m_instances.size() * sizeof(DiscInstance); }

    // Clears what the last frame drew, then draws the discs (the first `count` of the instance
    // buffer, or given ones); with a hold, only those that moved and what they uncover. Returns the pixels that changed (cleared or drawn), or an empty box.
    PixelBox draw(const PixelSurface& target, const DiscUniforms& uniforms, size_t count);
    PixelBox draw(const PixelSurface& target, const DiscUniforms& uniforms, std::span<const DiscInstance> discs);
    // What the last draw cleared and drew: per row of `tile`-pixel squares, the columns of the
    // discs' old and new boxes within each run of touched squares, the row's full height. A few
    // hundred small rectangles near the discs: the X server and the compositing manager pay a fixed
    // price for each rectangle besides its pixels, so neighbouring discs share one, and the wide
    // gaps of sky stay out.
    static constexpr int tile = 8;
    const Damage& changedRects() const { return m_changed; }
    // The surface is new (transparent) or was cleared by someone else: nothing is left to clear.
    void forgetDrawn() {
        m_drawn.clear();
        m_last.clear();
    }

    // A disc that moved less than `pixels` device pixels since it was last drawn (and whose streak,
    // size and strength stayed) keeps the pixels it has, so that slow, distant flakes change the
    // surface every second or third frame instead of every frame: each change costs clearing,
    // drawing, and the X server's and the compositing manager's repaint of its box. The disc
    // is always drawn where it is when it is drawn. 0 (the default) draws every disc every frame.
    // Disc i of one frame is taken for disc i of the last.
    void setHoldWithin(float pixels) { m_holdPixels = pixels; }
    float holdWithin() const { return m_holdPixels; }
    // Discs of the last draw that kept their pixels, and every disc as the surface shows it.
    size_t heldCount() const { return m_held; }
    std::span<const DiscInstance> drawnDiscs() const { return m_last; }

    DiscPainter() = default;

private:
    friend struct DiscPainterTestAccess;
    static void setUnavailableForTesting(bool unavailable);

    PixelBox clearDrawn(const PixelSurface& target);
    void markTiles(const PixelBox& pixels);
    void emitTiles();
    // Draws one disc and returns its box (empty when it lies off the surface).
    PixelBox drawDisc(const PixelSurface& target, const DiscUniforms& uniforms, const DiscInstance& disc);
    bool holds(const DiscInstance& now, const DiscInstance& was, const DiscUniforms& uniforms) const;
    // Draws only the discs that moved, and those whose pixels the clearing of others takes.
    PixelBox drawChanged(const PixelSurface& target, const DiscUniforms& uniforms, std::span<const DiscInstance> discs);
    bool meetsCleared(const PixelBox& box) const;
    void markCleared(const PixelBox& box);

    std::vector<DiscInstance> m_instances;
    std::vector<PixelBox> m_drawn;      // each disc's box as drawn (empty: off the surface)
    std::vector<DiscInstance> m_last;   // each disc as drawn
    std::vector<uint8_t> m_redraw;      // per disc this frame: 0 kept, 1 moved, 2 drawn again as it was
    std::vector<uint64_t> m_clearedBits;  // tiles cleared this frame, rows of m_wordsWide words
    float m_holdPixels = 0;
    DiscUniforms m_lastUniforms;
    const uint32_t* m_lastPixels = nullptr;
    int m_lastStride = 0;
    size_t m_held = 0;
    Damage m_changed;
    std::vector<PixelBox> m_tiles;  // what changed within each tile this frame, rows from the top
    // One bit per marked tile, a row of tiles at a time: finding the runs skips empty columns 64 at once.
    std::vector<uint64_t> m_tileBits;
    int m_tilesWide = 0, m_tilesHigh = 0, m_rowsHigh = 0, m_wordsWide = 0;
    int m_tileRowsFrom = 0, m_tileRowsTo = 0;  // the rows marked
    std::vector<PixelBox> m_runs;  // runs of touched tiles being joined down the rows
};

}  // namespace tevra
