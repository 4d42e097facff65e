/*
 * Sends mouse events to the wallpapers view and to the settings section, then checks that buttons,
 * screen picker and tiles follow the model and the store. The fixture shows a view over two fake
 * screens, with one free and one locked wallpaper. Input goes from a tile to the model, and the
 * result returns to the widgets once settle() has run both the virtual loop and Qt's own events.
 * The tests therefore settle before they read a widget that should have changed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>

#include "events/views/WallpapersView.h"
#include "platform/SerialQueue.h"
#include "state/Store.h"
#include "support/FakeDesktop.h"
#include "support/FakeDesktopPictures.h"
#include "support/InlineQueues.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using namespace tevra::test;
namespace fs = std::filesystem;

namespace {

// QApplication keeps references to argc and argv for its whole life, so they are static. The
// instance is created once per process and shared by later tests.
void ensureApp() {
    static int argc = 1;
    static char name[] = "tevra_views_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// Delivers one event straight to the widget, at half its width and a quarter of its height; a tile
// 192 wide is hit at x 96. No release follows, so tiles have to react to the press or the double
// click itself.
void mouse(QWidget* widget, QEvent::Type type) {
    const QPointF at(widget->width() / 2.0, widget->height() / 4.0);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class WallpapersViewTest : public testing::Test {
protected:
    WallpapersViewTest() {
        // Qt needs the application object before a widget can be built, so this comes ahead of the
        // view below.
        ensureApp();
        for (const char* id : {"w_free", "w_door"})
            WallpaperManager::placeholderImage(WallpaperID(id), 64, 36)
                ->writePNG((res / "Wallpapers" / (std::string(id) + ".png")).string());
        screens.setScreens({FakeScreens::make(1, {0, 0, 1280, 800}), FakeScreens::make(2, {1280, 0, 1280, 800})});
        EventProgram program;
        // Nothing in the fixture grants c7, so w_door stays locked while w_free can be selected.
        program.events = {{"door7", CalendarEvent::Advent{7}, 12, 7, CollectibleID("c7")}};
        program.wallpapers = {{WallpaperID("w_free"), "Free", std::nullopt},
                              {WallpaperID("w_door"), "Door", CollectibleID("c7")}};
        model = WallpapersModel::make(program, store, &screens, &pictures, res);
        view = std::make_unique<WallpapersView>(model);
        view->resize(640, 560);
        view->show();
        loop.runPending();
    }
    template <class T>
    T* find(const char* name) {
        return view->findChild<T*>(name);
    }
    // The order matters: the virtual loop first delivers model and store changes, then Qt handles
    // the layout and paint events these caused.
    void settle() {
        loop.runPending();
        QApplication::processEvents();
    }

    InlineQueues queues;
    VirtualMainLoop loop;
    TempDir temp;
    fs::path res = temp.path() / "res";
    Store store{temp.path() / "data"};
    FakeScreens screens;
    FakeDesktopPictures pictures;
    std::shared_ptr<WallpapersModel> model;
    // Declared last so that it is destroyed first, while the model, store and fakes it draws on
    // still exist.
    std::unique_ptr<WallpapersView> view;
};

TEST_F(WallpapersViewTest, ButtonsFollowTheSelectionAndTheRememberedPictures) {
    auto* apply = find<QPushButton>("apply");
    auto* restore = find<QPushButton>("restore");
    ASSERT_TRUE(apply && restore);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(restore->isEnabled());
    // "All Screens" plus the two connected screens.
    ASSERT_EQ(find<QComboBox>("target")->count(), 3);
    EXPECT_EQ(find<QComboBox>("target")->itemText(0), "All Screens");

    // A locked tile ignores clicks; an unlocked one is selected.
    mouse(find<WallpaperTile>("tile-w_door"), QEvent::MouseButtonPress);
    EXPECT_FALSE(model->selection());
    mouse(find<WallpaperTile>("tile-w_free"), QEvent::MouseButtonPress);
    settle();
    EXPECT_EQ(model->selection(), WallpaperID("w_free"));
    EXPECT_TRUE(apply->isEnabled());

    // A double click applies at once; the screen's earlier picture makes Restore available.
    pictures.pictures[WallpaperManager::displayKey(1)] = {"file:///home/u/lake.png", {}};
    mouse(find<WallpaperTile>("tile-w_free"), QEvent::MouseButtonDblClick);
    settle();
    // The target was left at "All Screens", so one double click sets a picture on both screens.
    EXPECT_EQ(pictures.sets.size(), 2u);
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_EQ(model->message(), "Wallpaper set.");

    // Screens that change reach the picker.
    screens.remove(2);
    settle();
    EXPECT_EQ(find<QComboBox>("target")->count(), 2);
}

TEST_F(WallpapersViewTest, TilesMarkTheAppliedWallpaper) {
    auto* tile = find<WallpaperTile>("tile-w_free");
    // A fixed width of 192 keeps the sampling point below in the right place.
    tile->resize(192, tile->heightForWidth(192));
    settle();
    // In points the disc spans x 168 to 186 and y 6 to 24, with its centre at (177, 15). The
    // sample at (181, 18) lies 5 from that centre, within the radius of 9. Multiplying by the
    // pixel ratio turns points into image pixels, so at ratio 2 it reads (362, 36).
    auto corner = [&] {
        const QImage shot = tile->grab().toImage();
        const double dpr = shot.devicePixelRatio();
        // Inside the check's disc (18 pt, 6 pt in from the top right), clear of the check.
        return shot.pixelColor(int((192 - 11) * dpr), int(18 * dpr));
    };
    // Green exceeds red by less than 60 without the mark and by more than 80 with it. The gap
    // between the limits means no single colour can satisfy both checks.
    EXPECT_LT(corner().green() - corner().red(), 60);
    // The store is changed directly, without apply(), so the tile has to pick the mark up from the
    // store.
    store.update([](PersistedState& s) { s.appliedWallpapers["display-1"] = WallpaperID("w_free"); });
    settle();
    const QColor mark = corner();
    EXPECT_GT(mark.green() - mark.red(), 80) << mark.name().toStdString();
}

TEST_F(WallpapersViewTest, TheSettingsSectionSetsTheWallpaperToo) {
    // The section gets its own model over the same store and fakes, so its selection is separate
    // from that of the view the fixture shows.
    WallpaperSettingsSection section(WallpapersModel::make(model->program(), store, &screens, &pictures, res));
    section.resize(520, section.sizeHint().height());
    section.show();
    settle();
    auto* apply = section.findChild<QPushButton*>("apply");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Set Wallpaper");
    EXPECT_FALSE(apply->isEnabled());
    mouse(section.findChild<WallpaperTile*>("tile-w_free"), QEvent::MouseButtonPress);
    settle();
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    settle();
    EXPECT_EQ(section.model().message(), "Wallpaper set.");
    // Both sets come from this one click, one for each screen; the fixture's view applied nothing.
    EXPECT_EQ(pictures.sets.size(), 2u);
}

}  // namespace
