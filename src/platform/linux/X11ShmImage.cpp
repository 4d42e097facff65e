/*
 * Moves a picture drawn in our memory into an X11 window and can cut the window's shape to it. A
 * caller takes the surface from bitmap and draws; upload then sends the damaged boxes, from the
 * picture itself or, in the other show modes, from a second buffer filled by compose. Shared
 * memory is used where the server can attach it, plain requests otherwise. The server reads a
 * shared segment later, so such an upload leaves a pending request whose answer must come before
 * the memory is written again. Shapes follow single pixels (shapeTo) or tiles (shapeToInk).
 */
#include "platform/linux/X11ShmImage.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/Log.h"

namespace tevra {

namespace {

// Calls f(word, mask) for the words holding bits [from, to) of a row of 64-bit words.
template <class F>
void eachWord(uint64_t* row, int from, int to, F f) {
    // Cuts the range at word borders. Bits 60 up to 70 give two calls: word 0 with bits 60 to 63
    // set, then word 1 with bits 0 to 5. An empty range gives none.
    while (from < to) {
        const int lo = from & 63;
        const int hi = std::min(64, lo + (to - from));
        // A full word has a case of its own because shifting a 64-bit value by 64 is undefined.
        const uint64_t mask = (hi == 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1) & (~uint64_t(0) << lo);
        f(row[from >> 6], mask);
        from += hi - lo;
    }
}

// Every panel's uploaded bytes, for the whole-desktop benchmark: with TEVRA_UPLOAD_TALLY naming a
// file, the running total is written there at most once a second.
struct UploadTally {
    uint64_t bytes = 0;
    int fd = -1;
    std::chrono::steady_clock::time_point written{};
    UploadTally() {
        if (const char* path = std::getenv("TEVRA_UPLOAD_TALLY"); path && *path)
            fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    void add(uint64_t n) {
        bytes += n;
        if (fd < 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - written < std::chrono::seconds(1)) return;
        written = now;
        char line[32];
        const int len = std::snprintf(line, sizeof line, "%llu\n", static_cast<unsigned long long>(bytes));
        // Written over the old line at offset 0, so the file holds just the latest total.
        if (len > 0 && ::pwrite(fd, line, size_t(len), 0) == len) (void)::ftruncate(fd, len);
    }
};

UploadTally& uploadTally() {
    static UploadTally tally;
    return tally;
}

}  // namespace

uint64_t X11ShmImage::uploadedBytes() { return uploadTally().bytes; }

// Splits the boxes into fixed bands, joins near neighbours within a band, then stacks equal
// columns of adjoining bands. With bandRows 8, a box at x 0 to 10 and y 4 to 20 becomes three
// pieces at rows 0, 8 and 16, which end as one box of 24 rows. The result may cover more than the
// boxes, but nothing outside `within`. The band division rounds towards zero, so `within` must not
// start above row 0.
void ServerBanding::lay(std::span<const DamageRect> boxes, const DamageRect& within, int bandRows, int gap) {
    pieces.clear();
    out.clear();
    above.clear();
    for (const DamageRect& box : boxes) {
        const DamageRect r = box.intersected(within);
        if (r.isEmpty()) continue;
        for (int band = r.y / bandRows; band * bandRows < r.maxY(); ++band) pieces.push_back({band, r.x, r.maxX()});
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.band != b.band ? a.band < b.band : a.x0 < b.x0; });
    // Boxes reaching down to the band above (indices into out, by x), and this band's.
    for (size_t i = 0; i < pieces.size();) {
        const int band = pieces[i].band;
        const int top = band * bandRows;
        // All boxes in `above` end at the same row, so the first speaks for them; a row other than
        // `top` means that a band without pieces lies between.
        if (!above.empty() && out[above.front()].maxY() != top) above.clear();
        here.clear();
        size_t k = 0;
        while (i < pieces.size() && pieces[i].band == band) {
            Piece run = pieces[i++];
            // Overlapping pieces give a negative distance and join too. With gap 16, 0 to 10 and
            // 26 to 30 become 0 to 30; a start at 27 would stay apart.
            while (i < pieces.size() && pieces[i].band == band && pieces[i].x0 - run.x1 <= gap)
                run.x1 = std::max(run.x1, pieces[i++].x1);
            const DamageRect piece = DamageRect{run.x0, top, run.x1 - run.x0, bandRows}.intersected(within);
            // The same columns as a box of the band above: that box grows (one request, the same region).
            while (k < above.size() && out[above[k]].x < run.x0) ++k;
            if (k < above.size() && out[above[k]].x == piece.x && out[above[k]].width == piece.width) {
                out[above[k]].height += piece.height;
                here.push_back(above[k++]);
            } else {
                // Indices, not references, because `out` may move its storage as it grows.
                here.push_back(out.size());
                out.push_back(piece);
            }
        }
        std::swap(above, here);
    }
}

void InkTiles::reset(int pixelWidth, int pixelHeight) {
    width = std::max(pixelWidth, 0);
    height = std::max(pixelHeight, 0);
    columns = (width + kTile - 1) / kTile;
    rows = (height + kTile - 1) / kTile;
    inked.assign(size_t(columns) * size_t(rows), 0);
    shown.assign(inked.size(), 0);
}

// Reads each touched tile as a whole, even when a box only grazes it: the flag is replaced, and
// ink in the rest of the tile must not be forgotten. This is also how erased ink is noticed.
void InkTiles::look(const uint8_t* pixels, int bytesPerRow, std::span<const DamageRect> boxes) {
    if (!pixels) return;
    const DamageRect all{0, 0, width, height};
    for (const DamageRect& box : boxes) {
        const DamageRect b = box.intersected(all);
        if (b.isEmpty()) continue;
        for (int ty = b.y / kTile; ty * kTile < b.maxY(); ++ty) {
            const int y0 = ty * kTile, y1 = std::min(height, y0 + kTile);
            for (int tx = b.x / kTile; tx * kTile < b.maxX(); ++tx) {
                const int x0 = tx * kTile, x1 = std::min(width, x0 + kTile);
                // Alpha is the top byte: a pixel with none is clear (premultiplied).
                uint32_t any = 0;
                // One row with any alpha settles the tile, however faint it is; shapeTo, by
                // contrast, wants an alpha of at least 128.
                for (int y = y0; y < y1 && !(any >> 24); ++y) {
                    const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(bytesPerRow));
                    for (int x = x0; x < x1; ++x) any |= row[x];
                }
                inked[size_t(ty) * size_t(columns) + size_t(tx)] = (any >> 24) != 0;
            }
        }
    }
}

