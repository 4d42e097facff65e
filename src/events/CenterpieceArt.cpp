/*
 * Works out where things sit on the tree, in tree fractions, and makes the pictures its layers
 * show. The masks, lights, glows and ornament pictures are built on first request and kept in
 * function-local maps; entries are never erased, so the references handed out for masks and lights
 * stay valid as the maps grow. The generated lights and the hanging test read the same mask, so
 * both follow the tree's drawn outline. Topper and prop widths go through aspect(), because one
 * unit of x and one unit of y are different lengths on screen.
 */
#include "events/CenterpieceArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "platform/BitmapContext.h"
#include "platform/Path.h"
#include "state/FallbackArt.h"
#include "state/SymbolImages.h"

namespace tevra {

namespace {

double atLeastOne(double v) { return std::max(v, 1.0); }

// Takes the named fallback both when the bitmap cannot be created and when it yields a null image,
// so a failed drawing is handled the same way at either stage.
Image drawn(const std::function<void(BitmapContext&)>& draw, const char* fallbackName) {
    BitmapContext ctx(64, 64);
    if (!ctx.isValid()) return fallbackImage(fallbackName);
    draw(ctx);
    Image image = ctx.makeImage();
    return image.isNull() ? fallbackImage(fallbackName) : image;
}

}  // namespace

const ArtMask& CenterpieceArt::treeMask(const Centerpiece& spec) {
    static std::unordered_map<std::string, ArtMask> cache;
    if (auto it = cache.find(spec.image.rawValue); it != cache.end()) return it->second;
    return cache.emplace(spec.image.rawValue, ArtMask(AssetName::image(spec.image), maskColumns)).first->second;
}

const std::vector<CenterpieceArt::Light>& CenterpieceArt::lights(const Centerpiece& spec) {
    // The key is the picture's name alone: the first spec asked for a picture fixes its light list
    // for the run, so trees with different lights need different picture names.
    static std::unordered_map<std::string, std::vector<Light>> cache;
    if (auto it = cache.find(spec.image.rawValue); it != cache.end()) return it->second;
    const size_t k = std::max<size_t>(spec.lightColors.size(), 1);
    std::vector<Light> result;
    if (!spec.lights.empty()) {
        // The integer arithmetic shuffles the twinkle groups: lights 0 to 5 get groups 0, 2, 1, 1,
        // 0, 2, while the colours simply take turns.
        for (size_t i = 0; i < spec.lights.size(); ++i)
            result.push_back({spec.lights[i], int(i % k), int((7 * i / 3) % 3)});
    } else {
        result = generatedLights(treeMask(spec), spec.lightArea, k);
    }
    return cache.emplace(spec.image.rawValue, std::move(result)).first->second;
}

std::vector<CenterpieceArt::Light> CenterpieceArt::generatedLights(const ArtMask& mask, const Rect& area,
                                                                   size_t colorCount) {
    const size_t k = std::max<size_t>(colorCount, 1);
    std::vector<Light> out;
    size_t j = 0;
    auto unit = [](double v) { return v >= 0 && v <= 1; };
    for (int m = 0; m < 7; ++m) {
        // Rows run from the top down: row 0 lies 0.6/7 of the area's height below its top, row 6
        // lies 6.6/7 below it.
        const double y = area.maxY() - (m + 0.6) * area.size.height / 7;
        std::optional<double> first, last;
        for (int i = 0;; ++i) {
            // Multiplying the step by i, instead of adding 0.01 each time, keeps rounding errors
            // from piling up. Only the outermost covered points are kept; gaps between them are
            // dealt with when each light is tested.
            const double x = area.minX() + i * 0.01;
            if (x > area.maxX()) break;
            if (!unit(x) || !unit(y) || !mask.covers(x, y, 0.02)) continue;
            if (!first) first = x;
            last = x;
        }
        if (!first) continue;
        const double span = *last - *first;
        if (!(span > 0.06)) continue;
        // n counts the gaps between lights, so a row tries n + 1 of them: a span of 0.6 gives 8
        // gaps and 9 lights. Spans that round to 1 or 2 gaps use 2, so even a narrow row tries
        // three.
        int n = int(std::round(span / 0.075));
        if (n < 3) n = 2;
        const double slope = m % 2 == 0 ? 0.012 : -0.012;
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n;
            // The sine is negative between the ends, so the row sags most at its middle: with an
            // area 0.8 high, by 0.036. The slope raises the right end on even rows and lowers it
            // on odd ones.
            const Point p{*first + t * span, y + 0.045 * area.size.height * std::sin(-std::numbers::pi * t) + t * slope};
            // Sag and slope move the point off the scanned line, so it is tested again. A dropped
            // point does not advance j, which keeps the colours and groups in turn over the lights
            // that remain.
            if (!unit(p.x) || !unit(p.y) || !mask.covers(p.x, p.y, 0.01)) continue;
            out.push_back({p, int(j % k), int(j % 3)});
            ++j;
        }
    }
    return out;
}

std::string CenterpieceArt::glowKey(std::span<const double> components) {
    std::string key;
    char buf[32];
    for (size_t i = 0; i < components.size(); ++i) {
        // Two decimals make nearly equal colours share one picture: 0.849 and 0.851 both become
        // 0.85. A fourth component is part of the key although it does not alter the drawing.
        std::snprintf(buf, sizeof buf, "%.2f", components[i]);
        if (i) key += ',';
        key += buf;
    }
    return key;
}

Image CenterpieceArt::glowImage(const Color& color) {
    const double components[4] = {color.r, color.g, color.b, color.a};
    return glowImage(components);
}

