#pragma once
// The tray icon: the season's symbol (its "off" symbol while the weather is off), with a dot in
// the top-right corner while a calendar door is waiting, and the accessible label as the tray's
// tooltip. Glyph and dot are drawn in one light colour; the ring round the dot is left clear.
// Follows the settings, the season and the door flag by change tracking. Main thread only.

#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace tevra {

class AppState;
class BitmapContext;
class SeasonEngine;
class Tray;

class MenuBarIcon : public std::enable_shared_from_this<MenuBarIcon> {
public:
    static constexpr double symbolPointSize = 14;
    // Pixels per point of the drawn icons: trays show them at 16 to 32 pixels.
    static constexpr double drawingScale = 2;

    // Shows the icon in `tray` and keeps it current while the result lives. The three outlive it.
    static std::shared_ptr<MenuBarIcon> show(AppState& state, SeasonEngine& seasons, Tray& tray);

    struct Label {
        std::string symbol;
        bool badged = false;
        std::string accessibilityLabel;
        friend bool operator==(const Label&, const Label&) = default;
    };
    // What the icon shows now (reads the settings and the season, so a tracking scope records them).
    static Label body(const AppState& state, const SeasonEngine& seasons);

    // The icon for a symbol, with or without the dot; built once per key ("name" or "name+dot")
    // and then taken from a process-wide cache. An unknown symbol gives an empty image.
    static Image image(const std::string& symbol, bool badged);
    // Draws `symbol` at x = 0, vertically centred, and the dot with its clear ring at the top right
    // of `canvas` (points, y up).
    static void drawBadge(BitmapContext& context, const Image& symbol, const Rect& canvas);
    // Number of images built so far (the cache's misses).
    static int imagesBuilt();

private:
    MenuBarIcon(AppState& state, SeasonEngine& seasons, Tray& tray)
        : m_state(state), m_seasons(seasons), m_tray(tray) {}
    void update();

    AppState& m_state;
    SeasonEngine& m_seasons;
    Tray& m_tray;
    Label m_shown;
    bool m_hasShown = false;
};

}  // namespace tevra