bool InkTiles::missesInk() const {
    for (size_t i = 0; i < inked.size(); ++i)
        if (inked[i] && !shown[i]) return true;
    return false;
}

bool InkTiles::showsClear() const {
    for (size_t i = 0; i < inked.size(); ++i)
        if (shown[i] && !inked[i]) return true;
    return false;
}

// Room is added only around ink that was not shown yet, so that a drawing that spreads stays
// inside the shape for a while and needs no new request. With margin 1, new ink in tile (5,5)
// shows tiles 4 to 6 both ways; ink reaching (6,5) next finds it shown already.
std::span<const DamageRect> InkTiles::show(bool shrink, int margin) {
    room.assign(inked.size(), 0);
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < columns; ++tx) {
            const size_t i = size_t(ty) * size_t(columns) + size_t(tx);
            if (!inked[i] || shown[i]) continue;
            for (int y = std::max(0, ty - margin); y <= std::min(rows - 1, ty + margin); ++y)
                for (int x = std::max(0, tx - margin); x <= std::min(columns - 1, tx + margin); ++x)
                    room[size_t(y) * size_t(columns) + size_t(x)] = 1;
        }
    tiles.clear();
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < columns; ++tx) {
            const size_t i = size_t(ty) * size_t(columns) + size_t(tx);
            // Without `shrink`, a tile once shown stays; with it, a shown tile lasts only through
            // ink or fresh room.
            shown[i] = inked[i] || room[i] || (!shrink && shown[i]);
            if (shown[i]) tiles.push_back({tx * kTile, ty * kTile, kTile, kTile});
        }
    // Gap 0 joins only tiles that touch or overlap, so no hidden tile slips in; the bounds trim
    // tiles hanging over the edge.
    banding.lay(tiles, {0, 0, width, height}, kTile, 0);
    return banding.out;
}