Image CenterpieceArt::glowImage(std::span<const double> c) {
    static std::unordered_map<std::string, Image> cache;
    std::string key = glowKey(c);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const double r = c.size() > 0 ? c[0] : 1, g = c.size() > 1 ? c[1] : 1, b = c.size() > 2 ? c[2] : 1;
    Image image = drawn(
        [&](BitmapContext& ctx) {
            // The last stop is fully transparent at radius 32, the edge of the bitmap, so the glow
            // shows no square outline.
            const Gradient gradient{{Color::rgba(1, 1, 0.95, 1), Color::rgba(r, g, b, 0.85), Color::rgba(r, g, b, 0.28),
                                     Color::rgba(r, g, b, 0)},
                                    {0, 0.14, 0.42, 1.0}};
            ctx.drawRadialGradient(gradient, {32, 32}, 0, {32, 32}, 32);
        },
        "glow");
    return cache.emplace(std::move(key), image).first->second;
}

Image CenterpieceArt::glintImage() {
    static const Image glint = drawn(
        [](BitmapContext& ctx) {
            Path star;
            star.moveTo({32, 64});
            star.quadTo({36.16, 36.16}, {64, 32});
            star.quadTo({36.16, 27.84}, {32, 0});
            star.quadTo({27.84, 27.84}, {0, 32});
            star.quadTo({27.84, 36.16}, {32, 64});
            star.close();
            ctx.setShadow({0, 0}, 6, Color::rgba(1, 0.9, 0.6, 1));
            ctx.setFillColor(Color::rgba(1, 1, 0.96, 1));
            ctx.fillPath(star, FillRule::NonZero);
        },
        "glint");
    return glint;
}

double CenterpieceArt::aspect(const Centerpiece& spec) {
    const Image tree = AssetName::image(spec.image);
    return tree.pixelWidth() / atLeastOne(tree.pixelHeight());
}

std::optional<Rect> CenterpieceArt::topperRect(const Centerpiece& spec) {
    if (!spec.topper) return std::nullopt;
    const CenterpieceTopper& t = *spec.topper;
    const Image star = AssetName::image(t.image);
    const double h = t.height;
    // Dividing by the tree's aspect turns a width measured in tree heights into a fraction of the
    // tree's width: a square star 0.1 high on a tree half as wide as high is 0.2 wide.
    const double w = (star.pixelWidth() * h / atLeastOne(star.pixelHeight())) / aspect(spec);
    return Rect{t.center.x - w / 2, t.center.y - h / 2, w, h};
}

double CenterpieceArt::topperOverhang(const Centerpiece& spec) {
    const auto r = topperRect(spec);
    return r ? std::max(0.0, r->maxY() - 1) : 0;
}

Rect CenterpieceArt::propRect(const Centerpiece& spec, const CenterpieceProp& prop) {
    const Image picture = AssetName::image(prop.image);
    const double w = (picture.pixelWidth() * prop.height / atLeastOne(picture.pixelHeight())) / aspect(spec);
    return {prop.foot.x - w / 2, prop.foot.y, w, prop.height};
}

// The picture cut to the pixels that show (alpha above 1/8), with one clear pixel round them.
static Image inkOnly(const Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // The bounds start inside out, so the first visible pixel sets all four; maxX stays -1 when
    // nothing shows, and the picture is then returned uncut.
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((image.pixel(x, y) >> 24) > 32) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return image;
    minX = std::max(0, minX - 1), minY = std::max(0, minY - 1);
    maxX = std::min(w - 1, maxX + 1), maxY = std::min(h - 1, maxY + 1);
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(maxX - minX + 1) * size_t(maxY - minY + 1));
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) pixels.push_back(image.pixel(x, y));
    return Image::fromPixels(maxX - minX + 1, maxY - minY + 1, pixels.data(), image.scale());
}

Image CenterpieceArt::ornamentPicture(const Collectible& collectible) {
    // Cut to the picture's ink, once per name or symbol (the shelf, the tree and the arrangement all
    // ask): clear margins would take the decoration's width on the tree and hang a speck.
    static std::unordered_map<std::string, Image> pictures;
    if (auto it = pictures.find(collectible.id.rawValue); it != pictures.end()) return it->second;
    // An id without art is not recorded here, so it asks for its art again on each call before it
    // reaches the symbol map, where collectibles with the same symbol share one picture.
    if (auto art = AssetName::artImage(collectible.id.rawValue))
        return pictures.emplace(collectible.id.rawValue, inkOnly(*art)).first->second;
    static std::unordered_map<std::string, Image> symbols;
    if (auto it = symbols.find(collectible.symbol); it != symbols.end()) return it->second;
    Image image = inkOnly(symbolImage(collectible.symbol, Color::rgba(0.82, 0.17, 0.2, 1), 96));
    return symbols.emplace(collectible.symbol, image).first->second;
}

Size CenterpieceArt::ornamentSize(const Collectible& collectible, const Centerpiece& spec, double treeHeight) {
    const Image picture = ornamentPicture(collectible);
    if (!(spec.height > 0)) return {};
    // placeWidth applies at the spec's own height: 32 on a tree of height 400 shown at 600 becomes
    // 48, with an ornamentScale of 1. The height then follows the picture's proportions.
    const double width = treeHeight * collectible.placeWidth.value_or(32) * spec.ornamentScale / spec.height;
    return {width, picture.pixelHeight() * width / atLeastOne(picture.pixelWidth())};
}

bool CenterpieceArt::canHang(const Centerpiece& spec, double x, double y) {
    // The negative inset grows the topper's rectangle by 0.02 on each side, so decorations keep a
    // little distance from it.
    if (const auto topper = topperRect(spec); topper && inside(topper->insetBy(-0.02, -0.02), {x, y})) return false;
    if (!inside(spec.hangArea, {x, y})) return false;
    return treeMask(spec).covers(x, y, 0.015);
}

}  // namespace tevra
