// Every settings page at the window's default size: nothing needs scrolling sideways and every
// button and label is whole within the page. Run at 1x and, by a second test entry, at 2x
// (QT_SCALE_FACTOR=2). Each page is saved as a picture under screens/ to be looked at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "extras/views/SettingsView.h"
#include "extras/views/SettingsWindowController.h"
#include "platform/Defaults.h"
#include "state/AppState.h"
#include "state/EventProgram.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "tevra_views_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// How `w` is cut horizontally by the window or by the viewport of a scroll area it lies in.
QString clipped(QWidget* w, QWidget* window) {
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    if (r.left() < 0 || r.right() >= window->width()) return "outside the window";
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            const QRect v(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            if (r.left() < v.left() || r.right() > v.right()) return "cut by a scroll area";
        }
    return {};
}

class SettingsLayout : public testing::TestWithParam<SettingsPage> {
protected:
    SettingsLayout() {
        ensureApp();
        Store::setShared(store);
        // Found decorations fill the tree page's shelf, the widest thing on it.
        for (const auto& event : EventProgram::winterAdvent().events) store->openDoor(event.id, 2025, event.reward, 0);
    }
    ~SettingsLayout() override {
        window.reset();
        loop.runPending();
        Store::setShared(nullptr);
    }

    test::VirtualMainLoop loop;
    test::TempDir dir;
    std::shared_ptr<Store> store = std::make_shared<Store>(dir.path());
    std::shared_ptr<MemoryDefaults> settings = std::make_shared<MemoryDefaults>();
    AppState state{settings};
    SeasonEngine seasons{{std::make_shared<WinterSeason>()}, settings};
    std::unique_ptr<SettingsWindow> window;
};

}  // namespace

TEST_P(SettingsLayout, APageAtTheDefaultSizeNeedsNoSidewaysScrolling) {
    settings->setString(kSettingsPageKey, std::string(rawValue(GetParam())));
    window = std::make_unique<SettingsWindow>(state, seasons, *settings);
    window->show();
    loop.runPending();
    QApplication::processEvents();
    ASSERT_EQ(window->size(), QSize(880, 640));
    QWidget* page = window->view()->page();
    ASSERT_TRUE(page);
    ASSERT_EQ(window->view()->shownPage(), GetParam());

    const double scale = window->devicePixelRatioF();
    QDir().mkpath("screens");
    const QString file = QString("screens/settings-%1-%2x.png").arg(QString::fromUtf8(rawValue(GetParam()).data())).arg(scale);
    window->grab().save(file);

    for (auto* bar : page->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal)
            EXPECT_FALSE(bar->isVisibleTo(window.get())) << "a sideways scroll bar; see " << file.toStdString();
    for (auto* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window.get())) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w)) continue;
        const QString why = clipped(w, window.get());
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text().left(40);
        EXPECT_TRUE(why.isEmpty()) << "\"" << text.toStdString() << "\" " << why.toStdString() << "; see "
                                   << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPage, SettingsLayout, testing::ValuesIn(allSettingsPages),
                         [](const auto& info) { return std::string(rawValue(info.param)); });
