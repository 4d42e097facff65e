/*
 * Shows pictures on the X root window, one per monitor, by replacing the single pixmap that serves
 * as its background. Each operation opens its own short connection and finds the current pixmap
 * through the _XROOTPMAP_ID property. A text property beside it records which pixmap is ours and
 * which file each screen shows; it counts only while its id equals _XROOTPMAP_ID. Setting and
 * clearing check everything first, edit a local copy of that record, then build a complete new
 * pixmap from the old one and swap it in. Reading answers from the record, or saves a PNG of a
 * picture that is not ours.
 */
#include "platform/linux/X11RootPicture.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/BitmapContext.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace tevra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCategory = "Wallpapers";
constexpr const char* kOwnDesktop = "This desktop draws its own background, so Tevra cannot change it.";

// xcb hands out replies from malloc, so the deleter has to be free, not delete.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
// A failed request gives a null reply, which becomes an empty holder: callers test it before
// reading any field.
template <class T>
Reply<T> own(T* p) {
    return Reply<T>(p, &std::free);
}

// Whole pixels in root coordinates; drawableSize uses it with a zero origin.
struct Rect32 {
    int x = 0, y = 0, width = 0, height = 0;
};

// Owns one connection for the length of one operation. The destructor disconnects, so it must not
// be copied. The methods that read something wait for the server's answer; write only queues
// requests, which is why a change has to end with sync.
class Connection {
public:
    // An empty `display` makes xcb use the DISPLAY variable. The loop walks to the screen named in
    // the display string; if there are fewer screens, m_screen stays null and ok() says no.
    explicit Connection(const std::string& display) {
        int screenNumber = 0;
        m_c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
        // Even a failed xcb_connect returns an object that has to be disconnected, so m_c is kept
        // for the destructor.
        if (xcb_connection_has_error(m_c)) return;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (it.rem) m_screen = it.data;
    }
    ~Connection() {
        if (m_c) xcb_disconnect(m_c);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Must be checked before root(), screen() or anything built on them: they dereference
    // m_screen.
    bool ok() const { return m_c && !xcb_connection_has_error(m_c) && m_screen; }
    xcb_connection_t* c() const { return m_c; }
    xcb_window_t root() const { return m_screen->root; }
    const xcb_screen_t& screen() const { return *m_screen; }

    // One round trip for a name not yet known, none afterwards. With `onlyIfExists` the server
    // answers NONE instead of creating the atom, so merely looking for a property leaves nothing
    // behind on the server.
    xcb_atom_t atom(const char* name, bool onlyIfExists = false) {
        if (auto found = m_atoms.find(name); found != m_atoms.end()) return found->second;
        auto reply = own(xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, onlyIfExists, uint16_t(std::strlen(name)), name), nullptr));
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        // A missing atom is not kept: a later call may create it.
        if (a != XCB_ATOM_NONE) m_atoms[name] = a;
        return a;
    }

    std::optional<uint32_t> pixmapProperty(const char* name) {
        const xcb_atom_t a = atom(name, true);
        if (a == XCB_ATOM_NONE) return std::nullopt;
        auto reply = own(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, root(), a, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        // When the property has another type, the server answers with that type and no value
        // bytes, so the length test catches it as well as an absent property.
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
        const uint32_t id = *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        if (id == 0) return std::nullopt;
        return id;
    }

    // The length asked for counts 4-byte units, so up to 256 KiB are read. An absent property has
    // format 0 and gives an empty string, which Record::parse turns into an empty record.
    std::string textProperty(const char* name) {
        const xcb_atom_t a = atom(name, true);
        if (a == XCB_ATOM_NONE) return {};
        auto reply = own(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, root(), a, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr));
        if (!reply || reply->format != 8) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           size_t(xcb_get_property_value_length(reply.get())));
    }

    // The pixmap's size when it exists and has the root's depth.
    std::optional<Rect32> drawableSize(uint32_t drawable) {
        auto reply = own(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, drawable), nullptr));
        // A property can outlive its pixmap; the request then fails and the reply is null. The
        // depth has to match because the server refuses to copy an area between drawables of
        // different depths.
        if (!reply || reply->depth != m_screen->root_depth) return std::nullopt;
        return Rect32{0, 0, reply->width, reply->height};
    }

    // `number` is compared with the RandR monitor's name, which is an atom and not an index. Only
    // active monitors are asked for, so one that is switched off gives nullopt like an unplugged
    // one.
    std::optional<Rect32> monitor(uint32_t number) {
        auto reply = own(xcb_randr_get_monitors_reply(m_c, xcb_randr_get_monitors(m_c, root(), 1), nullptr));
        if (!reply) return std::nullopt;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
            if (it.data->name == number) return Rect32{it.data->x, it.data->y, it.data->width, it.data->height};
        return std::nullopt;
    }

    // A desktop-type window (a file manager's or Plasma's desktop) that covers `r` hides the root.
    bool desktopWindowCovers(const Rect32& r) {
        const xcb_atom_t list = atom("_NET_CLIENT_LIST", true), type = atom("_NET_WM_WINDOW_TYPE", true),
                         desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP", true);
        // If one of these atoms does not exist on the server, no window can carry the desktop
        // type, and the root counts as visible.
        if (list == XCB_ATOM_NONE || type == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) return false;
        auto clients = own(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, root(), list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!clients || clients->format != 32) return false;
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
        const int n = xcb_get_property_value_length(clients.get()) / 4;
        for (int i = 0; i < n; ++i) {
            auto t = own(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, ids[i], type, XCB_ATOM_ATOM, 0, 32), nullptr));
            // A window may close between the list and this question; its null reply only skips
            // that window.
            if (!t || t->format != 32) continue;
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(t.get()));
            const int count = xcb_get_property_value_length(t.get()) / 4;
            // A window may list several types in order of preference; the desktop type counts at
            // any place in the list.
            if (std::find(types, types + count, desktop) == types + count) continue;
            auto g = own(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, ids[i]), nullptr));
            // A window's geometry is relative to its parent, which may be a window manager's
            // frame, so its corner is translated to the root. For a monitor of 1920 × 1080 at
            // (1920, 0), a window at (0, 0) of 3840 × 1080 covers it: 0 + 3840 reaches 1920 +
            // 1920. One window has to cover the monitor alone.
            auto at = own(xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, ids[i], root(), 0, 0), nullptr));
            if (!g || !at) continue;
            if (at->dst_x <= r.x && at->dst_y <= r.y && at->dst_x + g->width >= r.x + r.width &&
                at->dst_y + g->height >= r.y + r.height)
                return true;
        }
        return false;
    }

    // read and write handle a pixel as one 32-bit word. Depth 24 alone does not promise that,
    // since a server may pack such pixels into 3 bytes, so the format list is asked for the real
    // size.
    bool supportsPixels() const {
        if (m_screen->root_depth != 24 && m_screen->root_depth != 32) return false;
        for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(m_c)); it.rem; xcb_format_next(&it))
            if (it.data->depth == m_screen->root_depth) return it.data->bits_per_pixel == 32;
        return false;
    }
    // Image data travels in the server's byte order and is copied here word for word without
    // swapping, so the two orders must agree.
    bool nativeByteOrder() const {
        const uint16_t probe = 1;
        const bool little = *reinterpret_cast<const uint8_t*>(&probe) == 1;
        return xcb_get_setup(m_c)->image_byte_order == (little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST);
    }

    // The pixels of `r` in `drawable` (clipped to `bounds`; the rest black), opaque.
    Image read(uint32_t drawable, const Rect32& r, const Rect32& bounds) {
        BitmapContext ctx(r.width, r.height, 1);
        ctx.setFillColor(Color::black());
        ctx.fillRect({0, 0, double(r.width), double(r.height)});
        Image out = ctx.makeImage();
        // The server refuses an image request that reaches outside a pixmap, so only the overlap
        // is asked for. A picture can be smaller than the screen when the layout has grown since
        // it was made.
        const int x0 = std::max(r.x, bounds.x), y0 = std::max(r.y, bounds.y);
        const int x1 = std::min(r.x + r.width, bounds.x + bounds.width), y1 = std::min(r.y + r.height, bounds.y + bounds.height);
        if (x1 <= x0 || y1 <= y0) return out;
        std::vector<uint32_t> pixels(size_t(r.width) * size_t(r.height), 0xff000000u);
        // Limits one reply to about 8 MiB. A row 3840 pixels wide takes 15360 bytes, so 546 rows
        // go into a chunk and a monitor 2160 rows high takes four requests.
        const int rowsPerChunk = std::max(1, int((8u << 20) / (uint32_t(x1 - x0) * 4)));
        for (int y = y0; y < y1; y += rowsPerChunk) {
            const int rows = std::min(rowsPerChunk, y1 - y);
            auto reply = own(xcb_get_image_reply(
                m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(x0), int16_t(y), uint16_t(x1 - x0), uint16_t(rows), ~0u),
                nullptr));
            if (!reply) return out;
            const auto* data = static_cast<const uint32_t*>(static_cast<const void*>(xcb_get_image_data(reply.get())));
            // The reply's rows are as wide as the overlap, while the target's are as wide as `r`,
            // hence the two strides and the shift by x0 - r.x and y - r.y. The top byte is forced
            // to 0xff because at depth 24 it carries no defined value and would be taken for
            // alpha.
            for (int row = 0; row < rows; ++row)
                for (int x = 0; x < x1 - x0; ++x)
                    pixels[size_t(y - r.y + row) * size_t(r.width) + size_t(x0 - r.x + x)] =
                        0xff000000u | data[size_t(row) * size_t(x1 - x0) + size_t(x)];
        }
        return Image::fromPixels(r.width, r.height, pixels.data());
    }

    void write(uint32_t drawable, xcb_gcontext_t gc, const Image& image, int x, int y) {
        // The server's limit is in 4-byte units; 64 bytes are left for the request's header. With
        // a limit of 65535 units, 262076 bytes remain, which is 34 rows of a picture 1920 pixels
        // wide.
        const uint32_t maxBytes = xcb_get_maximum_request_length(m_c) * 4u - 64u;
        const int w = image.pixelWidth();
        const int rowsPerChunk = std::max(1, int(maxBytes / (uint32_t(w) * 4)));
        std::vector<uint32_t> chunk;
        for (int top = 0; top < image.pixelHeight(); top += rowsPerChunk) {
            const int rows = std::min(rowsPerChunk, image.pixelHeight() - top);
            chunk.resize(size_t(w) * size_t(rows));
            // The image's rows may be padded to bytesPerRow, but the server expects them tightly
            // packed, so each row is copied by itself.
            for (int row = 0; row < rows; ++row)
                std::memcpy(&chunk[size_t(row) * size_t(w)], image.bytes() + size_t(top + row) * size_t(image.bytesPerRow()),
                            size_t(w) * 4);
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, uint16_t(w), uint16_t(rows), int16_t(x),
                          int16_t(y + top), 0, m_screen->root_depth, uint32_t(chunk.size() * 4),
                          reinterpret_cast<const uint8_t*>(chunk.data()));
        }
    }

    // Asking for the input focus changes nothing but needs an answer. The server handles a
    // connection's requests in order, so once the answer is here all earlier ones have been
    // processed. It also pushes out what xcb still buffers, which disconnecting would drop.
    bool sync() {
        auto reply = own(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        return reply && !xcb_connection_has_error(m_c);
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::map<std::string, xcb_atom_t> m_atoms;
};

// Our record: "pixmap <id>", "bare <pixel or ->" when the root had no picture before ours (its
// background pixel, "-" for the server's default), then one
// "<key>\t<url>\t<scaling or ->\t<clipping 0/1/->" line per screen showing a picture of ours.
struct Record {
    // 0 means no record. It cannot match a root picture, because pixmapProperty never returns 0.
    uint32_t pixmap = 0;
    bool bare = false;
    // Empty when the background's colour could not be determined; clearing then goes back to the
    // server's default background.
    std::optional<uint32_t> barePixel;
    std::map<std::string, DesktopPicture> screens;

    // Text without the first "pixmap " line gives an empty record, which callers treat as a root
    // that is not ours. Later on, a screen line with a wrong number of fields or a URL that is no
    // file is dropped by itself and the others stay. A line "DP-1", URL, "-", "1" gives no scaling
    // and clipping allowed.
    static Record parse(const std::string& text) {
        Record r;
        std::istringstream in(text);
        std::string line;
        if (!std::getline(in, line) || line.rfind("pixmap ", 0) != 0) return r;
        r.pixmap = uint32_t(std::strtoul(line.c_str() + 7, nullptr, 10));
        while (std::getline(in, line)) {
            if (line.rfind("bare ", 0) == 0) {
                r.bare = true;
                if (line.substr(5) != "-") r.barePixel = uint32_t(std::strtoul(line.c_str() + 5, nullptr, 10));
                continue;
            }
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            if (f.size() != 4 || !pathOfFileURL(f[1])) continue;
            DesktopPicture p{f[1], {}};
            if (f[2] != "-") p.options.scaling = std::strtoull(f[2].c_str(), nullptr, 10);
            if (f[3] != "-") p.options.allowClipping = f[3] == "1";
            r.screens[f[0]] = p;
        }
        return r;
    }
    // The "-" keeps "not said" apart from a value: clipping not said fills the region in compose,
    // while "0" fits the picture inside.
    std::string text() const {
        std::string out = "pixmap " + std::to_string(pixmap) + "\n";
        if (bare) out += "bare " + (barePixel ? std::to_string(*barePixel) : std::string("-")) + "\n";
        for (const auto& [key, p] : screens) {
            out += key + "\t" + p.url + "\t" + (p.options.scaling ? std::to_string(*p.options.scaling) : "-") + "\t" +
                   (p.options.allowClipping ? (*p.options.allowClipping ? "1" : "0") : "-") + "\n";
        }
        return out;
    }
};

// The key becomes a file name in `current` and a tab-separated field in the record, so slashes,
// tabs, line breaks and a leading dot must not get in. "HDMI-A-1" passes, "DP/1" does not.
bool plainKey(const std::string& key) {
    if (key.empty() || key.size() > 120 || key.front() == '.') return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

// The picture drawn into a w × h region: zoomed to fill (clipping allowed or not said), fitted
// inside on black (clipping refused); a picture of the region's size goes in unchanged.
Image compose(const Image& picture, int w, int h, const DesktopPictureOptions& options) {
    if (picture.pixelWidth() == w && picture.pixelHeight() == h) return picture.withScale(1);
    const double sx = double(w) / picture.pixelWidth(), sy = double(h) / picture.pixelHeight();
    const bool fill = options.allowClipping.value_or(true);
    // For a 4000 × 3000 picture on 1920 × 1080 the ratios are 0.48 and 0.36. Filling takes 0.48:
    // 1920 × 1440, drawn from y = -180, so 180 rows are lost at the top and bottom. Fitting takes
    // 0.36: 1440 × 1080 from x = 240, with black at both sides.
    const double s = fill ? std::max(sx, sy) : std::min(sx, sy);
    const double dw = picture.pixelWidth() * s, dh = picture.pixelHeight() * s;
    BitmapContext ctx(w, h, 1);
    ctx.setFillColor(Color::black());
    ctx.fillRect({0, 0, double(w), double(h)});
    ctx.setInterpolationQuality(InterpolationQuality::High);
    ctx.drawImage(picture.withScale(1), {(w - dw) / 2, (h - dh) / 2, dw, dh});
    return ctx.makeImage();
}


}  // namespace

// X has no request that tells a window's background, so it is measured from what the root shows.
// Sample rows are copied into a pixmap filled first with black, then with white. Where another
// window covers the root nothing is copied and the fill stays, so a pixel that differs between the
// two passes was covered. The result is the low 24 bits of the pixel value.
std::optional<uint32_t> rootBackgroundColour(xcb_connection_t* c, const xcb_screen_t& s) {
    const int w = s.width_in_pixels, step = 16;
    // One row in 16 is enough, taken from the middle of its band: a height of 1080 gives 67 rows,
    // at y = 8, 24 and so on up to 1064.
    const int rows = std::max(1, s.height_in_pixels / step);
    const uint32_t fills[2] = {0x000000u, 0xffffffu};
    std::vector<uint32_t> seen[2];
    for (int k = 0; k < 2; ++k) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, s.root_depth, pixmap, s.root, uint16_t(w), uint16_t(rows));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        // The values must stand in the order of their mask bits, foreground first. Exposure
        // reports are switched off because every copy below would otherwise send events to the
        // caller's connection.
        const uint32_t values[2] = {fills[k], 0};
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        const xcb_rectangle_t all{0, 0, uint16_t(w), uint16_t(rows)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
        for (int r = 0; r < rows; ++r)
            xcb_copy_area(c, s.root, pixmap, gc, 0, int16_t(r * step + step / 2), 0, int16_t(r), uint16_t(w), 1);
        auto reply = own(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, uint16_t(w), uint16_t(rows), ~0u), nullptr));
        // A server that packs pixels into fewer than 4 bytes sends less data; the pass then stays
        // empty and the function gives up below.
        if (reply && size_t(xcb_get_image_data_length(reply.get())) >= size_t(w) * size_t(rows) * 4) {
            const auto* data = static_cast<const uint32_t*>(static_cast<const void*>(xcb_get_image_data(reply.get())));
            seen[k].assign(data, data + size_t(w) * size_t(rows));
        }
        xcb_free_gc(c, gc);
        xcb_free_pixmap(c, pixmap);
    }
    if (seen[0].empty() || seen[0].size() != seen[1].size()) return std::nullopt;
    std::map<uint32_t, size_t> counts;
    size_t own = 0;
    for (size_t i = 0; i < seen[0].size(); ++i) {
        // Only the colour bits are compared: the top byte has no meaning at depth 24.
        if (((seen[0][i] ^ seen[1][i]) & 0xffffffu) != 0) continue;
        ++counts[seen[0][i] & 0xffffffu];
        ++own;
    }
    // With fewer than 64 uncovered samples there is too little of the root to judge by. Past this
    // point `counts` is not empty, so `top` can be dereferenced.
    if (own < 64) return std::nullopt;
    const auto top = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    // One colour has to make up nine tenths of the visible samples, 900 of 1000 for example. A
    // pattern or picture drawn on the root fails this and is not mistaken for a plain colour.
    if (top->second * 10 < own * 9) return std::nullopt;
    return top->first;
}

