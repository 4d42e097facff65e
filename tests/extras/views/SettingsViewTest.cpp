/*
 * Drives the settings window as a user would and checks what reaches AppState, the store and the
 * kept settings. A key written to the settings before the window is built decides the page or
 * frame it starts with. Widgets are then found by object name inside the shown page. A control
 * writes to the state at once, while the way back, from state to widgets, goes through change
 * tracking and shows only after the virtual loop has run. That is why the tests run the loop
 * between changing the state and looking at a widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>

#include "extras/views/SettingsPages.h"
#include "extras/views/SettingsView.h"
#include "extras/views/SettingsWindowController.h"
#include "platform/Defaults.h"
#include "state/AppState.h"
#include "state/EventProgram.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "platform/Image.h"
#include "support/TempDir.h"
#include "support/TrimmedSeason.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// QApplication keeps references to argc and argv for its whole life, so they are static and not
// locals. The application is created once and never deleted; later fixtures find the existing
// instance and leave it alone.
void ensureApp() {
    static int argc = 1;
    static char name[] = "tevra_views_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// Settings, seasons and the saved state of their own; widgets and settings meet through change
// tracking on the virtual loop.
class SettingsViewTest : public testing::Test {
protected:
    // The members are already built when this body runs, so none of them may create a widget: the
    // application exists only after ensureApp(). The window is therefore left null until open().
    SettingsViewTest() {
        ensureApp();
        Store::setShared(store);
    }
    // The window goes first, while the state and settings it was given are still alive. Jobs it
    // left on the loop then run with the store still shared, and only after that is the shared
    // store taken away.
    ~SettingsViewTest() override {
        window.reset();
        loop.runPending();
        Store::setShared(nullptr);
    }

    // A second call builds the new window before the old one is destroyed by the assignment.
    // References and page pointers from an earlier call are dead afterwards.
    SettingsWindow& open() {
        window = std::make_unique<SettingsWindow>(state, seasons, *settings);
        window->show();
        loop.runPending();
        return *window;
    }
    // Searches all descendants of root for a widget with this object name and type W. A miss is
    // recorded as a failure but does not stop the test, and null is returned. Pass expected =
    // false where the widget is meant to be absent.
    template <class W = QWidget>
    W* find(QWidget* root, const char* name, bool expected = true) {
        W* w = root->findChild<W*>(name);
        if (expected) {
            EXPECT_TRUE(w) << name;
        }
        return w;
    }
    // The name belongs to the row, not to the switch in it. The row must exist, since the result
    // is dereferenced without a check.
    ToggleSwitch* toggle(QWidget* root, const char* row) { return find<SwitchRow>(root, row)->toggle(); }
    QStringList sidebarTitles() {
        QStringList out;
        for (int i = 0; i < window->view()->sidebar()->count(); ++i) out << window->view()->sidebar()->item(i)->text();
        return out;
    }
    // Ask for view()->page() again after this call; a pointer fetched earlier belongs to the page
    // shown before.
    void choose(SettingsPage page) {
        window->view()->setSelection(page);
        loop.runPending();
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The store needs the path of dir, state and seasons need settings, and the loop
    // outlives everything that may post to it.
    test::VirtualMainLoop loop;
    test::TempDir dir;
    std::shared_ptr<Store> store = std::make_shared<Store>(dir.path());
    // One object shared by state, seasons and window. A key set here before open() is seen by the
    // window, and what a control writes through the state can be read back from it.
    std::shared_ptr<MemoryDefaults> settings = std::make_shared<MemoryDefaults>();
    AppState state{settings};
    SeasonEngine seasons{{std::make_shared<WinterSeason>()}, settings};
    std::unique_ptr<SettingsWindow> window;
};

}  // namespace

TEST_F(SettingsViewTest, FirstOpeningShowsGeneralInAWindowOfTheIdealSize) {
    SettingsWindow& w = open();
    EXPECT_EQ(w.windowTitle(), "Tevra Settings");
    EXPECT_EQ(w.size(), QSize(880, 640));
    EXPECT_EQ(w.minimumSize(), QSize(640, 440));
    EXPECT_EQ(w.view()->sidebar()->minimumWidth(), 170);
    EXPECT_EQ(w.view()->sidebar()->maximumWidth(), 220);
    EXPECT_EQ(w.view()->shownPage(), SettingsPage::general);
    // The order also fixes row numbers: counted from 0, row 2 is Weather, which the next test
    // selects by number.
    EXPECT_EQ(sidebarTitles(), (QStringList{"General", "Advent Calendar", "Weather", "Sky", "Screen & Dock", "Pointer",
                                            "Collection", "Christmas Tree", "Wallpaper", "About"}));
    EXPECT_EQ(settings->stringValue(kSettingsPageKey), std::nullopt) << "nothing chosen yet";
    EXPECT_TRUE(settings->stringValue(SettingsWindow::frameKey)) << "the frame is kept once shown";
}

TEST_F(SettingsViewTest, TheChosenPageIsKeptAndOpensNextTime) {
    open();
    window->view()->sidebar()->setCurrentRow(2);  // as a click on "Weather" does
    loop.runPending();
    EXPECT_EQ(settings->stringValue(kSettingsPageKey), "weather");
    EXPECT_EQ(window->view()->page()->objectName(), "weatherPage");
    // The new window shares nothing with the old one but the settings and the state, so the page
    // can only come from the kept key.
    open();
    EXPECT_EQ(window->view()->shownPage(), SettingsPage::weather);
    EXPECT_EQ(window->view()->sidebar()->currentRow(), 2);
}

// Covers a known page the season does not offer and a text that names no page. Falling back to
// General must not overwrite the key, so that the kept choice still works with a season that has
// the page.
TEST_F(SettingsViewTest, AKeptPageTheSeasonLacksOpensGeneralAndStaysKept) {
    SeasonEngine bare{{std::make_shared<test::TrimmedSeason>(
                          std::set{test::Feature::skyFlyer, test::Feature::skyShow, test::Feature::advent})},
                      settings};
    for (const char* kept : {"sky", "no such page"}) {
        settings->setString(kSettingsPageKey, kept);
        // Built by hand because open() would use the fixture's full season.
        window = std::make_unique<SettingsWindow>(state, bare, *settings);
        window->show();
        loop.runPending();
        EXPECT_EQ(window->view()->shownPage(), SettingsPage::general) << kept;
        EXPECT_EQ(window->view()->page()->objectName(), "generalPage");
        EXPECT_EQ(settings->stringValue(kSettingsPageKey), kept);
        // Compared with the ten titles of the full season, Advent Calendar, Sky, Collection,
        // Christmas Tree and Wallpaper are gone.
        EXPECT_EQ(sidebarTitles(), (QStringList{"General", "Weather", "Screen & Dock", "Pointer", "About"}));
    }
}

TEST_F(SettingsViewTest, TheControllerKeepsOneWindowForTheRun) {
    // The fixture owns state and seasons as plain members, so the shared pointers get deleters
    // that do nothing; an ordinary one would delete them a second time.
    AppState::setShared(std::shared_ptr<AppState>(&state, [](AppState*) {}));
    SeasonEngine::setShared(std::shared_ptr<SeasonEngine>(&seasons, [](SeasonEngine*) {}));
    SettingsWindowController& controller = SettingsWindowController::shared();
    controller.show();
    QWidget* first = controller.window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->close();
    EXPECT_FALSE(first->isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), first) << "closing only hides it";
    EXPECT_TRUE(first->isVisible());
    // The controller outlives this test, so its window has to go before the shared state and
    // seasons are cleared and the fixture destroys them.
    controller.releaseWindow();
    loop.runPending();
    SeasonEngine::setShared(nullptr);
    AppState::setShared(nullptr);
}

TEST_F(SettingsViewTest, GeneralSwitchesWriteOnClickAndDimWithTheWeather) {
    open();
    QWidget* page = window->view()->page();
    ToggleSwitch* weather = toggle(page, "weather");
    ASSERT_TRUE(weather->isChecked());
    weather->click();
    EXPECT_FALSE(state.isEnabled());
    EXPECT_EQ(settings->boolValue("weather.enabled"), false);
    // The click has already changed state and settings; the dimming of other rows follows only
    // with this turn of the loop.
    loop.runPending();
    EXPECT_FALSE(find(page, "displays")->isEnabled());
    EXPECT_FALSE(find(page, "quiet")->isEnabled());
    // Sound effects do not depend on the weather, and the weather switch itself must stay usable
    // or it could not be turned on again.
    EXPECT_TRUE(toggle(page, "soundEffects")->isEnabled());
    EXPECT_TRUE(weather->isEnabled());

    // The time pickers come with quiet hours and show the stored minutes.
    auto* from = find<QTimeEdit>(page, "quietFrom");
    // isHidden() asks whether the row itself was hidden, regardless of whether its ancestors are
    // on screen.
    EXPECT_TRUE(from->parentWidget()->isHidden());
    state.setIsEnabled(true);
    state.setQuietHours(true);
    loop.runPending();
    EXPECT_FALSE(from->parentWidget()->isHidden());
    EXPECT_EQ(from->time(), QTime(22, 0));
    from->setTime(QTime(23, 59));
    // The time is stored as minutes since midnight: 23 × 60 + 59 = 1439.
    EXPECT_EQ(state.quietFrom(), 1439);
    state.setQuietHours(false);
    loop.runPending();
    EXPECT_TRUE(from->parentWidget()->isHidden());
    // Switching quiet hours off hides the pickers but keeps the chosen time.
    EXPECT_EQ(state.quietFrom(), 1439);
}

TEST_F(SettingsViewTest, ControlsFollowTheSettingsWithoutWritingBack) {
    settings->setString(kSettingsPageKey, "weather");
    open();
    QWidget* page = window->view()->page();
    auto* size = find<PercentSlider>(page, "particleSize");
    // A value between two slider steps must survive the slider being set to it.
    state.setParticleSize(1.23456);
    loop.runPending();
    // On a scale where 650 stands for 0.65, this value lies at step 634.56. A slider that wrote
    // back its own position would leave 1.234 or 1.235, which the exact comparison catches.
    EXPECT_EQ(state.particleSize(), 1.23456);
    EXPECT_EQ(size->readout()->text(), "123%");
    // Every movement writes at once.
    size->slider()->setValue(650);  // 0.6 + 1.0 × 0.65
    EXPECT_DOUBLE_EQ(state.particleSize(), 1.25);
    loop.runPending();
    EXPECT_EQ(size->readout()->text(), "125%");
}

TEST_F(SettingsViewTest, WeatherPageDimsItsSectionsButResetStillWorks) {
    settings->setString(kSettingsPageKey, "weather");
    open();
    QWidget* page = window->view()->page();
    auto* banner = find<WeatherOffBanner>(page, "weatherOffBanner");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isHidden());
    state.setIsEnabled(false);
    // Moved away from 1.0 so that the reset below has something to undo.
    state.setPileDepth(2.0);
    loop.runPending();
    EXPECT_FALSE(banner->isHidden());
    // isEnabledTo(page) also counts disabled parents between the widget and the page, so it
    // notices a dimmed section even if the widget itself was never disabled.
    EXPECT_FALSE(find(page, "particleSize")->isEnabledTo(page));
    auto* reset = find<ActionRow>(page, "reset")->button();
    EXPECT_TRUE(reset->isEnabledTo(page));
    reset->click();
    EXPECT_EQ(state.pileDepth(), 1.0);
    banner->turnOn()->click();
    loop.runPending();
    EXPECT_TRUE(state.isEnabled());
    EXPECT_TRUE(banner->isHidden());

    // The plough's button needs the ground pile and the plough; each press asks once.
    auto* now = find<ActionRow>(page, "sweeperNow")->button();
    now->click();
    now->click();
    // The request is a counter, not a flag: two presses with no turn of the loop between them
    // still count as two.
    EXPECT_EQ(state.sweeperRequest(), 2);
    state.setGroundSweeper(false);
    loop.runPending();
    EXPECT_FALSE(now->isEnabledTo(page));
    // The plough's own switch stays live, as it is the way to bring the button back.
    EXPECT_TRUE(find(page, "groundSweeper")->isEnabledTo(page));
}

TEST_F(SettingsViewTest, DockPickerAndSkyButtonsWriteTheirSettings) {
    settings->setString(kSettingsPageKey, "edges");
    open();
    QWidget* page = window->view()->page();
    QComboBox* along = find<ChoiceRow>(page, "dockAlong")->picker();
    EXPECT_EQ(along->currentText(), "The top, with short ends");
    EXPECT_EQ(find<ChoiceRow>(page, "menuBarAlong")->picker()->currentText(), "The top and both sides");
    // Qt emits activated only for a choice made by the user, and setCurrentIndex() would not emit
    // it, so the signal is raised directly. The third entry stands for two settings, and both must
    // be on afterwards.
    along->activated(2);
    EXPECT_TRUE(state.dockDrapeWraps());
    EXPECT_TRUE(state.dockDrapeTails());
    // The dock panel needs no permission: no request, no row.
    toggle(page, "dockExact")->click();
    loop.runPending();
    EXPECT_TRUE(state.dockExact());
    EXPECT_TRUE(state.dockAccessGranted());
    EXPECT_TRUE(find(page, "openAccessibility")->isHidden());

    choose(SettingsPage::sky);
    page = window->view()->page();
    state.setSkyFlyer(false);
    state.setSkyShow(false);
    loop.runPending();
    // The two buttons differ on purpose: the flyer's is dimmed when the flyer is off, while
    // fireworks can still be asked for with the show off.
    EXPECT_FALSE(find<ActionRow>(page, "skyFlyerNow")->button()->isEnabledTo(page));
    auto* fireworks = find<ActionRow>(page, "skyShowNow")->button();
    EXPECT_TRUE(fireworks->isEnabledTo(page));
    fireworks->click();
    EXPECT_EQ(state.skyShowRequest(), 1);
}

TEST_F(SettingsViewTest, PointerPreviewFollowsTheSize) {
    test::TempDir resources;
    // Must be set before the window is built, so that the page looks for its pictures in the
    // temporary folder.
    test::ScopedEnv env("TEVRA_RESOURCES", resources.path().c_str());
    for (const SeasonPointer& p : winterCursors().pointers) {
        std::vector<uint32_t> pixels(24 * 48, 0xffd7263d);
        ASSERT_TRUE(Image::fromPixels(24, 48, pixels.data()).writePNG((resources.path() / (p.image.rawValue + "@2x.png")).string()));
    }
    settings->setString(kSettingsPageKey, "pointer");
    open();
    QWidget* page = window->view()->page();
    EXPECT_FALSE(find(page, "pointerMissing", false));
    auto* preview = find(page, "pointerPreview");
    const auto cells = preview->findChildren<QLabel*>();
    ASSERT_EQ(cells.size(), 9);
    EXPECT_EQ(cells[0]->toolTip(), "arrow");
    EXPECT_EQ(cells[7]->toolTip(), "resizeLeftRight");
    // The pictures are 48 pixels high at @2x, which is 24 points: 24 × 0.75 = 18 and 24 × 1.5 =
    // 36.
    for (const auto& [size, arrow] : {std::pair{0.75, 18}, std::pair{1.5, 36}}) {
        state.setPointerSize(size);
        loop.runPending();
        EXPECT_EQ(cells[0]->height(), arrow) << size;
    }
    // No pointer registry in the tests: the note explains, the section is dimmed.
    EXPECT_TRUE(find(page, "pointerNote"));
    EXPECT_FALSE(find(page, "seasonalPointer")->isEnabledTo(page));
}

TEST_F(SettingsViewTest, WithoutThePointerPicturesThePageSaysSoAndShowsNoStandIns) {
    test::TempDir resources;
    // The folder is empty, so no pointer picture can be found.
    test::ScopedEnv env("TEVRA_RESOURCES", resources.path().c_str());
    settings->setString(kSettingsPageKey, "pointer");
    open();
    QWidget* page = window->view()->page();
    auto* missing = find(page, "pointerMissing");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->findChildren<QLabel*>().size() > 0);
    EXPECT_FALSE(find(page, "pointerPreview", false));
    EXPECT_FALSE(find(page, "seasonalPointer")->isEnabledTo(page));
}

TEST_F(SettingsViewTest, EventPagesGrantMissingRewardsAndTheirBarTurnsTheWeatherOn) {
    const EventProgram& program = EventProgram::winterAdvent();
    const CalendarEvent& door = program.events[2];
    // The door is recorded straight in the store before the window exists, so that showing the
    // page is what has to bring the reward.
    store->openDoor(door.id, 2025, std::nullopt, 0);
    state.setIsEnabled(false);
    settings->setString(kSettingsPageKey, "collection");
    open();
    EXPECT_TRUE(store->owns(door.reward)) << "shown: the reward of the earlier door is granted";
    QWidget* page = window->view()->page();
    EXPECT_FALSE(find(page, "pageBarNotice")->isHidden());
    EXPECT_FALSE(find(page, "keepsakes")->isEnabledTo(page));
    find<QPushButton>(page, "turnOn")->click();
    loop.runPending();
    EXPECT_TRUE(state.isEnabled());
    EXPECT_TRUE(find(page, "pageBarNotice")->isHidden());
    EXPECT_TRUE(find(page, "keepsakes")->isEnabledTo(page));

    choose(SettingsPage::decorate);
    EXPECT_EQ(window->view()->page()->objectName(), "decoratePage");
}

TEST_F(SettingsViewTest, AboutShowsTheVersionWithUpdatesDimmed) {
    settings->setString(kSettingsPageKey, "about");
    open();
    QWidget* page = window->view()->page();
    // Only the prefix is compared, so a new version number does not break the test.
    EXPECT_TRUE(find<QLabel>(page, "version")->text().startsWith("Version "));
    EXPECT_FALSE(find(page, "updates")->isEnabled());
    EXPECT_FALSE(toggle(page, "autoUpdates")->isChecked());
    EXPECT_FALSE(find<ActionRow>(page, "checkForUpdates")->button()->isEnabled());
}

// The kept text holds x, y, width and height. Text that cannot be read, an empty size or a place
// on no screen gives the default size; a size that is too small is raised, here from 500 by 300 to
// 640 by 440, with its position kept.
TEST_F(SettingsViewTest, AKeptFrameIsUsedWhenItFitsAScreen) {
    struct Case {
        const char* kept;
        QSize size;
        // Empty where the position is not checked.
        std::optional<QPoint> at;
    };
    const Case cases[] = {
        {"garbage", {880, 640}, std::nullopt},
        {"10 10 0 0", {880, 640}, std::nullopt},
        {"99999 99999 900 700", {880, 640}, std::nullopt},   // on no screen: centred
        {"100 100 500 300", {640, 440}, QPoint(100, 100)},   // never below the smallest size
        {"20 30 700 500", {700, 500}, QPoint(20, 30)},
    };
    for (const Case& c : cases) {
        settings->setString(SettingsWindow::frameKey, c.kept);
        // The window is never shown here, so size and position are those set while it was built.
        window = std::make_unique<SettingsWindow>(state, seasons, *settings);
        EXPECT_EQ(window->size(), c.size) << c.kept;
        if (c.at) {
            EXPECT_EQ(window->pos(), *c.at) << c.kept;
        }
    }
}
