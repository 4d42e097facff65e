#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "../AdventFixture.h"
#include "events/CalendarPalette.h"
#include "state/AssetName.h"
#include "events/views/AdventCalendarView.h"
#include "events/views/CollectionView.h"
#include "events/views/EventWindows.h"
#include "platform/Defaults.h"

using namespace tevra;
using namespace tevra::test;
using Status = AdventCalendarModel::DoorStatus;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "tevra_views_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

void click(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Each channel within `tolerance` of the colour's.
::testing::AssertionResult near(QColor seen, Color expected, int tolerance = 12) {
    const QColor want = QColor::fromRgbF(float(expected.r), float(expected.g), float(expected.b));
    if (std::abs(seen.red() - want.red()) <= tolerance && std::abs(seen.green() - want.green()) <= tolerance &&
        std::abs(seen.blue() - want.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw " << seen.name().toStdString() << ", want "
                                         << want.name().toStdString();
}

// The calendar window's content over a Store in a temporary folder, on 7 December 2025.
class CalendarView : public AdventFixture {
protected:
    CalendarView() {
        ensureApp();
        clockNow = utcDate(2025, 12, 7, 10);
    }
    std::unique_ptr<AdventCalendarView> show() {
        AdventContent content;
        content.model = makeModel();
        content.onShowCollection = [this] { ++collectionOpened; };
        auto view = std::make_unique<AdventCalendarView>(std::move(content));
        view->resize(700, 560);
        view->show();
        loop.runPending();
        return view;
    }
    QString counter(const AdventCalendarView& view) { return view.findChild<QLabel*>("counter")->text(); }
    void clickDoor(AdventCalendarView& view, int n) {
        QWidget* grid = view.doorGrid();
        click(grid, grid->mapFrom(&view, view.doorCenter(n - 1)));
        loop.runPending();
    }
    int collectionOpened = 0;
};

// Shown on 7 December with door 1 opened: doors 2 to 6 open by themselves, door 7 opens on a click
// and the counter follows; a locked door stays shut.
TEST_F(CalendarView, RefreshesAfterOpeningDoors) {
    openStored({1}, 2025);
    auto view = show();
    EXPECT_EQ(counter(*view), "1 OF 24 OPENED");
    loop.advance(3);
    EXPECT_EQ(counter(*view), "6 OF 24 OPENED");
    clickDoor(*view, 7);
    EXPECT_EQ(counter(*view), "7 OF 24 OPENED");
    clickDoor(*view, 8);
    EXPECT_EQ(counter(*view), "7 OF 24 OPENED");
    ASSERT_EQ(store.state().openedEvents.size(), 7u);
    EXPECT_EQ(store.state().openedEvents.back().eventID, door(7).id);
    EXPECT_EQ(store.state().collectibles.size(), 7u);

    view->findChild<QPushButton*>("collection")->click();
    EXPECT_EQ(collectionOpened, 1);
}

TEST_F(CalendarView, HidingStopsTheAutoOpening) {
    auto view = show();
    loop.advance(1.0);  // door 1 opened at 0.83 s
    view->hide();
    loop.advance(10);
    EXPECT_EQ(store.state().openedEvents.size(), 1u);
    EXPECT_FALSE(view->model()->isAutoOpening());
}

// The drawn page and doors: cream paper, a locked door in its printing colour, an opened door's
// paper inside. Drawn only where no page or door pictures are found: the test list runs this case
// once more with an empty resource folder.
TEST_F(CalendarView, PaintsPaperAndDoors) {
    if (AssetName::artImage("event_advent_background")) GTEST_SKIP() << "the page's pictures are installed";
    openStored({1}, 2025);
    auto view = show();
    const QImage shot = view->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const qreal dpr = shot.devicePixelRatio();
    auto at = [&](QPoint p) { return shot.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
    // Paper near the bottom left corner (a speck may sit there: ink at 6 % or white at 35 %).
    EXPECT_TRUE(near(at({3, 550}), CalendarPalette::cream, 20));
    // Door 8 (index 7, colour 3) is locked: its printing colour left of its number.
    const QPoint locked = view->doorCenter(7) + QPoint(-36, -10);
    EXPECT_TRUE(near(at(locked), CalendarPalette::doors[3], 16));
    // Door 24 (index 23, colour 1).
    EXPECT_TRUE(near(at(view->doorCenter(23) + QPoint(-36, -10)), CalendarPalette::doors[1], 16));
    // Door 1 was opened before: its back is up, paper inside.
    EXPECT_TRUE(near(at(view->doorCenter(0) + QPoint(-36, 0)), CalendarPalette::paper, 16));
}

// The collection follows the Store: counts, placing and taking down.
TEST_F(CalendarView, CollectionFollowsTheStore) {
    openStored({1, 2}, 2025);
    CollectionView view(winter, store, true);
    view.resize(560, 520);
    view.show();
    loop.runPending();
    EXPECT_EQ(view.findChild<QLabel*>("count")->text(), "2 of 24");
    EXPECT_FALSE(view.findChild<QPushButton*>("takeAllDown"));
    QWidget* first = view.findChild<QWidget*>(QString::fromStdString(door(1).reward.rawValue));
    ASSERT_TRUE(first);
    QPushButton* place = first->findChild<QPushButton*>("place");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->text(), "Place");
    place->click();
    loop.runPending();
    EXPECT_TRUE(store.hasKeepsake(door(1).reward));
    first = view.findChild<QWidget*>(QString::fromStdString(door(1).reward.rawValue));
    EXPECT_EQ(first->findChild<QPushButton*>("place")->text(), "Take Down");
    QPushButton* all = view.findChild<QPushButton*>("takeAllDown");
    ASSERT_TRUE(all);
    all->click();
    loop.runPending();
    EXPECT_FALSE(store.hasKeepsake(door(1).reward));
    EXPECT_FALSE(view.findChild<QPushButton*>("takeAllDown"));
    const QWidget* locked = view.findChild<QWidget*>(QString::fromStdString(door(7).reward.rawValue));
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->toolTip().toStdString(), "Locked \u2014 Door 7");
    openStored({7}, 2025);
    loop.runPending();
    EXPECT_EQ(view.findChild<QLabel*>("count")->text(), "3 of 24");
}

}  // namespace

namespace {

// The Qt windows: centred at first or at a kept frame on a screen; new content keeps the frame.
class Windows : public CalendarView {
protected:
    MemoryDefaults settings;
    QtEventWindowMaker maker{settings};

    std::unique_ptr<EventWindow> collection() {
        return maker.make(EventWindowKind::Collection, "Collection", {560, 520}, CollectionContent{winter, &store, true});
    }
    static EventWindowFrame* frame() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<EventWindowFrame*>(w)) return f;
        return nullptr;
    }
};

