// tevra_watch_probe: watches a box of the screen for a while and counts the pixels of one colour in
// it, as often as the X server answers. A screenshot tool takes a second or more per picture on a
// busy machine and misses anything shown for less; this reads only the box, in one process. Prints
// one line per reading, "<seconds since start> <count> <lowest row>" (the lowest row of the box
// holding three counted pixels or more, -1 for none: a flake never does), and writes the reading
// with the highest count as a binary PPM. The count is taken on every other pixel of every other row
// and multiplied by four, as the end-to-end scripts count theirs. TEVRA_PROBE_ROW=<n> asks n counted
// pixels of a row for the lowest row instead of three: a body's line, not the tip of a blade.
//
//   tevra_watch_probe <seconds> <x> <y> <width> <height> <most.ppm> [red|green|white|<r>,<g>,<b>/<percent>]
//
// The colour: hat red (strong red, little green and blue; the default), the elf's tunic green, snow
// white, or any pixel within <percent> of the given colour (root mean square of the three channels'
// differences, over 255).
//
// Exit status 2 when the display cannot be opened, 1 on bad arguments.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool hatRed(uint8_t r, uint8_t g, uint8_t b) {
    const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    return R >= 0.45 && G <= 0.2 && B <= 0.22 && R - G >= 0.35;
}

// The tunic's greens, lit and shaded; never snow, sky blue or a grey window.
bool tunicGreen(uint8_t r, uint8_t g, uint8_t b) {
    const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    return G >= 0.35 && G - R >= 0.25 && G - B >= 0.2;
}

bool snowWhite(uint8_t r, uint8_t g, uint8_t b) { return r >= 217 && g >= 217 && b >= 217; }

// Within a distance of one colour; r < 0 takes one of the named rules instead.
struct Colour {
    bool (*rule)(uint8_t, uint8_t, uint8_t) = hatRed;
    int r = -1, g = 0, b = 0;
    long most = 0;  // squared distance summed over the channels
    bool operator()(uint8_t pr, uint8_t pg, uint8_t pb) const {
        if (r < 0) return rule(pr, pg, pb);
        const long dr = pr - r, dg = pg - g, db = pb - b;
        return dr * dr + dg * dg + db * db <= most;
    }
};

bool parseColour(const std::string& text, Colour& out) {
    if (text == "red") return out.rule = hatRed, true;
    if (text == "green") return out.rule = tunicGreen, true;
    if (text == "white") return out.rule = snowWhite, true;
    double percent = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d/%lf", &out.r, &out.g, &out.b, &percent) != 4) return false;
    if (out.r < 0 || out.r > 255 || out.g < 0 || out.g > 255 || out.b < 0 || out.b > 255) return false;
    if (percent <= 0 || percent > 100) return false;
    const double d = percent / 100.0 * 255.0;
    out.most = long(3.0 * d * d);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Colour counts;
    if ((argc != 7 && argc != 8) || (argc == 8 && !parseColour(argv[7], counts))) {
        std::fprintf(stderr,
                     "usage: %s <seconds> <x> <y> <width> <height> <most.ppm> [red|green|white|<r>,<g>,<b>/<percent>]\n",
                     argv[0]);
        return 1;
    }
    const double seconds = std::atof(argv[1]);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    if (seconds <= 0 || w <= 0 || h <= 0) return 1;
    const char* rowText = std::getenv("TEVRA_PROBE_ROW");
    const int rowMost = rowText && std::atoi(rowText) > 0 ? std::atoi(rowText) : 3;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (s->root_depth != 24 && s->root_depth != 32) return 2;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<uint8_t> most;
    long mostCount = -1;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        auto* r = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, int16_t(x), int16_t(y),
                                                    uint16_t(w), uint16_t(h), ~0u),
                                      nullptr);
        if (!r) break;
        const uint8_t* data = xcb_get_image_data(r);
        if (xcb_get_image_data_length(r) < w * h * 4) {
            free(r);
            break;
        }
        long count = 0;
        int lowest = -1;
        for (int row = 0; row < h; row += 2) {
            int inRow = 0;
            for (int col = 0; col < w; col += 2) {
                const uint8_t* p = data + (size_t(row) * w + col) * 4;  // B, G, R, X
                if (counts(p[2], p[1], p[0])) ++inRow;
            }
            count += inRow;
            if (inRow >= rowMost) lowest = row;
        }
        count *= 4;
        std::printf("%.2f %ld %d\n", std::chrono::duration<double>(Clock::now() - start).count(), count, lowest);
        std::fflush(stdout);
        if (count > mostCount) {
            mostCount = count;
            most.assign(data, data + size_t(w) * h * 4);
        }
        free(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    xcb_disconnect(c);
    if (most.empty()) return 2;

    FILE* out = std::fopen(argv[6], "wb");
    if (!out) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    for (size_t i = 0; i < most.size(); i += 4) {
        const uint8_t rgb[3] = {most[i + 2], most[i + 1], most[i]};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
