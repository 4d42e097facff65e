#pragma once
// The snowman controller on fake screens, with a store in a temporary folder, a ground pile of a
// set depth on every screen and a recorded chime. Screen 1 spans x 0...1000 (local = global).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "companions/PileFigureController.h"
#include "platform/Defaults.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/PileFigure.h"
#include "state/Store.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakePanel.h"
#include "support/TempDir.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

namespace tevra::test {

using FigureAccess = PileFigureControllerTestAccess;

// A table case's name as a test name: its spaces made underscores.
inline constexpr auto caseName = [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == ' ') ch = '_';
    return n;
};

class FigureFixture : public testing::Test {
protected:
    using Figure = PileFigureController::Figure;
    using Rest = PileFigureController::Rest;

    FigureFixture() {
        figures.overlays = [this]() -> const OverlayMap& { return overlays; };
        figures.pile = [this](SurfaceID s, double) {
            ++pileCalls;
            return depth[s.kind];
        };
        figures.take = [this](SurfaceID s, double x0, double x1) {
            taken.push_back({s, x0, x1});
            return depth[s.kind] * (x1 - x0);
        };
        figures.visible = [this](uint32_t display) -> std::optional<PileFigureController::Ranges> {
            auto it = overlays.find(display);
            if (it == overlays.end()) return std::nullopt;
            const Rect& f = it->second->screenInfo().frame;
            return PileFigureController::Ranges{{f.minX(), f.maxX()}};
        };
        figures.dockBar = [this] { return dock; };
        figures.playSound = [this](const AssetName& name) { sounds.push_back(name); };
        figures.isLive = [](const OverlayWindow&) { return true; };
        figures.seasonID = winter.id().rawValue;
        figures.rule = winter.settling();
        figures.figure = &spec;
        depth[SurfaceID::Kind::ground] = 10;
    }

    void addScreen(uint32_t id, Rect frame) {
        overlays[id] = std::make_shared<OverlayWindow>(panels, screenInfo(id, frame), winter.particles(), defaults);
    }
    void enable() {
        figures.enabled = true;
        figures.rebuild();
    }
    const std::vector<Figure>& on(uint32_t display) { return FigureAccess::placed(figures)[display]; }
    // A figure standing on the ground of a display, as rolling would leave it.
    Figure& place(uint32_t display, double x, std::vector<double> radii, Rest rest = Rest::ground(), double y = 0) {
        const OverlayWindow& overlay = *overlays.at(display);
        auto node = std::make_shared<FigureNode>(spec, figures.rule, 1);
        node->layout(radii, x, y, spec.nest);
        overlay.interactive()->addSublayer(node->root);
        auto& list = FigureAccess::placed(figures)[display];
        list.push_back({x, y, std::move(radii), std::move(node), rest, false});
        return list.back();
    }
    // Figure i of a display's list, by its node.
    const Figure* find(uint32_t display, const std::shared_ptr<FigureNode>& node) {
        for (const Figure& f : on(display))
            if (f.node == node) return &f;
        return nullptr;
    }
    // The points (local) a node's flight animation follows; empty when it does not fly.
    static std::vector<Point> flightPath(const FigureNode& node) {
        std::vector<Point> points;
        const auto* fly = dynamic_cast<const KeyframeAnimation*>(node.root->animation("fly"));
        if (!fly || !fly->path) return points;
        for (const auto& e : fly->path->elements()) points.push_back(e.p[0]);
        return points;
    }
    // The launch velocity (pt/s) of a flight path: its first step, before gravity's first pull.
    static Point launchVelocity(const std::vector<Point>& path) {
        return {(path.at(1).x - path.at(0).x) * 60, (path.at(1).y - path.at(0).y) * 60 + 20};
    }
    void show(std::vector<TrackedWindow> windows, std::vector<TrackedWindow> own = {}) {
        figures.updateWindows(windows, own);
    }
    SavedFigure saved(double x, std::vector<double> radii, std::string season = "winter") {
        return {std::move(season), x, std::move(radii), std::nullopt, std::nullopt};
    }
    void storeFigures(std::map<std::string, std::vector<SavedFigure>> lists) {
        store.update([&](PersistedState& s) { s.figures = std::move(lists); });
    }
    // The state as the file holds it now.
    PersistedState onDisk() const {
        Store reread(dir.path());
        return reread.state();
    }

    VirtualMainLoop loop;
    TempDir dir;
    Store store{dir.path()};
    FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    std::optional<Rect> dock;
    std::map<SurfaceID::Kind, double> depth;
    int pileCalls = 0;
    std::vector<std::tuple<SurfaceID, double, double>> taken;
    std::vector<AssetName> sounds;
    PileFigure spec = winterPileFigure();
    PileFigureController figures{store};
};

}  // namespace tevra::test
