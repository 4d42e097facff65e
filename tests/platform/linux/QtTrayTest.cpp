// The real tray's menu on Qt's offscreen platform.

#include <gtest/gtest.h>
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <array>

#include "platform/linux/QtTray.h"

namespace tevra {
namespace {

int g_seen = 0;

QAction* entry(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w))
            for (QAction* a : menu->actions())
                if (a->text() == title) return a;
    return nullptr;
}

// An action that replaces the menu keeps running on its own state (freed memory is scribbled
// over, so a use after free shows as a wrong value).
TEST(QtTray, AnActionMayReplaceTheMenu) {
    static int argc = 1;
    static char name[] = "tevra_linux_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "menus need a widget application; run this test on its own";
    QtTray tray;
    const std::array<int, 8> marks{4242, 1, 2, 3, 4, 5, 6, 7};
    tray.setMenu({{"Replace", [t = &tray, marks] {
                       t->setMenu({{"Other", [] {}}});
                       g_seen = marks[0];
                   }}});
    QAction* replace = entry("Replace");
    ASSERT_NE(replace, nullptr);
    mallopt(M_PERTURB, 0x5a);
    replace->trigger();
    mallopt(M_PERTURB, 0);
    EXPECT_EQ(g_seen, 4242);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(entry("Replace"), nullptr);
    EXPECT_NE(entry("Other"), nullptr);
}

}  // namespace
}  // namespace tevra
