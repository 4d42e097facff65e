#pragma once
// The picture of one panel window, kept where the X server can read it: a MIT-SHM segment that
// the compositor draws into directly, copied into the window with one request per box (no copy
// on our side, one copy in the server). Where the server has no MIT-SHM (or cannot attach, as
// over a network), the pixels live in our memory and go over the wire with plain put-image
// requests. Uses Qt's xcb connection, so its requests keep their order with Qt's own for the
// window. Main thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/BitmapContext.h"
#include "platform/render/Damage.h"

struct xcb_connection_t;

namespace tevra {

// The X server keeps damage as bands of rows, each a row of boxes, and the compositing manager
// repaints box by box: every edge of a box at ragged rows (a toy's) cuts the boxes beside it in
// two, and a box costs the server about as much as 240 pixels. So boxes are laid on a grid of
// bands `bandRows` high and joined along a band across gaps of up to `gap` pixels. `out` gets
// the boxes (within `within`), band by band.
struct ServerBanding {
    struct Piece {
        int band, x0, x1;
    };
    std::vector<Piece> pieces;  // reused from frame to frame
    std::vector<size_t> above, here;
    std::vector<DamageRect> out;
    void lay(std::span<const DamageRect> boxes, const DamageRect& within, int bandRows, int gap);
};

// Which square tiles of a picture hold ink (a pixel not fully clear), and which of them the
// window's bounding shape shows. Under a compositing manager a panel whose picture is mostly clear
// (garlands along the edges, caps on windows) is shaped to its inked tiles: the manager then skips
// the rest of it when it repaints the snow's many small boxes beneath.
struct InkTiles {
    static constexpr int kTile = 32;  // pixels

    // A clear picture of this size; nothing shown.
    void reset(int pixelWidth, int pixelHeight);
    // Looks again at every tile touching `boxes` of the picture (premultiplied 32-bit pixels, rows
    // from the top, `bytesPerRow` apart).
    void look(const uint8_t* pixels, int bytesPerRow, std::span<const DamageRect> boxes);
    // Whether an inked tile lies outside the shape / a clear tile inside it.
    bool missesInk() const;
    bool showsClear() const;
    // The shape's new tiles: the inked ones, those within `margin` tiles of an inked tile the
    // shape missed (room to grow into) and, unless `shrink`, those shown already. Returns them as
    // boxes of pixels, joined along rows of tiles and down alike runs.
    std::span<const DamageRect> show(bool shrink, int margin = 0);

    int width = 0, height = 0, columns = 0, rows = 0;
    std::vector<uint8_t> inked, shown, room;  // a byte a tile, row by row
    ServerBanding banding;
    std::vector<DamageRect> tiles;  // reused
};

// How the window shows its picture. Translucent: as it is, for a compositing manager to blend.
// Without one the server shows every pixel of a window opaque, so the window shows instead a
// second picture made from the first at each upload: OverBackground lays it over a copy of what
// lies beneath (the root picture; the window stays whole, never reshaped), Cutout shows its ink
// (pixels at least half opaque) made opaque, with the window's bounding shape cut to that ink at
// most every `cutoutShapeEvery` seconds. Between two shapes a pixel that lost its ink keeps the
// last ink it showed: a shaped window never shows a pixel that is neither ink nor the desktop.
enum class ShowMode { Translucent, OverBackground, Cutout };

class X11ShmImage {
public:
    static constexpr double cutoutShapeEvery = 0.25;  // seconds
    X11ShmImage(xcb_connection_t* connection, uint32_t window);
    ~X11ShmImage();
    X11ShmImage(const X11ShmImage&) = delete;
    X11ShmImage& operator=(const X11ShmImage&) = delete;

    // A bitmap over the image, made anew (transparent) when the size changes; null when none can
    // be made. Waits until the server has read the last upload, so drawing never tears it.
    BitmapContext* bitmap(int pixelWidth, int pixelHeight, double scale);
    // Whether the server has read the last upload, so that drawing would not wait; never waits.
    bool ready();
    // Copies boxes of the image (pixels, rows from the top) to the same place in the window.
    void upload(std::span<const DamageRect> boxes);
    // The whole image, as after an expose.
    void uploadAll();
    bool usesSharedMemory() const { return m_picture.id != 0; }
    // The pixel bytes every picture of this process has uploaded so far.
    static uint64_t uploadedBytes();

