#pragma once
// A 400 × 160 pt screen with a window pile with rounded ends (a 180-pt window top at y = 100, its
// corners 12 pt) and a Dock pile on a shelf of three swags (a 160-pt Dock bar, its top at y = 40),
// both grown by the same deposits and relaxation every time, and the grey stand-ins for the window
// and the bar under a dark sky. For the pictures the pile tests write.

#include <utility>

#include "platform/render/Layer.h"
#include "stage/ScreenInfo.h"
#include "snow/DriftHeightMap.h"
#include "snow/SettlingSurface.h"

namespace tevra::test {

// A surface seen whole, without corners, ceilings or shelf (the map carries those for the bed).
inline SettlingSurface groundOf(double originX, double width, double baseline) {
    SettlingSurface s;
    s.id = SurfaceID::window(7);
    s.originX = originX;
    s.width = width;
    s.baseline = baseline;
    s.visible = {{originX, originX + width}};
    s.corner = {0, 2};
    return s;
}

struct PileScene {
    ScreenInfo screen;
    SettlingSurface window = groundOf(20, 180, 100);
    DriftHeightMap windowMap{180, 10, 0.4};
    SettlingSurface dock = groundOf(220, 160, 40);
    DriftHeightMap dockMap{160, 8, 1.1};
    static constexpr Size size{400, 160};

    PileScene() {
        screen.frame = screen.overlayFrame = {0, 0, size.width, size.height};
        window.corner = {12, 2};
        windowMap.corner = window.corner;
        windowMap.opensAtEnds = true;
        windowMap.bed = windowMap.makeBed(windowMap.columnCount());
        for (int i = 0; i < 300; ++i) windowMap.deposit(6, (i * 37) % 180);
        windowMap.relax(12, std::nullopt, 0.12);

        dock.id = SurfaceID::dock(1);
        dockMap.shelf = BedShelf{10, 150, 3, 5, 3};
        dockMap.bed = dockMap.makeBed(dockMap.columnCount());
        for (int i = 0; i < 200; ++i) dockMap.deposit(6, (i * 29) % 160);
        dockMap.relax(12, std::nullopt, 0.12);
    }

    // The sky, the window and the Dock bar, as the root of a picture.
    static std::shared_ptr<Layer> backdrop() {
        auto root = Layer::make();
        root->setAnchorPoint({0, 0});
        root->setBounds({{0, 0}, size});
        root->setBackgroundColor(Color::rgba(0.05, 0.08, 0.2, 1));
        for (const auto& [r, radius] : {std::pair{Rect{20, 40, 180, 60}, 12.0}, std::pair{Rect{220, 0, 160, 40}, 6.0}}) {
            auto bar = Layer::make();
            bar->setFrame(r);
            bar->setBackgroundColor(Color::rgba(0.5, 0.5, 0.5, 1));
            bar->setCornerRadius(radius);
            root->addSublayer(bar);
        }
        return root;
    }
};

}  // namespace tevra::test
