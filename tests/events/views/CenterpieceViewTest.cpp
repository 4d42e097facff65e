// The decorating window's widgets over a Store in a temporary folder (offscreen): drags with the
// mouse from the shelf onto the tree and of a hung ornament off it, the buttons, and the lights'
// repaint only while shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "../AdventFixture.h"
#include "events/CenterpieceArt.h"
#include "events/views/CenterpieceView.h"
#include "state/WinterContent.h"

using namespace tevra;
using namespace tevra::test;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "tevra_views_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press on `from`, move in steps to `to` (points of `w`), release there.
void drag(QWidget* w, QPointF from, QPointF to) {
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) mouse(w, QEvent::MouseMove, from + (to - from) * (i / 5.0), Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

class DecoratingView : public AdventFixture {
protected:
    DecoratingView() {
        ensureApp();
        first = winter.collectibles.front();
        view = std::make_unique<CenterpieceView>(std::make_shared<CenterpieceViewModel>(
            winterCenterpiece(), "winter", "Christmas Tree", winter, store, 460, true));
        view->resize(view->minimumSize());
        view->show();
        QApplication::processEvents();
    }
    const std::vector<SavedOrnament>& hung() const { return view->model().hung(); }
    QList<QPushButton*> buttons() const { return view->findChildren<QPushButton*>(); }
    QPushButton* button(const char* text) const {
        for (auto* b : buttons())
            if (b->text() == text) return b;
        return nullptr;
    }
    // A view point where `c` hangs from a spot on the tree.
    QPointF onTree(const Collectible& c) const {
        const auto& m = view->model();
        for (double y = 0.3; y < 0.8; y += 0.01)
            for (double x = 0.3; x < 0.7; x += 0.01)
                if (CenterpieceArt::canHang(m.spec(), x, y)) {
                    const Point box = m.boxPoint({x, y});
                    return {m.treeFrame.minX() + box.x, m.treeFrame.minY() + box.y + m.ornamentSize(c).height / 2};
                }
        ADD_FAILURE() << "no spot on the tree";
        return {};
    }

    Collectible first;
    std::unique_ptr<CenterpieceView> view;
};

TEST_F(DecoratingView, DragsOnAndOffTheTreeReachTheStore) {
    EXPECT_FALSE(button("Random")->isEnabled()) << "nothing owned";
    EXPECT_FALSE(button("Take All Down")->isEnabled()) << "nothing hung";
    store.update([&](PersistedState& s) { s.collectibles.push_back({first.id, 0, {}}); });
    loop.runPending();  // the view follows the store
    ASSERT_TRUE(button("Random")->isEnabled());

    // The shelf tile: the one 78 pt wide child.
    QWidget* tile = nullptr;
    for (auto* w : view->findChildren<QWidget*>())
        if (w->width() == 78 && w->isVisible()) tile = w;
    ASSERT_TRUE(tile);
    const QPointF target = onTree(first);
    drag(tile, {39, 32}, tile->mapFrom(view.get(), target));
    ASSERT_EQ(hung().size(), 1u) << "hung where it was dropped";
    loop.runPending();
    EXPECT_TRUE(button("Take All Down")->isEnabled());
    EXPECT_FALSE(view->drag());

    // The hung ornament dragged off the tree, onto the shelf, comes down.
    const Size s = view->model().ornamentSize(first);
    const Point hook = view->model().boxPoint({hung()[0].x, hung()[0].y});
    const QPointF on(view->model().treeFrame.minX() + hook.x, view->model().treeFrame.minY() + hook.y + s.height / 2);
    drag(view.get(), on, {double(view->width() - 40), 200});
    EXPECT_TRUE(hung().empty());
}

TEST_F(DecoratingView, LightsRepaintOnlyWhileShown) {
    const QTimer* lights = &view->lightsTimer();
    EXPECT_TRUE(lights->isActive());
    EXPECT_GE(lights->interval(), 1000 / 15);
    view->hide();
    EXPECT_FALSE(lights->isActive());
}

// The window as the calendar's controller first shows it, with every decoration found.
TEST_F(DecoratingView, AFreshWindowShowsTheWholeShelfAndRandomHangsVisibleDecorations) {
    for (int n = 1; n <= int(winter.events.size()); ++n) store.openDoor(door(n).id, 2025, door(n).reward, clockNow);
    auto shown = std::make_unique<CenterpieceView>(std::make_shared<CenterpieceViewModel>(
        winterCenterpiece(), "winter", "Christmas Tree", winter, store, 460, true));
    shown->resize(int(460 * CenterpieceArt::aspect(winterCenterpiece()) + 480), 520);
    shown->show();
    QApplication::processEvents();
    loop.runPending();
    QApplication::processEvents();

    // Every tile whole within the shelf's scroll area, which never scrolls sideways.
    auto* scroll = shown->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const QRect viewport(scroll->viewport()->mapTo(shown.get(), QPoint()), scroll->viewport()->size());
    int tiles = 0;
    for (auto* w : shown->findChildren<QWidget*>())
        if (w->width() == 78 && w->height() == 86 && w->isVisibleTo(shown.get())) {
            ++tiles;
            const QRect r(w->mapTo(shown.get(), QPoint()), w->size());
            EXPECT_LE(r.right(), viewport.right()) << "a tile cut at the shelf's right";
            EXPECT_GE(r.left(), viewport.left());
        }
    EXPECT_EQ(tiles, int(shown->model().ownedDecorations().size()));
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());

    for (auto* b : shown->findChildren<QPushButton*>())
        if (b->text() == "Random") b->click();
    loop.runPending();
    QApplication::processEvents();
    QDir().mkpath("screens");
    shown->grab().save("screens/decorating-random.png");
    const auto& hung = shown->model().hung();
    ASSERT_GE(hung.size(), 6u);
    for (const SavedOrnament& o : hung) {
        const Collectible* c = shown->model().collectible(o.id);
        ASSERT_TRUE(c);
        // The symbol fills the box the decoration's width gives it, not a corner of it.
        const Image picture = CenterpieceArt::ornamentPicture(*c);
        int minX = picture.pixelWidth(), maxX = -1, minY = picture.pixelHeight(), maxY = -1;
        for (int y = 0; y < picture.pixelHeight(); ++y)
            for (int x = 0; x < picture.pixelWidth(); ++x)
                if ((picture.pixel(x, y) >> 24) > 32)
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        ASSERT_GE(maxX, 0) << c->title << " draws nothing";
        EXPECT_GE(double(maxX - minX + 1) / picture.pixelWidth(), 0.9) << c->title;
        EXPECT_GE(double(maxY - minY + 1) / picture.pixelHeight(), 0.9) << c->title;
    }
}

}  // namespace
