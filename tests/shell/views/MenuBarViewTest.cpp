/*
 * Drives the menu bar popup through its real Qt widgets and checks both directions of its link to
 * the settings. A click or slider move writes to the state at once, while labels and enabled flags
 * follow a state change only when the virtual loop runs, hence the runPending() calls between an
 * edit and a check of the widgets. Widgets are looked up by object name, so renaming one in the
 * view breaks these tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "platform/Defaults.h"
#include "shell/LaunchAtLoginToggle.h"
#include "shell/views/MenuBarView.h"
#include "state/AppState.h"
#include "state/SeasonEngine.h"
#include "state/WinterSeason.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// Qt needs an application object before the first widget. QApplication keeps references to argc
// and argv, so they are static and live as long as it does; the one instance serves every test and
// is not deleted.
QApplication& app() {
    static int argc = 1;
    static char name[] = "tevra_views_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// The popup over its own settings; settings and widgets meet through change tracking, which runs
// on the virtual loop.
class MenuViewFixture : public testing::Test {
protected:
    // The pending work is run once so that the widgets show the initial settings before a test
    // touches them.
    MenuViewFixture() {
        app();
        view = std::make_unique<MenuBarView>(state, seasons, login,
                                             MenuBarView::Actions{[this] { ++settingsOpened; }, [this] { ++quits; }});
        loop.runPending();
    }
    template <class W>
    W* find(const char* name) {
        W* w = view->findChild<W*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString text(const char* label) { return find<QLabel>(label)->text(); }

    test::VirtualMainLoop loop;
    test::TempDir dir;
    std::shared_ptr<MemoryDefaults> settings = std::make_shared<MemoryDefaults>();
    AppState state{settings};
    SeasonEngine seasons{{std::make_shared<WinterSeason>()}, settings};
    LaunchAtLoginToggle login{dir.path() / "autostart", "/usr/bin/tevra"};
    // Declared after the state, seasons and login it is built on, so it is destroyed before them.
    std::unique_ptr<MenuBarView> view;
    int settingsOpened = 0;
    int quits = 0;
};

}  // namespace

TEST_F(MenuViewFixture, ControlsEditTheSettingsAndFollowThemBack) {
    EXPECT_EQ(view->width(), MenuBarView::popupWidth);
    // Sliders count in thousandths: 900 stands for 0.9 here, and a wind of -0.7 puts its slider at
    // -700.
    find<QSlider>("intensity")->setValue(900);
    EXPECT_DOUBLE_EQ(state.intensity(), 0.9);
    loop.runPending();
    EXPECT_EQ(text("levelWord"), "Blizzard");

    state.setWind(-0.7);
    loop.runPending();
    EXPECT_EQ(find<QSlider>("wind")->value(), -700);
    EXPECT_EQ(text("windWord"), QString::fromUtf8("Strong ←"));
    // The calm button is enabled while there is wind to stop, and goes grey once the wind is 0.
    EXPECT_TRUE(find<QPushButton>("calm")->isEnabled());
    find<QPushButton>("calm")->click();
    loop.runPending();
    EXPECT_EQ(state.wind(), 0.0);
    EXPECT_FALSE(find<QPushButton>("calm")->isEnabled());

    find<QPushButton>("clear")->click();
    find<QPushButton>("clear")->click();
    // The request is a counter, not a flag, so two clicks in a row stay two separate requests.
    EXPECT_EQ(state.clearRequest(), 2);
    find<QPushButton>("settings")->click();
    find<QPushButton>("quit")->click();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(quits, 1);
}

// The weather switch itself must stay enabled, or the weather could not be turned on again from
// here.
TEST_F(MenuViewFixture, WeatherOffDisablesOnlyTheWeatherRows) {
    find<QCheckBox>("weather")->click();
    EXPECT_FALSE(state.isEnabled());
    loop.runPending();
    for (const char* name : {"intensity", "wind"}) EXPECT_FALSE(find<QSlider>(name)->isEnabled()) << name;
    for (const char* name : {"settle", "companion"}) EXPECT_FALSE(find<QCheckBox>(name)->isEnabled()) << name;
    EXPECT_FALSE(find<QPushButton>("clear")->isEnabled());
    for (const char* name : {"weather", "openAtLogin"}) EXPECT_TRUE(find<QCheckBox>(name)->isEnabled()) << name;
    for (const char* name : {"settings", "quit"}) EXPECT_TRUE(find<QPushButton>(name)->isEnabled()) << name;

    find<QCheckBox>("openAtLogin")->click();
    // The toggle's state lives in a file, which the click creates at once, in the temporary
    // directory.
    EXPECT_TRUE(fs::exists(login.file()));
    EXPECT_TRUE(find<QCheckBox>("openAtLogin")->isChecked());
}
