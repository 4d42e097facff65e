// The real tray's menu and icon on Qt's offscreen platform.

#include <gtest/gtest.h>
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <array>

#include "platform/Image.h"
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

// The light glyph gets a dark rim, so that it shows on a light panel: within the rim's reach a
// transparent pixel turns dark, beyond it stays clear, and the glyph itself is left as it was.
TEST(QtTray, TheIconGetsADarkRimAroundItsGlyph) {
    constexpr int size = 11, centre = 5;
    std::vector<uint32_t> pixels(size * size, 0);
    pixels[centre * size + centre] = 0xFFF0F8FFu;     // one opaque light pixel
    pixels[centre * size + centre + 1] = 0x80787C80u;  // a half-covered one beside it
    const Image glyph = Image::fromPixels(size, size, pixels.data(), 2);
    const Image shown = QtTray::outlined(glyph, 2);
    ASSERT_EQ(shown.pixelWidth(), size);
    EXPECT_EQ(shown.scale(), 2);
    EXPECT_EQ(shown.pixel(centre, centre), 0xFFF0F8FFu);
    struct Probe {
        int x, y;
        bool dark;
    };
    const Probe probes[] = {{centre - 1, centre, true}, {centre, centre - 2, true},  {centre - 1, centre - 1, true},
                            {centre - 3, centre, false}, {centre - 2, centre - 2, false}, {0, 0, false}};
    for (const auto& p : probes) {
        const Color c = shown.colorAt(p.x, p.y);
        if (p.dark) {
            EXPECT_GT(c.a, 0.8) << p.x << "," << p.y;
            EXPECT_LT(c.r + c.g + c.b, 0.5) << p.x << "," << p.y;
        } else {
            EXPECT_EQ(shown.pixel(p.x, p.y), 0u) << p.x << "," << p.y;
        }
    }
    // The half-covered pixel: the glyph over the rim, darker than alone but no more transparent.
    const Color half = shown.colorAt(centre + 1, centre);
    EXPECT_GT(half.a, 0.9);
    EXPECT_LT(half.r, glyph.colorAt(centre + 1, centre).r);
    EXPECT_TRUE(QtTray::outlined(Image(), 2).isNull());
}

}  // namespace
}  // namespace tevra