X11ShmImage::X11ShmImage(xcb_connection_t* connection, uint32_t window) : m_c(connection), m_window(window) {
    if (!m_c) return;
    if (auto* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr)) {
        m_depth = g->depth;
        free(g);
    }
    m_gc = xcb_generate_id(m_c);
    const uint32_t noExposures = 0;
    xcb_create_gc(m_c, m_gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_shm_id);
    if (ext && ext->present) {
        if (auto* v = xcb_shm_query_version_reply(m_c, xcb_shm_query_version(m_c), nullptr)) {
            // This only tells that the extension exists. A server on another machine may still
            // fail to attach the memory, and bitmap then turns shared memory off.
            m_shmUsable = true;
            free(v);
        }
    }
    if (!m_shmUsable)
        logOnce("x11.shm.missing", LogLevel::Info, "panel",
                "the X server has no MIT-SHM: panel pictures are sent with plain put-image requests");
}

X11ShmImage::~X11ShmImage() {
    release();
    if (m_c && m_gc) xcb_free_gc(m_c, m_gc);
    if (m_c) xcb_flush(m_c);
}

void X11ShmImage::releaseSegment(Segment& segment) {
    // A shared segment has an id and a mapping, a plain one only memory; the assignment clears
    // them all, so a second release does nothing.
    if (segment.id) xcb_shm_detach(m_c, segment.id);
    if (segment.shared) shmdt(segment.shared);
    segment = {};
}

void X11ShmImage::release() {
    waitForServer();
    // The order matters: the server must be done reading before the segments go, and the bitmap
    // must go before the memory it draws into.
    m_bitmap.reset();
    releaseSegment(m_picture);
    releaseSegment(m_second);
    m_background = {};
    m_width = m_height = 0;
}

bool X11ShmImage::makeShared(Segment& out, int w, int h) {
    const size_t bytes = size_t(w) * size_t(h) * 4;
    const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId < 0) return false;
    void* at = shmat(shmId, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(shmId, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t segment = xcb_generate_id(m_c);
    // Checked, at the price of a round trip, because a server that cannot reach our memory must be
    // known now, while bitmap can still fall back. The last argument lets the server only read.
    xcb_generic_error_t* error = xcb_request_check(m_c, xcb_shm_attach_checked(m_c, segment, uint32_t(shmId), 1));
    // Marked for removal now: it goes when both sides have detached, also if we crash.
    shmctl(shmId, IPC_RMID, nullptr);
    if (error) {
        free(error);
        shmdt(at);
        return false;
    }
    // A new segment reads as zeros (transparent) already; a page becomes ours only once drawn on.
    out.shared = static_cast<uint8_t*>(at);
    out.id = segment;
    return true;
}

BitmapContext* X11ShmImage::bitmap(int w, int h, double scale) {
    // Positions are sent as signed 16-bit numbers, hence the limit of 32767.
    if (!m_c || w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
    // The caller is about to draw, and the server may still be reading the same memory.
    waitForServer();
    // The same size and scale keep the picture with its contents; any difference starts an empty
    // one and clears both shape records.
    if (w != m_width || h != m_height || !m_bitmap || m_bitmap->scale() != scale) {
        release();
        if (!(m_shmUsable && makeShared(m_picture, w, h))) {
            if (m_shmUsable) {
                logOnce("x11.shm.attach", LogLevel::Info, "panel",
                        "the X server cannot attach our shared memory: panel pictures are sent with plain put-image requests");
                m_shmUsable = false;
            }
            m_picture.memory.assign(size_t(w) * size_t(h) * 4, 0);
        }
        m_width = w;
        m_height = h;
        m_bitmap.emplace(m_picture.pixels(), w, h, w * 4, scale);
        // One bit for each pixel, with each row starting a new word: a width of 100 takes two
        // words.
        m_wordsPerRow = (size_t(w) + 63) / 64;
        m_shownBits.assign(m_wordsPerRow * size_t(h), 0);
        m_shown = 0;
        m_ink.reset(w, h);
        m_inkSent = false;
        makeSecond();
        if (m_mode == ShowMode::Cutout) {
            // A new window picture: nothing shows until its ink is shaped.
            xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0,
                                 0, nullptr);
            ++m_shapeRequests;
            m_outlineChanged.reset();
        }
    }
    return m_bitmap->isValid() ? &*m_bitmap : nullptr;
}

void X11ShmImage::setShowMode(ShowMode mode) {
    if (mode == m_mode) return;
    waitForServer();
    m_mode = mode;
    m_outlineChanged.reset();
    m_lastCutout.reset();
    if (mode == ShowMode::Cutout && m_c) {
        // The bit record must match the empty shape sent below, since compose finds changed
        // outlines by comparing with it.
        std::fill(m_shownBits.begin(), m_shownBits.end(), 0);
        m_shown = 0;
        m_inkSent = false;
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0, 0,
                             nullptr);
        ++m_shapeRequests;
        // Everything inked so far is an outline still to show.
        if (m_width > 0 && m_height > 0) m_outlineChanged = DamageRect{0, 0, m_width, m_height};
    }
    makeSecond();
}