namespace {

std::optional<uint32_t> bareBackground(Connection& x) { return rootBackgroundColour(x.c(), x.screen()); }

// Makes a new root picture: the current one (or the bare background) with `paint` drawn over it,
// set as the root's and named as feh does, with `record` saved beside it.
bool replaceRoot(Connection& x, Record& record, const std::optional<uint32_t>& oldRoot,
                 const std::optional<uint32_t>& oldRetained, const std::function<void(xcb_pixmap_t, xcb_gcontext_t)>& paint) {
    xcb_connection_t* c = x.c();
    const xcb_screen_t& s = x.screen();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, s.root_depth, pixmap, x.root(), s.width_in_pixels, s.height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // This colour shows wherever the old picture does not reach, or everywhere if its pixmap is
    // gone.
    const uint32_t base = record.barePixel.value_or(s.black_pixel);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &base);
    const xcb_rectangle_t all{0, 0, s.width_in_pixels, s.height_in_pixels};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    // The other monitors keep what they showed.
    if (oldRoot) {
        // The sizes differ after a layout change: if the screen grew from 1920 to 3840 pixels in
        // width, 1920 columns are copied and the rest keeps the base colour.
        if (auto size = x.drawableSize(*oldRoot))
            xcb_copy_area(c, *oldRoot, pixmap, gc, 0, 0, 0, 0, uint16_t(std::min(size->width, int(s.width_in_pixels))),
                          uint16_t(std::min(size->height, int(s.height_in_pixels))));
    }
    // Has to come after the copy, which would otherwise cover the new drawing with the old
    // picture.
    paint(pixmap, gc);
    xcb_free_gc(c, gc);

