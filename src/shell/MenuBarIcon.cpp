/*
 * Keeps the tray's image and tooltip in step with the settings, the season and the waiting
 * calendar door. show() runs update() inside a change-tracking scope; update() builds a Label
 * through body() and touches the tray when that label differs from the last one shown. image()
 * turns the label into a picture, drawing it once per key into a cache shared by the process, and
 * calls drawBadge for the dotted form.
 */
#include "shell/MenuBarIcon.h"

#include <algorithm>
#include <map>

#include "platform/BitmapContext.h"
#include "platform/Observation.h"
#include "platform/desktop/Tray.h"
#include "state/AppState.h"
#include "state/Season.h"
#include "state/SeasonEngine.h"
#include "state/SeasonStrings.h"
#include "state/SymbolImages.h"

namespace tevra {

namespace {
// Light, for the dark panels and trays most desktops have.
constexpr Color kIconColor = Color::rgba(235 / 255.0, 245 / 255.0, 1.0);

std::map<std::string, Image>& cache() {
    static std::map<std::string, Image> images;
    return images;
}
int g_built = 0;
}  // namespace

std::shared_ptr<MenuBarIcon> MenuBarIcon::show(AppState& state, SeasonEngine& seasons, Tray& tray) {
    std::shared_ptr<MenuBarIcon> icon(new MenuBarIcon(state, seasons, tray));
    trackChanges([weak = std::weak_ptr<MenuBarIcon>(icon)] {
        if (auto self = weak.lock()) self->update();
    });
    return icon;
}

MenuBarIcon::Label MenuBarIcon::body(const AppState& state, const SeasonEngine& seasons) {
    const SeasonStrings& strings = seasons.currentSeason().strings();
    Label label;
    label.symbol = state.isEnabled() ? strings.symbol : strings.symbolOff;
    label.badged = state.doorWaiting();
    label.accessibilityLabel = label.badged ? "Tevra, a calendar door is waiting" : "Tevra";
    return label;
}

void MenuBarIcon::update() {
    const Label label = body(m_state, m_seasons);
    // m_hasShown lets the first label through even if it equals the empty default.
    if (m_hasShown && label == m_shown) return;
    m_tray.setImage(image(label.symbol, label.badged));
    m_tray.setToolTip(label.accessibilityLabel);
    m_shown = label;
    m_hasShown = true;
}

Image MenuBarIcon::image(const std::string& symbol, bool badged) {
    const std::string key = badged ? symbol + "+dot" : symbol;
    if (auto it = cache().find(key); it != cache().end()) return it->second;
    ++g_built;
    Image glyph = symbolGlyph(symbol, kIconColor, symbolPointSize, drawingScale);
    // The blank image is 28 by 28 pixels (14 pt at scale 2) and is cached like a real glyph.
    if (glyph.isNull()) glyph = Image::create(int(symbolPointSize * drawingScale), int(symbolPointSize * drawingScale),
                                              drawingScale);
    Image result = glyph;
    if (badged) {
        const Size s = glyph.size();
        // The 3 pt on the right let the dot overhang the glyph: one 14 pt square gives a canvas of
        // 17 by 16.
        const Size canvas{s.width + 3, std::max(16.0, s.height)};
        BitmapContext context = BitmapContext::withSize(canvas, drawingScale);
        drawBadge(context, glyph, {0, 0, canvas.width, canvas.height});
        result = context.makeImage();
    }
    cache()[key] = result;
    return result;
}

void MenuBarIcon::drawBadge(BitmapContext& context, const Image& symbol, const Rect& canvas) {
    const Size s = symbol.size();
    context.drawImage(symbol, {0, (canvas.height() - s.height) * 0.5, s.width, s.height});
    const double mx = canvas.maxX(), my = canvas.maxY();
    context.setBlendMode(BlendMode::Clear);
    // Both ellipses are centred 3 pt in from the top right corner, so the 9 pt hole leaves a clear
    // ring of 1.5 pt round the 6 pt dot. The hole must be cut first, or it would erase the dot.
    context.fillEllipse({mx - 7.5, my - 7.5, 9, 9});
    context.setBlendMode(BlendMode::Normal);
    context.setFillColor(kIconColor);
    context.fillEllipse({mx - 6, my - 6, 6, 6});
}

int MenuBarIcon::imagesBuilt() { return g_built; }

}  // namespace tevra