void X11ShmImage::setBackground(uint32_t pixmap, int x, int y, uint32_t fill) {
    m_backgroundSource = {pixmap, x, y, fill};
    if (m_mode == ShowMode::OverBackground) readBackground();
}

void X11ShmImage::makeSecond() {
    if (!m_c || !m_bitmap) return;
    if (m_mode == ShowMode::Translucent) {
        waitForServer();
        releaseSegment(m_second);
        m_background = {};
        return;
    }
    // An existing buffer is kept if it is shared or its plain memory has the right size; bitmap
    // has already released it when the size changed.
    if (!m_second.pixels() || (!m_second.id && m_second.memory.size() != size_t(m_width) * size_t(m_height) * 4)) {
        releaseSegment(m_second);
        if (!(m_shmUsable && m_picture.id && makeShared(m_second, m_width, m_height)))
            m_second.memory.assign(size_t(m_width) * size_t(m_height) * 4, 0);
    }
    if (m_mode == ShowMode::OverBackground) readBackground();
    else m_background = {};
}

void X11ShmImage::readBackground() {
    if (!m_c || m_width <= 0 || m_height <= 0) return;
    const Background& src = m_backgroundSource;
    const uint32_t fill = 0xff000000u | src.fill;
    // A plain colour needs no copy: an empty background is that colour everywhere.
    m_background = {};
    if (!src.pixmap) return;
    auto* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, src.pixmap), nullptr);
    if (!g) {
        logOnce("x11.background.gone", LogLevel::Info, "panel", "the root picture cannot be read: the snow behind the windows lies on a plain colour");
        return;
    }
    const int pw = g->width, ph = g->height, depth = g->depth;
    free(g);
    // Only pixels of 32 bits in our byte order are copied as they stand.
    bool plain = depth == 24 || depth == 32;
    // A depth of 24 may be stored in 24 or 32 bits, which only the server's format list tells.
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(m_c)); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) plain = plain && it.data->bits_per_pixel == 32;
    const uint16_t probe = 1;
    const bool little = *reinterpret_cast<const uint8_t*>(&probe) == 1;
    plain = plain && xcb_get_setup(m_c)->image_byte_order == (little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST);
    if (!plain) {
        logOnce("x11.background.format", LogLevel::Info, "panel", "the root picture's pixel format is not ours: the snow behind the windows lies on a plain colour");
        return;
    }
    // The overlap of window and pixmap, in pixmap coordinates. With src.x -10, a width of 100 and
    // a wide enough pixmap, columns 0 up to 90 are read and land from column 10 onwards; the rest
    // keeps `fill`.
    const int x0 = std::max(src.x, 0), y0 = std::max(src.y, 0);
    const int x1 = std::min(src.x + m_width, pw), y1 = std::min(src.y + m_height, ph);
    if (x1 <= x0 || y1 <= y0) return;
    m_background.assign(size_t(m_width) * size_t(m_height), fill);
    // About 4 MiB for each reply: 1920 columns are 7680 bytes a row, so 546 rows at a time.
    const int rowsPerChunk = std::max(1, int((4u << 20) / (uint32_t(x1 - x0) * 4)));
    for (int y = y0; y < y1; y += rowsPerChunk) {
        const int rows = std::min(rowsPerChunk, y1 - y);
        auto* reply = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, src.pixmap, int16_t(x0), int16_t(y), uint16_t(x1 - x0), uint16_t(rows), ~0u),
            nullptr);
        if (!reply) return;
        if (size_t(xcb_get_image_data_length(reply)) >= size_t(x1 - x0) * size_t(rows) * 4) {
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
            for (int row = 0; row < rows; ++row) {
                uint32_t* out = m_background.data() + size_t(y + row - src.y) * size_t(m_width) + size_t(x0 - src.x);
                for (int x = 0; x < x1 - x0; ++x) out[x] = 0xff000000u | data[size_t(row) * size_t(x1 - x0) + size_t(x)];
            }
        }
        free(reply);
    }
}