    // Set before the text is made: the saved record has to name the new pixmap, or the next call
    // would take the root for another program's.
    record.pixmap = pixmap;
    const std::string text = record.text();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), x.atom("_TEVRA_DESKTOP_PICTURES"), x.atom("UTF8_STRING"), 8,
                        uint32_t(text.size()), text.data());
    // The properties tell other programs which pixmap to read; the window attribute further down
    // is what the server itself paints with.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), x.atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // Naming the pixmap here as well marks it as retained, which lets the next replacement free
    // it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), x.atom("ESETROOT_PMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_window_attributes(c, x.root(), XCB_CW_BACK_PIXMAP, &pixmap);
    // Changing the background does not repaint what is already on the screen. A width and height
    // of 0 reach to the window's edges, so the whole root is redrawn.
    xcb_clear_area(c, 0, x.root(), 0, 0, 0, 0);
    // The earlier retained picture belongs to a closed connection; only it is freed (killing the
    // owner of any other pixmap could end a running program).
    if (oldRetained && oldRoot && *oldRetained == *oldRoot && *oldRetained != pixmap) xcb_kill_client(c, *oldRetained);
    // Without this the server would free the pixmap when `x` disconnects at the end of the
    // operation, and both properties would name a dead id. It now stays until a client kills it by
    // its id.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    return x.sync();
}

}  // namespace

