/*
 * Makes, decodes, converts and encodes bitmaps by keeping a QImage inside a shared, const Data
 * block. The file and memory decoders convert to premultiplied ARGB32 before wrapping, so pixel()
 * can read four-byte words directly. Pixels are written only before a block is handed out; after
 * that, operations either share the block or build a new one. Failure comes back as a null Image,
 * nullopt or false.
 */
#include "platform/Image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstring>
#include <cmath>
#include <regex>

#include "platform/Files.h"

namespace tevra {

struct Image::Data {
    QImage image;  // Format_ARGB32_Premultiplied or Format_Alpha8, never null
};

namespace {

QImage::Format qtFormat(Image::Format f) {
    return f == Image::Format::Alpha8 ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied;
}

// Anything that decodes becomes ARGB32 premultiplied; scale must be a sane positive number.
double saneScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1; }

// The object itself is not const, which is what lets fromPixels() cast const away and fill it. The
// caller owns the result and wraps it in a shared_ptr at once.
Image::Data* makeData(QImage image) { return new Image::Data{std::move(image)}; }

}  // namespace

Image Image::create(int w, int h, double scale, Format format) {
    // The sides are widened before multiplying, since 65536 x 65536 would overflow an int. The
    // limit is 2^28 pixels: 16384 x 16384 just passes, one more column does not.
    if (w <= 0 || h <= 0 || int64_t(w) * h > (int64_t(1) << 28)) return {};
    QImage img(w, h, qtFormat(format));
    if (img.isNull()) return {};
    // A new QImage holds uninitialised memory; zero is transparent in both formats.
    img.fill(0);
    return Image(std::shared_ptr<const Data>(makeData(std::move(img))), saneScale(scale));
}

Image Image::fromPixels(int w, int h, const uint32_t* pixels, double scale, int stride) {
    Image out = create(w, h, scale);
    if (out.isNull() || !pixels) return {};
    // Zero or a negative stride means tightly packed rows.
    if (stride <= 0) stride = w;
    QImage& img = const_cast<Data&>(*out.m_data).image;  // not shared yet
    // Rows are copied one at a time because the source may be padded: with w 3 and stride 4, row 2
    // starts at pixel 8 and 12 bytes are taken.
    for (int y = 0; y < h; ++y)
        std::memcpy(img.scanLine(y), pixels + size_t(y) * stride, size_t(w) * 4);
    return out;
}

std::optional<Image> Image::decode(std::span<const uint8_t> data, double scale) {
    if (data.empty()) return std::nullopt;
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(data.data()), int(data.size())) || img.isNull())
        return std::nullopt;
    // Decoders yield many pixel layouts, so all are brought to the one that pixel() reads as
    // 32-bit words.
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return std::nullopt;
    return Image(std::shared_ptr<const Data>(makeData(std::move(img))), saneScale(scale));
}

std::optional<Image> Image::load(const std::string& path, double scale) {
    if (scale <= 0) {
        static const std::regex suffix(R"(@([1-9])x\.[A-Za-z0-9]+$)");
        std::smatch m;
        scale = std::regex_search(path, m, suffix) ? double(m[1].str()[0] - '0') : 1;
    }
    const auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), scale);
}

std::optional<Image> Image::loadScaledToFit(const std::string& path, int maxPixelSize) {
    if (maxPixelSize <= 0) return std::nullopt;
    QImageReader reader(QString::fromStdString(path));
    // The size is asked for before read(), because a scaled size only affects a decode still to
    // come. A 4000 x 3000 picture with a limit of 1000 is read as 1000 x 750.
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > maxPixelSize || full.height() > maxPixelSize))
        reader.setScaledSize(full.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return Image(std::shared_ptr<const Data>(makeData(std::move(img))), 1);
}

std::optional<std::vector<uint8_t>> Image::encodePNG(PNGEffort effort) const {
    if (isNull()) return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Qt maps PNG quality 80 to zlib level 1.
    if (!m_data->image.save(&buffer, "PNG", effort == PNGEffort::Fast ? 80 : -1)) return std::nullopt;
    return std::vector<uint8_t>(out.begin(), out.end());
}

bool Image::writePNG(const std::string& path) const {
    // Encoding finishes in memory first, so a null image or a failed encode returns before the
    // path is touched.
    auto bytes = encodePNG();
    if (!bytes) return false;
    return bool(atomicWrite(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
}

// The null image answers ARGB32Premultiplied.
Image::Format Image::format() const {
    return m_data && m_data->image.format() == QImage::Format_Alpha8 ? Format::Alpha8
                                                                      : Format::ARGB32Premultiplied;
}
int Image::pixelWidth() const { return m_data ? m_data->image.width() : 0; }
int Image::pixelHeight() const { return m_data ? m_data->image.height() : 0; }
// The division relies on saneScale() having replaced zero, negative and non-finite scales with 1.
Size Image::size() const { return {pixelWidth() / m_scale, pixelHeight() / m_scale}; }
Image Image::withScale(double scale) const { return Image(m_data, saneScale(scale)); }

uint32_t Image::pixel(int x, int y) const {
    if (!m_data || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
    const QImage& img = m_data->image;
    // Coverage moves to the alpha byte with black colour: 0x80 becomes 0x80000000.
    if (img.format() == QImage::Format_Alpha8) return uint32_t(img.constScanLine(y)[x]) << 24;
    return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x];
}

// The pointer stays valid only while some Image still holds this data.
const uint8_t* Image::bytes() const { return m_data ? m_data->image.constBits() : nullptr; }
int Image::bytesPerRow() const { return m_data ? int(m_data->image.bytesPerLine()) : 0; }

Image Image::converted(Format f) const {
    // A matching format returns the same shared pixels, so identity() does not change.
    if (isNull() || f == format()) return *this;
    QImage img = m_data->image.convertToFormat(qtFormat(f));
    if (img.isNull()) return {};
    return Image(std::shared_ptr<const Data>(makeData(std::move(img))), m_scale);
}

Image Image::scaledTo(int w, int h) const {
    if (isNull() || w <= 0 || h <= 0) return {};
    if (w == pixelWidth() && h == pixelHeight()) return *this;
    // The aspect ratio is ignored so that the result is exactly w x h.
    QImage img = m_data->image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (img.isNull()) return {};
    return Image(std::shared_ptr<const Data>(makeData(std::move(img))), m_scale);
}

const void* Image::qImage() const { return m_data ? &m_data->image : nullptr; }

Image Image::fromQImage(const void* qimage, double scale) {
    const auto* img = static_cast<const QImage*>(qimage);
    if (!img || img->isNull()) return {};
    // Copying a QImage shares its buffer; a later write through the caller's QImage detaches that
    // one and leaves this image unchanged.
    return Image(std::shared_ptr<const Data>(makeData(*img)), saneScale(scale));
}

}  // namespace tevra