void X11ShmImage::compose(const DamageRect& box) {
    const auto* picture = reinterpret_cast<const uint32_t*>(m_picture.pixels());
    auto* shown = reinterpret_cast<uint32_t*>(m_second.pixels());
    if (!picture || !shown) return;
    if (m_mode == ShowMode::OverBackground) {
        const bool plain = m_background.empty();
        if (!plain && m_background.size() != size_t(m_width) * size_t(m_height)) return;
        const uint32_t fill = 0xff000000u | m_backgroundSource.fill;
        for (int y = box.y; y < box.maxY(); ++y) {
            const size_t row = size_t(y) * size_t(m_width);
            for (int x = box.x; x < box.maxX(); ++x) {
                const uint32_t p = picture[row + size_t(x)], b = plain ? fill : m_background[row + size_t(x)];
                // Example for one channel: alpha 128 leaves a `keep` of 127, and a picture value
                // of 64 over a background of 200 gives 64 + (200 * 127 + 127) / 255 = 164. The
                // added 127 rounds the division.
                const uint32_t keep = 255 - (p >> 24);
                // Premultiplied: the picture plus what it leaves of the background.
                uint32_t out = 0xff000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t c = ((p >> shift) & 0xff) + (((b >> shift) & 0xff) * keep + 127) / 255;
                    out |= std::min<uint32_t>(c, 255) << shift;
                }
                shown[row + size_t(x)] = out;
            }
        }
        return;
    }
    // Cutout: ink made opaque; a pixel without ink keeps what it showed until the next shape.
    bool changed = false;
    for (int y = box.y; y < box.maxY(); ++y) {
        const size_t row = size_t(y) * size_t(m_width);
        const uint64_t* bits = m_shownBits.data() + size_t(y) * m_wordsPerRow;
        for (int x = box.x; x < box.maxX(); ++x) {
            const uint32_t p = picture[row + size_t(x)];
            const uint32_t a = p >> 24;
            // The same half-alpha limit as in shapeTo; if they differed, pixels between the two
            // limits would count as a changed outline on every pass.
            const bool ink = a >= 128;
            const bool inShape = (bits[size_t(x) >> 6] >> (x & 63)) & 1;
            changed = changed || ink != inShape;
            if (!ink) continue;
            uint32_t out = 0xff000000u;
            // Undoes the premultiplying: a value of 64 at alpha 128 becomes (64 * 255 + 64) / 128
            // = 128. The alpha is at least 128 here, so the division never meets a zero.
            for (int shift = 0; shift < 24; shift += 8)
                out |= std::min<uint32_t>((((p >> shift) & 0xff) * 255 + a / 2) / a, 255) << shift;
            shown[row + size_t(x)] = out;
        }
    }
    if (changed) m_outlineChanged = m_outlineChanged ? m_outlineChanged->united(box) : box;
}

double X11ShmImage::shapeCutout(double now) {
    // Returns 0 when nothing has to wait, otherwise how long until the next shape is due, in the
    // unit of `now`. With an interval of 0.5, a last shape at 10.0 and `now` at 10.2 it gives 0.3,
    // and the changed box stays stored for the later call.
    if (m_mode != ShowMode::Cutout || !m_outlineChanged || !m_bitmap) return 0;
    if (m_lastCutout && now - *m_lastCutout < cutoutShapeEvery) return *m_lastCutout + cutoutShapeEvery - now;
    const DamageRect box = *m_outlineChanged;
    m_outlineChanged.reset();
    m_lastCutout = now;
    shapeTo({&box, 1});
    return 0;
}