X11RootPicture::X11RootPicture(std::string display, fs::path copyFolder)
    : m_display(std::move(display)), m_copyFolder(std::move(copyFolder)) {}

// There are three outcomes: a picture, an empty result without an error when the monitor shows the
// plain background, and an error text when the picture cannot be told or kept.
DesktopPictures::Current X11RootPicture::current(const Screen& screen, const std::string& key) {
    Connection x(m_display);
    if (!x.ok()) return {std::nullopt, "The X display cannot be reached."};
    const auto root = x.pixmapProperty("_XROOTPMAP_ID");
    if (!root) return {};  // no root picture: the background colour shows
    const Record record = Record::parse(x.textProperty("_TEVRA_DESKTOP_PICTURES"));
    if (record.pixmap == *root) {
        if (auto it = record.screens.find(key); it != record.screens.end()) return {it->second, {}};
        // Without `bare`, this monitor's part was carried over from another program's picture, so
        // it goes on to be copied into a file like any foreign one.
        if (record.bare) return {};  // a monitor we left bare
    }
    const auto region = x.monitor(screen.number);
    const auto bounds = x.drawableSize(*root);
    if (!region) return {std::nullopt, "The screen is not connected."};
    // A picture we cannot copy would be lost for good once replaced.
    if (!bounds || !x.supportsPixels() || !x.nativeByteOrder())
        return {std::nullopt, "The current desktop picture cannot be read, so it could not be kept."};
    if (!plainKey(key)) return {std::nullopt, "The screen's name cannot name a file."};
    const Image copy = x.read(*root, *region, *bounds);
    const auto png = copy.encodePNG();
    const fs::path file = m_copyFolder / (key + ".png");
    if (!png) return {std::nullopt, "The current desktop picture could not be copied."};
    if (auto written = atomicWrite(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        !written) {
        Log::write(LogLevel::Error, kCategory, "cannot keep the desktop picture in " + file.string() + ": " + written.error);
        return {std::nullopt, "The current desktop picture could not be kept: " + written.error};
    }
    // The copy has exactly the monitor's pixels, so no options are needed: while the monitor keeps
    // its size, compose puts it back unchanged.
    return {DesktopPicture{fileURL(file.string()), {}}, {}};
}

DesktopPictureResult X11RootPicture::set(const Screen& screen, const std::string& key, const std::string& url,
                                         const DesktopPictureOptions& options) {
    const auto path = pathOfFileURL(url);
    if (!path) return {"The picture is not a file on this computer."};
    // Loaded before the display is touched: with an unreadable file the root stays as it is.
    const auto picture = Image::load(*path, 1);
    if (!picture || picture->isNull()) return {"The picture \"" + fs::path(*path).filename().string() + "\" cannot be read."};
    if (!plainKey(key)) return {"The screen's name cannot be recorded."};

    Connection x(m_display);
    if (!x.ok()) return {"The X display cannot be reached."};
    if (!x.supportsPixels() || !x.nativeByteOrder()) return {"The X display's colour format is not supported."};
    const auto region = x.monitor(screen.number);
    if (!region || region->width <= 0 || region->height <= 0) return {"The screen is not connected."};
    if (x.desktopWindowCovers(*region)) return {kOwnDesktop};

    const auto oldRoot = x.pixmapProperty("_XROOTPMAP_ID");
    const auto oldRetained = x.pixmapProperty("ESETROOT_PMAP_ID");
    Record record = Record::parse(x.textProperty("_TEVRA_DESKTOP_PICTURES"));
    // Another program that sets the root changes _XROOTPMAP_ID but leaves our record standing, so
    // only equal ids show that the record still describes the screen.
    if (!oldRoot || record.pixmap != *oldRoot) {
        // Someone else set the root since, or nobody did: start a record of our own.
        record = Record{};
        if (!oldRoot) {
            // Noted only when there was no picture at all. If another program's picture was there
            // first, `bare` stays false and clearEach will leave the root alone.
            record.bare = true;
            // Has to be measured now, while the root still shows its own background; after
            // replaceRoot it would show our picture.
            record.barePixel = bareBackground(x);
        }
    }
    // Keeps the original file and options, not the composed pixels, so `current` can give back
    // just what was set.
    record.screens[key] = DesktopPicture{url, options};
    const Image drawn = compose(*picture, region->width, region->height, options);
    // Only this monitor's region is painted; replaceRoot carries the others over from the old
    // pixmap.
    const bool ok = replaceRoot(x, record, oldRoot, oldRetained, [&](xcb_pixmap_t pixmap, xcb_gcontext_t gc) {
        x.write(pixmap, gc, drawn, region->x, region->y);
    });
    if (!ok) return {"The desktop picture could not be set on the X display."};
    return {};
}

DesktopPictureResult X11RootPicture::clear(const Screen& screen, const std::string& key) {
    return clearEach({{screen, key}});
}

// One root picture holds every monitor: all of them change in one replacement (or go back to no
// picture at once), never one after another through a root that shows the rest half done.
DesktopPictureResult X11RootPicture::clearEach(const std::vector<Target>& targets) {
    // All keys are checked before anything changes, so one bad key leaves every monitor as it was.
    for (const Target& t : targets)
        if (!plainKey(t.key)) return {"The screen's name cannot be recorded."};
    Connection x(m_display);
    if (!x.ok()) return {"The X display cannot be reached."};
    const auto oldRoot = x.pixmapProperty("_XROOTPMAP_ID");
    const auto oldRetained = x.pixmapProperty("ESETROOT_PMAP_ID");
    Record record = Record::parse(x.textProperty("_TEVRA_DESKTOP_PICTURES"));
    if (!oldRoot) return {};  // already bare
    // A picture another program set since is the user's newer choice.
    if (record.pixmap != *oldRoot || !record.bare) return {};
    // From here on the root is ours and had no picture before. Erasing a key that is not recorded
    // does nothing, so clearing a screen twice is harmless.
    for (const Target& t : targets) record.screens.erase(t.key);
    xcb_connection_t* c = x.c();
    if (record.screens.empty()) {
        // Nothing of ours is left: the root goes back to no picture at all, as before our first.
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_TEVRA_DESKTOP_PICTURES"})
            xcb_delete_property(c, x.root(), x.atom(name));
        if (record.barePixel) {
            const uint32_t pixel = *record.barePixel;
            xcb_change_window_attributes(c, x.root(), XCB_CW_BACK_PIXEL, &pixel);
        } else {
            const uint32_t none = XCB_BACK_PIXMAP_NONE;  // the root's default background
            xcb_change_window_attributes(c, x.root(), XCB_CW_BACK_PIXMAP, &none);
        }
        xcb_clear_area(c, 0, x.root(), 0, 0, 0, 0);
        // Comes after the properties and the background have let go of the pixmap. The two ids
        // must agree, since killing the owner of some other pixmap could end a running program.
        if (oldRetained && *oldRetained == *oldRoot) xcb_kill_client(c, *oldRetained);
        if (!x.sync()) return {"The desktop picture could not be restored on the X display."};
        return {};
    }
    // All regions are looked up before the swap, so a monitor that has gone returns here with the
    // root and the saved record untouched.
    std::vector<xcb_rectangle_t> bare;
    for (const Target& t : targets) {
        const auto region = x.monitor(t.screen.number);
        if (!region || region->width <= 0 || region->height <= 0) return {"The screen is not connected."};
        bare.push_back({int16_t(region->x), int16_t(region->y), uint16_t(region->width), uint16_t(region->height)});
    }
    // The same choice as the base colour in replaceRoot, so cleared monitors match the areas that
    // never had a picture.
    const uint32_t pixel = record.barePixel.value_or(x.screen().black_pixel);
    const bool ok = replaceRoot(x, record, oldRoot, oldRetained, [&](xcb_pixmap_t pixmap, xcb_gcontext_t gc) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel);
        xcb_poly_fill_rectangle(c, pixmap, gc, uint32_t(bare.size()), bare.data());
    });
    if (!ok) return {"The desktop picture could not be restored on the X display."};
    return {};
}

}  // namespace tevra
