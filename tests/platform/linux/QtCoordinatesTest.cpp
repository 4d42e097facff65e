#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <optional>

#include "platform/linux/QtCoordinates.h"
#include "platform/linux/X11Desktop.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

namespace tevra {
namespace {

// Qt's offscreen platform has one primary screen; global points put its bottom-left at (0, 0).
class QtCoordinatesTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tevra_linux_tests";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
        if (!qGuiApp || !QGuiApplication::primaryScreen()) GTEST_SKIP() << "no GUI application";
        primary = QGuiApplication::primaryScreen()->geometry();
    }
    QRect primary;
};

TEST_F(QtCoordinatesTest, FlipsAboutThePrimaryScreensBottomEdge) {
    const int bottom = primary.y() + primary.height();
    EXPECT_EQ(qt::toQt({0, 0, 100, 50}), QRect(primary.x(), bottom - 50, 100, 50));
    EXPECT_EQ(qt::toQt({10, primary.height() - 30.0, 20, 30}), QRect(primary.x() + 10, primary.y(), 20, 30));
    const Rect r{-200, 700, 300, 40};  // beyond the primary screen: the same rule
    EXPECT_EQ(qt::fromQt(QRectF(qt::toQt(r))), r);
}

// Two monitors, neither flagged primary, the right one listed first: Qt takes that one as its
// primary, while global points start at the monitor at the root's origin. Each monitor's frame
// must still come out as that monitor in Qt's coordinates.
TEST(QtCoordinatesOnX11, FollowTheBackendsPrimaryMonitor) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "needs a Qt application of its own; run this test on its own";
    std::string why;
    auto server = test::XvfbServer::start("2560x1024x24", &why);
    if (!server) GTEST_SKIP() << "needs an X server: " << why;
    if (!test::XvfbServer::has("xrandr")) GTEST_SKIP() << "xrandr is needed to split the screen into monitors";
    ASSERT_TRUE(server->run({"xrandr", "--setmonitor", "Right", "1280/338x1024/270+1280+0", "screen"}));
    ASSERT_TRUE(server->run({"xrandr", "--setmonitor", "Left", "1280/338x1024/270+0+0", "none"}));
    test::ScopedEnv display("DISPLAY", server->display().c_str());
    test::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "tevra_linux_tests";
    char* argv[] = {name, nullptr};
    {
        QGuiApplication app(argc, argv);
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        auto x11 = X11Desktop::open();
        ASSERT_TRUE(x11);
        for (const Screen& s : x11->screens().screens()) {
            const QRect q = qt::toQt(s.frame);
            std::optional<QRect> monitor;  // Qt names its screens after the monitors
            for (const QScreen* candidate : QGuiApplication::screens())
                if (candidate->name().toStdString() == s.name) monitor = candidate->geometry();
            ASSERT_TRUE(monitor) << s.name;
            EXPECT_EQ(q, *monitor) << s.name << " lands at " << q.x() << "," << q.y();
            EXPECT_EQ(qt::fromQt(QRectF(q)), s.frame) << s.name;
        }
    }
}

}  // namespace
}  // namespace tevra