    // The mode (see ShowMode); a new one takes effect with the next upload (uploadAll() shows it
    // at once). Cutout starts with an empty shape, sent by the first shapeCutout().
    void setShowMode(ShowMode mode);
    ShowMode showMode() const { return m_mode; }
    // For OverBackground: what lies beneath, read from `pixmap` (the root picture, of the root's
    // depth) at (x, y) of it, where the window lies on the root; where there is none, or its
    // pixels cannot be read, the opaque colour `fill` (0xRRGGBB). Read again after a resize.
    void setBackground(uint32_t pixmap, int x, int y, uint32_t fill);
    // For Cutout: sends the shape of the ink uploaded since the last one, when the outline
    // changed and the last shape is at least cutoutShapeEvery seconds old at `now` (media
    // seconds). Returns the seconds until one is due (0: none is waiting).
    double shapeCutout(double now);
    // Bounding-shape requests sent so far.
    uint64_t shapeRequests() const { return m_shapeRequests; }

    // The window's bounding shape cut to the pixels at least half opaque, within boxes of the
    // image (shapeTo) or all of it (shapeAll); unshape() gives the whole window back.
    void shapeTo(std::span<const DamageRect> boxes);
    void shapeAll();
    void unshape();
    // Whether the shape holds no pixel at all (as of the last shapeAll and the shapeTo since).
    bool shapeIsEmpty() const { return m_shown == 0; }

    // Under a compositing manager, for a picture that is mostly clear: the bounding shape is cut
    // to the tiles that hold ink, plus `keep` (pixels, rows from the top: where the window takes
    // the mouse, since input goes only where the window shows). inkTo() looks again at boxes of
    // the picture (the damage of a frame), inkAll() at all of it; shapeToInk() sends the shape when
    // it misses ink (with `margin` tiles of room around the new ink), or when it shows clear tiles
    // and `shrink` (a clear tile costs a little, a new shape makes the manager repaint the whole
    // window). Returns whether it sent one.
    void inkTo(std::span<const DamageRect> boxes);
    void inkAll();
    bool shapeToInk(bool shrink, int margin, const std::optional<DamageRect>& keep);
    bool shapeMissesInk() const { return m_ink.missesInk(); }
    // Whether the shape sent last shows clear tiles.
    bool shapeShowsClear() const { return m_ink.showsClear(); }

private:
    struct Segment {  // pixels the server reads: shared memory, or ours sent with put-image
        uint32_t id = 0;
        uint8_t* shared = nullptr;
        std::vector<uint8_t> memory;
        uint8_t* pixels() { return id ? shared : memory.data(); }
    };
    bool makeShared(Segment& segment, int w, int h);
    void releaseSegment(Segment& segment);
    void release();
    void waitForServer();
    // The second picture, when the mode needs one: made, read back, composed within `box`.
    void makeSecond();
    void readBackground();
    void compose(const DamageRect& box);

    xcb_connection_t* m_c;
    uint32_t m_window;
    uint32_t m_gc = 0;
    uint8_t m_depth = 0;
    bool m_shmUsable = false;
    Segment m_picture;  // what the compositor draws into
    Segment m_second;   // what the window shows in the opaque modes; empty otherwise
    ShowMode m_mode = ShowMode::Translucent;
    struct Background {
        uint32_t pixmap = 0;
        int x = 0, y = 0;
        uint32_t fill = 0;
    } m_backgroundSource;
    std::vector<uint32_t> m_background;  // OverBackground: opaque, the picture's size; empty: the fill
    std::optional<DamageRect> m_outlineChanged;  // Cutout: where ink and shape differ
    std::optional<double> m_lastCutout;          // Cutout: when the last shape went
    uint64_t m_shapeRequests = 0;
    std::vector<uint8_t> m_rows;  // one box's rows for a plain put-image, reused
    ServerBanding m_banding;
    struct Run {  // laid out as xcb_rectangle_t
        int16_t x, y;
        uint16_t width, height;
    };
    std::vector<Run> m_runs;  // reused: the shape within one box
    std::vector<uint32_t> m_open, m_next;  // runs ending on the row above / on this row
    // The shape as one bit a pixel, rows of whole words: a box's old count is read from it without
    // looking outside the box (a frame of snow damages hundreds of small boxes).
    std::vector<uint64_t> m_shownBits;
    size_t m_wordsPerRow = 0;
    int64_t m_shown = 0;  // pixels in the shape
    InkTiles m_ink;
    std::optional<DamageRect> m_inkKeep;  // the keep of the shape sent last
    bool m_inkSent = false;                // whether the window's shape is the one sent last
    int m_width = 0, m_height = 0;
    std::optional<BitmapContext> m_bitmap;
    std::optional<unsigned int> m_pendingSequence;  // a round trip sent after the last upload
};

}  // namespace tevra