void X11ShmImage::upload(std::span<const DamageRect> boxes) {
    if (!m_c || !m_bitmap || !m_depth) return;
    m_bitmap->mutableBytes();  // ends pending drawing
    const DamageRect all{0, 0, m_width, m_height};
    // Bands as high as the snow's rows of tiles, so that the snow's boxes pass unchanged; a join
    // across 16 pixels of a band costs the server less than a box of its own.
    m_banding.lay(boxes, all, 8, 16);
    uint64_t bytes = 0;
    for (const DamageRect& r : m_banding.out) bytes += uint64_t(r.area()) * 4;
    uploadTally().add(bytes);
    // Translucent sends the picture itself, alpha included; the other modes send what compose made
    // opaque.
    const bool second = m_mode != ShowMode::Translucent && m_second.pixels();
    if (second) {
        waitForServer();  // the server may still read the last one
        for (const DamageRect& r : m_banding.out) compose(r);
    }
    Segment& from = second ? m_second : m_picture;
    for (const DamageRect& r : m_banding.out) {
        if (from.id) {
            xcb_shm_put_image(m_c, m_window, m_gc, uint16_t(m_width), uint16_t(m_height), uint16_t(r.x), uint16_t(r.y),
                              uint16_t(r.width), uint16_t(r.height), int16_t(r.x), int16_t(r.y), m_depth,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, from.id, 0);
            continue;
        }
        // Plain requests carry the rows themselves, in strips within the request size limit.
        const size_t rowBytes = size_t(r.width) * 4;
        // The limit comes in units of 4 bytes, and 64 bytes are kept for the header. At 65535
        // units, a box 1000 pixels wide has 4000 bytes a row and goes in strips of 65 rows.
        const size_t limit = size_t(xcb_get_maximum_request_length(m_c)) * 4 - 64;
        const int strip = std::max(1, int(std::min<size_t>(limit / rowBytes, size_t(r.height))));
        for (int y = r.y; y < r.maxY(); y += strip) {
            const int rows = std::min(strip, r.maxY() - y);
            m_rows.resize(rowBytes * size_t(rows));
            for (int i = 0; i < rows; ++i)
                std::memcpy(m_rows.data() + rowBytes * size_t(i), from.memory.data() + (size_t(y + i) * m_width + r.x) * 4,
                            rowBytes);
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(r.width), uint16_t(rows),
                          int16_t(r.x), int16_t(y), 0, m_depth, uint32_t(m_rows.size()), m_rows.data());
        }
    }
    // Its answer tells that the server has read the segment (requests run in order).
    if (from.id) {
        // The newest answer also proves the older uploads read, so the earlier one is not kept.
        // Plain requests carry their bytes with them and need no such mark.
        if (m_pendingSequence) xcb_discard_reply(m_c, *m_pendingSequence);
        m_pendingSequence = xcb_get_input_focus(m_c).sequence;
    }
    xcb_flush(m_c);
}

void X11ShmImage::uploadAll() {
    const DamageRect all{0, 0, m_width, m_height};
    upload({&all, 1});
}

void X11ShmImage::shapeTo(std::span<const DamageRect> boxes) {
    if (!m_c || !m_bitmap) return;
    // The shape of each box is rebuilt from its pixels with alpha 128 or more, and m_shownBits and
    // m_shown follow; outside the boxes both shape and record stay as they are.
    const uint8_t* pixels = m_bitmap->mutableBytes();
    const DamageRect all{0, 0, m_width, m_height};
    static_assert(sizeof(xcb_rectangle_t) == sizeof(Run) && alignof(xcb_rectangle_t) == alignof(Run));
    for (const DamageRect& box : boxes) {
        const DamageRect b = box.intersected(all);
        if (b.isEmpty()) continue;
        // Runs of visible pixels, row by row; a run that repeats one of the row above (a border,
        // a bar) makes that one taller instead.
        m_runs.clear();
        m_open.clear();
        for (int y = b.y; y < b.maxY(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(m_width) * 4);
            m_next.clear();
            size_t k = 0;
            uint64_t* bits = m_shownBits.data() + size_t(y) * m_wordsPerRow;
            // The old bits of this row leave the count before the new runs are added, so a box
            // shaped twice is not counted twice.
            eachWord(bits, b.x, b.maxX(), [&](uint64_t& word, uint64_t mask) {
                m_shown -= std::popcount(word & mask);
                word &= ~mask;
            });
            for (int x = b.x; x < b.maxX();) {
                if ((row[x] >> 24) < 128) {
                    ++x;
                    continue;
                }
                const int x0 = x;
                while (x < b.maxX() && (row[x] >> 24) >= 128) ++x;
                m_shown += x - x0;
                eachWord(bits, x0, x, [](uint64_t& word, uint64_t mask) { word |= mask; });
                while (k < m_open.size() && m_runs[m_open[k]].x < x0) ++k;
                // Start and width must both match. A bar over columns 10 up to 50 in three rows
                // gives one rectangle of height 3; the sides of a frame grow in the same way.
                if (k < m_open.size() && m_runs[m_open[k]].x == x0 && m_runs[m_open[k]].width == x - x0) {
                    ++m_runs[m_open[k]].height;
                    m_next.push_back(m_open[k]);
                } else {
                    m_next.push_back(uint32_t(m_runs.size()));
                    m_runs.push_back({int16_t(x0), int16_t(y), uint16_t(x - x0), 1});
                }
            }
            std::swap(m_open, m_next);
        }
        const auto* rects = reinterpret_cast<const xcb_rectangle_t*>(m_runs.data());
        const xcb_rectangle_t cut{int16_t(b.x), int16_t(b.y), uint16_t(b.width), uint16_t(b.height)};
        // First the whole box goes, then its runs return: this is what takes away pixels that were
        // erased. With no runs the box stays cut out.
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SUBTRACT, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_window, 0,
                             0, 1, &cut);
        ++m_shapeRequests;
        // A rectangle is 8 bytes, so a request carries at most 64 KiB of them; 20000 runs take
        // three requests.
        for (size_t i = 0; i < m_runs.size(); i += 8192) {
            const auto n = uint32_t(std::min<size_t>(8192, m_runs.size() - i));
            xcb_shape_rectangles(m_c, XCB_SHAPE_SO_UNION, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_window,
                                 0, 0, n, rects + i);
            ++m_shapeRequests;
        }
    }
    xcb_flush(m_c);
}

