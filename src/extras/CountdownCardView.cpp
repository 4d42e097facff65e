#include "extras/CountdownCardView.h"

#include <algorithm>
#include <variant>

#include "extras/CountdownCardController.h"
#include "platform/BitmapContext.h"
#include "platform/Path.h"
#include "state/AssetName.h"

namespace tevra {

namespace {

constexpr double kInsetX = 16, kInsetY = 14;
constexpr size_t kHeaderTexts = 2;  // the title and the date lead the layout's texts
constexpr double kCounterHeight = 66, kBoxSpacing = 8, kBoxRadius = 14;
constexpr Color kWhite = Color::white(1);
// Stands in for the frosted backdrop (X11 has no blur behind a window); the tint covers it nearly.
constexpr Color kBackdrop = Color::rgba(0.11, 0.11, 0.13, 0.72);

// Rounded digits: DejaVu Sans Bold stands in for the rounded system font.
Font systemFont(double size, int weight) { return Font{"DejaVu Sans", size, weight}; }

Rect cardRect() { return {0, 0, CountdownCardView::size.width, CountdownCardView::size.height}; }

// An image's width at a height, aspect kept; 0 for an empty image.
double widthAtHeight(const Image& image, double height) {
    return image.pixelHeight() > 0 ? height * image.pixelWidth() / image.pixelHeight() : 0;
}

void drawText(BitmapContext& c, const CountdownCardView::Text& t) {
    const TextRun run = textRun(t.text, t.font);
    if (run.width <= 0) return;
    const double scale = std::clamp(t.box.width() / run.width, t.minimumScale, 1.0);
    const double width = run.width * scale, ascent = run.ascent * scale, descent = run.descent * scale;
    const double x = t.align == CountdownCardView::Align::Center ? t.box.midX() - width / 2 : t.box.minX();
    // The line's ascent and descent centred in the box.
    const double baseline = t.box.midY() - (ascent - descent) / 2;
    c.save();
    c.setAlpha(t.opacity);
    c.translate(x, baseline);
    c.scaleBy(scale, scale);
    if (t.fill.size() == 1) {
        c.setFillColor(t.fill.front());
        c.fillPath(run.path);
    } else {
        c.clip(run.path);
        c.drawLinearGradient({t.fill, {}}, {0, run.ascent}, {0, -run.descent}, GradientExtend::Both);
    }
    c.restore();
}

void drawPicture(BitmapContext& c, const AssetName& name, const Rect& frame, Point shadowOffset, double blur,
                 double shadowAlpha) {
    c.save();
    c.setInterpolationQuality(InterpolationQuality::High);
    c.setShadow(shadowOffset, blur, Color::rgba(0, 0, 0, shadowAlpha));
    c.drawImage(AssetName::image(name), frame);
    c.restore();
}

}  // namespace

std::string twoDigitText(int n) { return n > 9 ? std::to_string(n) : "0" + std::to_string(n); }

CountdownCardView::Layout CountdownCardView::layout() const {
    const Countdown& spec = m_model.spec();
    const std::vector<Color> digitFill = spec.digits.empty() ? std::vector<Color>{kWhite} : spec.digits;
    Layout out;
    const double left = kInsetX, width = size.width - 2 * kInsetX, top = size.height - kInsetY;

    // Title line, then the date line 2 pt below it.
    const Font titleFont = systemFont(17, 600), dateFont = systemFont(13, 500);
    const double titleHeight = 21, dateHeight = 16;
    Rect titleBox{left, top - titleHeight, width, titleHeight};
    if (spec.titleArt) {
        const Image art = AssetName::image(*spec.titleArt);
        const double artWidth = widthAtHeight(art, spec.titleArtHeight);
        const double titleWidth = textRun(spec.title, titleFont).width;
        const double room = std::max(0.0, width - artWidth - 5);
        titleBox.size.width = std::min(titleWidth, room);
        // The art may reach 4 pt past the line above and below without making it taller.
        out.titleArt = {left + titleBox.width() + 5, titleBox.midY() - spec.titleArtHeight / 2, artWidth,
                        spec.titleArtHeight};
    }
    out.texts.push_back({spec.title, titleFont, titleBox, Align::Leading, {kWhite}, 1, 1});
    out.texts.push_back({m_model.dateText(), dateFont, {left, titleBox.minY() - 2 - dateHeight, width, dateHeight},
                         Align::Leading, {kWhite}, 0.72, 1});

    // The counter keeps to the bottom.
    const double counterY = kInsetY;
    const Countdown::Reading& reading = m_model.reading();
    if (std::holds_alternative<Countdown::Today>(reading)) {
        out.texts.push_back({spec.greeting, systemFont(30, 700), {left, counterY, width, kCounterHeight},
                             Align::Center, digitFill, 1, 0.6});
    } else {
        const auto& r = std::get<Countdown::Remaining>(reading);
        const std::string values[4] = {std::to_string(r.days), twoDigitText(r.hours), twoDigitText(r.minutes),
                                       twoDigitText(r.seconds)};
        const char* labels[4] = {r.days == 1 ? "DAY" : "DAYS", "HOURS", "MIN", "SEC"};
        const double boxWidth = (width - 3 * kBoxSpacing) / 4;
        // Value 30 pt over label 10 pt, 1 pt apart, the pair centred in the box.
        const double valueHeight = 36, labelHeight = 12;
        const double pairBottom = counterY + (kCounterHeight - valueHeight - 1 - labelHeight) / 2;
        for (int i = 0; i < 4; ++i) {
            const double x = left + i * (boxWidth + kBoxSpacing);
            out.boxes.push_back({x, counterY, boxWidth, kCounterHeight});
            out.texts.push_back({values[i], systemFont(30, 600), {x, pairBottom + labelHeight + 1, boxWidth, valueHeight},
                                 Align::Center, digitFill, 1, 0.6});
            out.texts.push_back({labels[i], systemFont(10, 600), {x, pairBottom, boxWidth, labelHeight}, Align::Center,
                                 {kWhite}, 0.68, 1});
        }
    }

    // Top-right corner, moved 4 pt left and 3 pt up: the outline cuts what reaches past it.
    if (spec.image) {
        const Image image = AssetName::image(*spec.image);
        const double h = image.pixelWidth() > 0 ? spec.imageWidth * image.pixelHeight() / image.pixelWidth() : 0;
        out.cornerImage = {size.width - spec.imageWidth - 4, size.height - h + 3, spec.imageWidth, h};
    }
    return out;
}

void CountdownCardView::drawBase(BitmapContext& c, const Layout& l) const {
    const Countdown& spec = m_model.spec();
    Path outline;
    outline.addRoundedRect(cardRect(), cornerRadius, cornerRadius);

    c.save();
    c.clip(outline);
    c.setFillColor(kBackdrop);
    c.fillRect(cardRect());
    // The tint from the top-left corner to the bottom-right one.
    if (spec.tint.size() == 1) {
        c.setFillColor(spec.tint.front());
        c.fillRect(cardRect());
    } else if (!spec.tint.empty()) {
        c.drawLinearGradient({spec.tint, {}}, {0, size.height}, {size.width, 0}, GradientExtend::Both);
    }
    c.setFillColor(Color::white(1, 0.1));
    for (const Rect& box : l.boxes) c.fillRoundedRect(box, kBoxRadius);
    for (size_t i = 0; i < std::min(kHeaderTexts, l.texts.size()); ++i) drawText(c, l.texts[i]);
    if (spec.titleArt && !l.titleArt.isEmpty()) drawPicture(c, *spec.titleArt, l.titleArt, {0, -1}, 1, 0.3);
    if (spec.image && !l.cornerImage.isEmpty()) drawPicture(c, *spec.image, l.cornerImage, {0, -2}, 2, 0.35);
    c.restore();

    // The rim along the inside of the outline.
    Path rim;
    rim.addRoundedRect(cardRect().insetBy(0.5, 0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    c.save();
    c.setStrokeColor(Color::white(1, 0.14));
    c.setLineWidth(1);
    c.setLineCap(LineCap::Butt);
    c.setLineJoin(LineJoin::Miter);
    c.setMiterLimit(10);
    c.strokePath(rim);
    c.restore();
}

// The figures and labels (or the greeting) stay inside their boxes, clear of the pictures and
// the rim, so they go over the finished base.
void CountdownCardView::drawCounter(BitmapContext& c, const Layout& l) const {
    for (size_t i = kHeaderTexts; i < l.texts.size(); ++i) drawText(c, l.texts[i]);
}

void CountdownCardView::draw(BitmapContext& c) const {
    const Layout l = layout();
    drawBase(c, l);
    drawCounter(c, l);
}

Image CountdownCardView::render(double scale) const {
    const Layout l = layout();
    const Countdown& spec = m_model.spec();
    const bool today = std::holds_alternative<Countdown::Today>(m_model.reading());
    if (!m_base || m_baseToday != today || m_base.scale() != scale || !(m_baseSpec == spec) ||
        m_baseDateText != m_model.dateText()) {
        BitmapContext base = BitmapContext::withSize(size, scale);
        drawBase(base, l);
        m_base = base.makeImage();
        m_baseSpec = spec;
        m_baseDateText = m_model.dateText();
        m_baseToday = today;
    }
    BitmapContext c(m_base);
    drawCounter(c, l);
    return c.makeImage();
}

}  // namespace tevra
