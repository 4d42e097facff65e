#include <gtest/gtest.h>

#include "companions/PileFigureController.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

// Made empty, its closures answer nothing until the overlay manager wires them, and every
// operation the manager calls can be called (they do nothing yet).
TEST(PileFigureController, AsTheManagerDrivesIt) {
    test::TempDir dir;
    Store store(dir.path());
    WinterSeason winter;
    PileFigureController figures(store);

    EXPECT_EQ(&figures.store(), &store);
    EXPECT_FALSE(figures.enabled);
    EXPECT_EQ(figures.figure, nullptr);
    EXPECT_TRUE(figures.hotspots.expired());
    EXPECT_TRUE(figures.overlays().empty());
    EXPECT_EQ(figures.pile(SurfaceID::dock(1), 5), 0);
    EXPECT_EQ(figures.take(SurfaceID::dock(1), 0, 50), 0);
    EXPECT_EQ(figures.visible(1), std::nullopt);
    EXPECT_EQ(figures.dockBar(), std::nullopt);
    figures.burst({10, 10}, 20, {0, 0});

    const PileFigure* previous = figures.figure;
    figures.seasonID = winter.id().rawValue;
    figures.rule = winter.settling();
    figures.figure = winter.pileFigure();
    figures.figureDidSet(previous);
    figures.enabled = true;
    figures.rebuild();
    figures.updateWindows(neutral::windows(), neutral::windows());
    figures.build({100, 20}, 13);
    figures.spawnNow();
    figures.clearAll();
}

}  // namespace
