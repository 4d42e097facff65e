#pragma once
// An immutable bitmap: premultiplied ARGB32 (one native-endian uint32 0xAARRGGBB per pixel) or
// alpha-only (one byte per pixel). Copies share the pixels, so images are cheap to pass around and
// to keep as layer contents. `scale` is pixels per point: a 2x image of 20x10 points is 40x20 pixels.
//
// Row order: memory rows run from the TOP row down (row 0 is the top of the picture), as an X11
// upload and a PNG file expect. pixel(x, y) uses that order; pixelYUp(x, y) counts y from the bottom
// row, matching the program's y-up drawing.
//
// Safe to read from any thread; a given Image object is not synchronised for concurrent writes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"

namespace tevra {

class Image {
public:
    enum class Format { ARGB32Premultiplied, Alpha8 };

    Image() = default;  // the null image

    // A transparent image; null when a side is not positive or too large to allocate.
    static Image create(int pixelWidth, int pixelHeight, double scale = 1,
                        Format format = Format::ARGB32Premultiplied);
    // Copies premultiplied 0xAARRGGBB pixels; rows top first, `stride` in pixels (0: width).
    static Image fromPixels(int pixelWidth, int pixelHeight, const uint32_t* pixels, double scale = 1,
                            int stride = 0);
    // Decodes PNG (or any format Qt reads); nullopt on damaged or unknown data.
    static std::optional<Image> decode(std::span<const uint8_t> data, double scale = 1);
    // Reads a picture file. scale 0 takes it from the name: "x@2x.png" is 2, otherwise 1.
    static std::optional<Image> load(const std::string& path, double scale = 0);

    // Reads a picture file decoded at most `maxPixelSize` wide and high (aspect kept; smaller ones
    // stay as they are), without decoding the whole picture where the format allows. Scale 1.
    static std::optional<Image> loadScaledToFit(const std::string& path, int maxPixelSize);
    // Fast: the least zlib effort, for PNGs made and read again at once (larger files).
    enum class PNGEffort { Default, Fast };
    std::optional<std::vector<uint8_t>> encodePNG(PNGEffort effort = PNGEffort::Default) const;
    bool writePNG(const std::string& path) const;

    bool isNull() const { return !m_data; }
    explicit operator bool() const { return !isNull(); }
    Format format() const;
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return m_scale; }
    Size size() const;  // in points
    // Same pixels, another scale (no copy).
    Image withScale(double scale) const;

    // Premultiplied 0xAARRGGBB; an alpha-only image answers alpha << 24. 0 outside the image.
    uint32_t pixel(int x, int y) const;
    uint32_t pixelYUp(int x, int y) const { return pixel(x, pixelHeight() - 1 - y); }
    Color colorAt(int x, int y) const { return Color::fromPremultipliedARGB32(pixel(x, y)); }
    Color colorAtYUp(int x, int y) const { return Color::fromPremultipliedARGB32(pixelYUp(x, y)); }

    // Raw rows, top first (see above). bytesPerRow may exceed width * bytes per pixel.
    const uint8_t* bytes() const;
    int bytesPerRow() const;

    // An alpha-only copy (coverage of each pixel), or an ARGB copy of an alpha-only image (black).
    Image converted(Format format) const;
    // Same picture resampled to another pixel size, smooth; the scale is kept.
    Image scaledTo(int pixelWidth, int pixelHeight) const;

    // Identity of the pixel data: copies share it, any new drawing gets a new one.
    const void* identity() const { return m_data.get(); }
    // Same pixels object and same scale (not a pixel comparison).
    friend bool operator==(const Image& a, const Image& b) {
        return a.m_data == b.m_data && (a.isNull() || a.m_scale == b.m_scale);
    }

    struct Data;  // defined in Image.cpp

private:
    friend class BitmapContext;
    Image(std::shared_ptr<const Data> data, double scale) : m_data(std::move(data)), m_scale(scale) {}
    // Bridge for BitmapContext.cpp, kept opaque so that no Qt type shows here: the QImage behind
    // the pixels (nullptr for the null image), and an Image sharing a given QImage.
    const void* qImage() const;
    static Image fromQImage(const void* qimage, double scale);
    std::shared_ptr<const Data> m_data;
    double m_scale = 1;
};

}  // namespace tevra
