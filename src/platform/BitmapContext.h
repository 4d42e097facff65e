#pragma once
// Drawing into a bitmap, y up: the origin is the bottom-left corner and units are points
// (pixels / scale), so drawing code reads like the y-up drawing code it was written for.
// Premultiplied ARGB32 or alpha-only (one coverage byte per pixel, for masks).
//
// The state (transform, clip, colours, line style, alpha, blend mode, shadow, interpolation) is
// saved and restored with save()/restore(). Shadow offset and blur are in points of the bitmap and
// do not follow the current transform; a positive offset y moves the shadow up.
//
// One context belongs to one thread at a time. makeImage() is cheap: the image shares the pixels
// until the next drawing, which then copies them once.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/AffineTransform.h"
#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Path.h"

namespace tevra {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { NonZero, EvenOdd };
// Normal draws over; Clear erases what the drawing covers; Copy replaces; DestinationIn keeps the
// destination where the drawing is opaque (masking); DestinationOut erases where it is opaque;
// Plus adds the colours (additive particles), saturating; under an alpha below 1 the sum is mixed
// with the destination, which equals adding the faded picture wherever the sum does not saturate.
enum class BlendMode { Normal, Clear, Copy, DestinationIn, DestinationOut, Plus };
enum class InterpolationQuality { Default, None, Low, Medium, High };

// Colours at locations in 0...1 (ascending). Without locations the colours are spread evenly.
struct Gradient {
    std::vector<Color> colors;
    std::vector<double> locations;
};

// Whether a gradient also paints before its start / after its end, in its first / last colour.
enum class GradientExtend : unsigned { None = 0, BeforeStart = 1, AfterEnd = 2, Both = 3 };

class BitmapContext {
public:
    // A transparent bitmap of the given pixel size; invalid when a side is not positive.
    BitmapContext(int pixelWidth, int pixelHeight, double scale = 1,
                  Image::Format format = Image::Format::ARGB32Premultiplied);
    // Pixel size = the point size times scale, rounded up.
    static BitmapContext withSize(Size points, double scale = 1,
                                  Image::Format format = Image::Format::ARGB32Premultiplied);
    // Draws on over a copy of an image (same size, scale and format).
    explicit BitmapContext(const Image& start);
    // Draws straight into premultiplied ARGB32 memory that stays the caller's (a shared-memory
    // image) and must outlive the context; rows top first. Invalid when the memory is null.
    BitmapContext(uint8_t* pixels, int pixelWidth, int pixelHeight, int bytesPerRow, double scale);
    ~BitmapContext();
    BitmapContext(BitmapContext&&) noexcept;
    BitmapContext& operator=(BitmapContext&&) noexcept;
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    bool isValid() const;
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const;
    Size size() const;  // in points
    Image::Format format() const;

    void save();
    void restore();  // an unbalanced restore is ignored

    // The current transform maps user points to the bitmap's points (y up, origin bottom left).
    AffineTransform transform() const;
    void setTransform(const AffineTransform& t);
    void concat(const AffineTransform& t);  // t first, then the current transform
    void translate(double x, double y);
    void scaleBy(double sx, double sy);
    void rotate(double radians);  // counter-clockwise

    void setFillColor(Color c);
    void setStrokeColor(Color c);
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    void setAlpha(double alpha);  // multiplies everything drawn
    double alpha() const;
    void setBlendMode(BlendMode mode);
    void setShadow(Point offset, double blur, Color color);
    void clearShadow();
    void setInterpolationQuality(InterpolationQuality q);
    void setShouldAntialias(bool on);

    // Intersects the clip with a path / rectangle (in user points).
    void clip(const Path& path, FillRule rule = FillRule::NonZero);
    void clipToRect(const Rect& r);
    // Intersects the clip with the union of whole-pixel boxes (rows from the top, whatever the
    // transform): much cheaper to set and to draw under than a path of rectangles.
    struct PixelBox {
        int x, y, width, height;
    };
    void clipToPixelRects(std::span<const PixelBox> boxes);
    // The union of boxes laid out in bands of rows, each a row of boxes sorted by x that neither
    // overlap nor touch: what a clip holds, and what a caller filling each pixel once walks.
    // `scratch` keeps its buffers from call to call, so that a frame allocates nothing.
    struct Banding {
        std::vector<int> edges;
        std::vector<PixelBox> order, active;
    };
    static void band(std::span<const PixelBox> boxes, Banding& scratch, std::vector<PixelBox>& out);
    // clipToPixelRects for boxes already banded.
    void clipToBandedPixelRects(std::span<const PixelBox> banded);

    void fillPath(const Path& path, FillRule rule = FillRule::NonZero);
    void strokePath(const Path& path);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r);  // transparent, whatever the blend mode
    void fillEllipse(const Rect& in);
    void strokeEllipse(const Rect& in);
    void fillRoundedRect(const Rect& r, double radius);
    void strokeRoundedRect(const Rect& r, double radius);
    // Fills the clip with the gradient along start -> end.
    void drawLinearGradient(const Gradient& g, Point start, Point end,
                            GradientExtend extend = GradientExtend::None);
    // Fills with the gradient between two circles (start circle = location 0).
    void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, GradientExtend extend = GradientExtend::None);
    // The image upright in `rect` (user points), stretched to fill it. Alpha-only images draw in
    // the fill colour.
    void drawImage(const Image& image, const Rect& rect);
    // Many small pictures copied 1:1 at whole device pixels (rows from the top, whatever the
    // transform), each with its own alpha times the context's; clip and blend mode apply. For
    // particles: one painter set-up for the lot instead of one per picture.
    struct PixelSprite {
        const Image* image;  // not owned; must outlive the call
        int x, y;            // top-left device pixel
        float alpha;
    };
    void drawPixelSprites(std::span<const PixelSprite> sprites);
    // Sets every pixel (ignores clip and transform).
    void clearAll();

    // The picture drawn so far.
    Image makeImage() const;
    // The pixels as they are when drawn, not a copy: for drawing this context's picture into
    // another at once. Holding the image past this context's life or a later drawing is wrong.
    // Allocates nothing after the first call.
    Image liveImage() const;
    // Premultiplied 0xAARRGGBB of a pixel, rows counted from the bottom (y up).
    uint32_t pixelYUp(int x, int y) const;
    // Raw rows, top row first; writes go straight into the bitmap (flush drawing first: any call
    // of this kind ends pending drawing).
    uint8_t* mutableBytes();
    // The same rows, written in place between drawings without ending them, so that a frame can
    // mix its own copies with the painter's drawings without reopening it (and its clip) each time.
    uint8_t* bytesBetweenDrawings();
    int bytesPerRow() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tevra