void X11ShmImage::shapeAll() {
    if (!m_c) return;
    // The window's shape no longer comes from m_ink, so the next shapeToInk has to send again.
    m_inkSent = false;
    std::fill(m_shownBits.begin(), m_shownBits.end(), 0);
    m_shown = 0;
    // Nothing shows until the picture says what does.
    xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0, 0,
                         nullptr);
    ++m_shapeRequests;
    const DamageRect all{0, 0, m_width, m_height};
    shapeTo({&all, 1});
    xcb_flush(m_c);
}

void X11ShmImage::unshape() {
    if (!m_c) return;
    m_inkSent = false;
    // A mask of None removes the shape, so the whole window rectangle shows.
    xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, m_window, 0, 0, XCB_NONE);
    ++m_shapeRequests;
    xcb_flush(m_c);
}

void X11ShmImage::inkTo(std::span<const DamageRect> boxes) {
    if (!m_bitmap) return;
    const uint8_t* pixels = m_bitmap->mutableBytes();  // ends pending drawing
    m_ink.look(pixels, m_bitmap->bytesPerRow(), boxes);
}

void X11ShmImage::inkAll() {
    const DamageRect all{0, 0, m_width, m_height};
    inkTo({&all, 1});
}

bool X11ShmImage::shapeToInk(bool shrink, int margin, const std::optional<DamageRect>& keep) {
    if (!m_c || !m_bitmap) return false;
    // Sends nothing when the last shape still serves: it came from here, `keep` is the same, all
    // ink is shown and no clear tile has to go. With `shrink` false, leftover clear tiles do not
    // count. The result tells whether a request went out.
    if (m_inkSent && keep == m_inkKeep && !m_ink.missesInk() && !(shrink && m_ink.showsClear())) return false;
    m_inkKeep = keep;
    m_inkSent = true;
    const std::span<const DamageRect> boxes = m_ink.show(shrink, margin);
    m_runs.clear();
    for (const DamageRect& r : boxes)
        m_runs.push_back({int16_t(r.x), int16_t(r.y), uint16_t(r.width), uint16_t(r.height)});
    if (keep && !keep->isEmpty())
        m_runs.push_back({int16_t(keep->x), int16_t(keep->y), uint16_t(keep->width), uint16_t(keep->height)});
    // One request: a window's shape never passes through a state that shows too little.
    xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0,
                         uint32_t(m_runs.size()), reinterpret_cast<const xcb_rectangle_t*>(m_runs.data()));
    ++m_shapeRequests;
    xcb_flush(m_c);
    return true;
}

bool X11ShmImage::ready() {
    if (!m_pendingSequence) return true;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // The poll gives false while neither reply nor error has come; either one proves that the
    // server got past the upload.
    if (!xcb_poll_for_reply(m_c, *m_pendingSequence, &reply, &error)) return false;
    free(reply);
    free(error);
    m_pendingSequence.reset();
    return true;
}

void X11ShmImage::waitForServer() {
    if (!m_pendingSequence) return;
    // Blocks until the answer is there. On a broken connection the reply is null, which free
    // accepts, so the wait ends as well.
    free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus_cookie_t{*m_pendingSequence}, nullptr));
    m_pendingSequence.reset();
}

}  // namespace tevra
