// Helper of the wallpaper end-to-end test.
//   tevra_wallpaper_probe draw <id> <width> <height> <file.png>   the drawn landscape of an id
//   tevra_wallpaper_probe root <file.png>                         the root picture as it is now
//   tevra_wallpaper_probe gaps <x> <y> <w> <h> <stop-file>          watches that part of the screen
//       until <stop-file> exists and prints "longest <ms> changes <n>": the longest time the
//       falling snow left it unchanged, so a stalled frame clock shows as a long gap
// Exit status 0 when the file was written.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

#include "events/WallpaperManager.h"
#include "platform/Image.h"

namespace {

// Finds the picture through the root window's _XROOTPMAP_ID property, which names a pixmap, and
// copies that pixmap instead of the screen, so windows lying over the wallpaper don't show in the
// file. Each failure has its own status, which main passes on: 2 no display, 3 no such property, 4
// a strip could not be read, 5 the PNG was not written.
int dumpRoot(const std::string& file) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char* name = "_XROOTPMAP_ID";
    // The 1 asks only for an existing atom: if nothing has ever named it on this server, the reply
    // is XCB_ATOM_NONE and the status 3, with no atom created by asking.
    auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::string(name).size()), name), nullptr);
    if (!a || a->atom == XCB_ATOM_NONE) return 3;
    // One 32-bit unit is requested, so a pixmap id comes back as exactly 4 bytes; an absent
    // property, or one of another type, has a value length of 0.
    auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, s->root, a->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr);
    if (!p || xcb_get_property_value_length(p) != 4) return 3;
    const uint32_t pixmap = *static_cast<uint32_t*>(xcb_get_property_value(p));
    const int w = s->width_in_pixels, h = s->height_in_pixels;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    // Strips keep each reply small. With a height of 1080 there are 16 strips of 64 rows and a
    // last one of 56, starting at row 1024.
    for (int y = 0; y < h; y += 64) {
        const int rows = std::min(64, h - y);
        auto* r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, int16_t(y), uint16_t(w), uint16_t(rows), ~0u), nullptr);
        if (!r) return 4;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
        // The top byte of the pixel is set to 255, whatever the server left there, so the picture
        // is opaque.
        for (size_t i = 0; i < size_t(w) * size_t(rows); ++i) pixels[size_t(y) * size_t(w) + i] = 0xff000000u | data[i];
        std::free(r);
    }
    std::free(a);
    std::free(p);
    xcb_disconnect(c);
    return tevra::Image::fromPixels(w, h, pixels.data()).writePNG(file) ? 0 : 5;
}

// Compares successive readings byte by byte. Unlike dumpRoot it reads the root window itself, so
// what is visible there counts, windows included.
int watchGaps(int x, int y, int w, int h, const std::string& stopFile) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    using Clock = std::chrono::steady_clock;
    // Empty until the first reading, which therefore only sets the baseline and counts as no
    // change.
    std::vector<uint8_t> last;
    Clock::time_point changed = Clock::now();
    double longest = 0;
    int changes = 0;
    while (!std::filesystem::exists(stopFile)) {
        auto* r = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, int16_t(x), int16_t(y),
                                                       uint16_t(w), uint16_t(h), ~0u), nullptr);
        if (!r) return 4;
        const auto* data = xcb_get_image_data(r);
        std::vector<uint8_t> now(data, data + xcb_get_image_data_length(r));
        std::free(r);
        const Clock::time_point t = Clock::now();
        if (now != last) {
            if (!last.empty()) {
                // The gap runs from one seen change to the next: changes at 100 ms and 140 ms give
                // 40.
                longest = std::max(longest, std::chrono::duration<double, std::milli>(t - changed).count());
                ++changes;
            }
            changed = t;
            last = std::move(now);
        }
        // Bounds the precision: a change is noticed up to this pause plus one reading late.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The stretch still open at the end counts too; a picture that froze for good has no later
    // change to close its gap and would otherwise go unreported.
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - changed).count());
    std::printf("longest %.0f changes %d\n", longest, changes);
    xcb_disconnect(c);
    return 0;
}

}  // namespace

// The argument counts include the mode word, so draw needs five. A wrong count or unknown mode
// falls through to the usage text and status 64.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "draw") {
        const auto image = tevra::WallpaperManager::placeholderImage(tevra::WallpaperID(args[1]), std::stoi(args[2]),
                                                                     std::stoi(args[3]));
        return image && image->writePNG(args[4]) ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "root") return dumpRoot(args[1]);
    if (args.size() == 6 && args[0] == "gaps")
        return watchGaps(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]), args[5]);
    std::fprintf(stderr, "usage: tevra_wallpaper_probe draw <id> <w> <h> <file> | root <file>\n");
    return 64;
}
