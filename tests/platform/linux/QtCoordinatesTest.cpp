#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/linux/QtCoordinates.h"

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

}  // namespace
}  // namespace tevra