TEST_F(Windows, KeptFramesOnAScreenComeBackOthersAreDropped) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        std::optional<std::string> kept;
        bool usesKept;
    } cases[] = {{std::nullopt, false}, {"10 20 600 500", true}, {"90000 90000 600 500", false}, {"garbage", false}};
    for (const auto& c : cases) {
        if (c.kept) settings.setString("Tevra.Events.collection", *c.kept);
        else settings.remove("Tevra.Events.collection");
        auto window = collection();
        const QRect g = frame()->geometry();
        if (c.usesKept) EXPECT_EQ(g, QRect(10, 20, 600, 500));
        else EXPECT_EQ(g.center(), screen.center()) << c.kept.value_or("none");
    }
}

TEST_F(Windows, NewContentKeepsTheFrameAndTheFrameIsKept) {
    auto window = collection();
    window->bringToFront();
    EventWindowFrame* f = frame();
    ASSERT_TRUE(f);
    f->setGeometry(40, 50, 620, 530);
    QWidget* before = f->content();
    f->hide();
    EXPECT_FALSE(window->isVisible());
    window->replaceContent(CollectionContent{winter, &store, true});
    window->bringToFront();
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(f->content(), before);
    EXPECT_EQ(f->geometry(), QRect(40, 50, 620, 530));
    EXPECT_EQ(settings.stringValue("Tevra.Events.collection"), std::optional<std::string>("40 50 620 530"));
}

}  // namespace
