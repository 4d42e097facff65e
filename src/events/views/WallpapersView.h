#pragma once
// The wallpapers window's content (WallpapersView) and the settings' "Wallpaper" section
// (WallpaperSettingsSection): a grid of tiles, the "Apply to" screen picker, the status line and
// the Restore Previous and Apply buttons. Each holds its own WallpapersModel, which does the work;
// the views lay out, forward clicks, follow the model and the Store, load the thumbnails when they
// open and refresh the screens when the displays change. Main thread.

#include <QWidget>

#include <memory>
#include <vector>

#include "events/WallpapersModel.h"
#include "platform/desktop/Subscription.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace tevra {

// One wallpaper: its thumbnail in a 16:9 box with rounded corners (blurred and pale with a lock
// and caption while locked; a check when applied; an accent ring when selected) over its title.
class WallpaperTile final : public QWidget {
public:
    WallpaperTile(std::shared_ptr<WallpapersModel> model, WallpaperInfo info, QFont font, QWidget* parent = nullptr);
    const WallpaperInfo& info() const { return m_info; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool unlocked() const { return m_model->isUnlocked(m_info); }

    std::shared_ptr<WallpapersModel> m_model;
    WallpaperInfo m_info;
    QFont m_font;
    // The locked look of the current thumbnail, made once per thumbnail.
    const void* m_fadedFrom = nullptr;
    QImage m_faded;
    // Turns the spinner while the thumbnail is on its way; stopped once it is there.
    QTimer* m_spin = nullptr;
    int m_spinStep = 0;
};

// The tiles in as many columns of at least `minWidth` points as fit.
class WallpaperGrid final : public QWidget {
public:
    WallpaperGrid(std::shared_ptr<WallpapersModel> model, int minWidth, int spacing, QFont font,
                  QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {m_minWidth, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout(int width);
    int columns(int width) const;

    std::vector<WallpaperTile*> m_tiles;
    int m_minWidth, m_spacing;
};

// The picker, the message and the buttons, shared by both views.
class WallpaperControls final : public QObject {
public:
    WallpaperControls(std::shared_ptr<WallpapersModel> model, QWidget* owner, const QString& applyTitle);
    QComboBox* picker;
    QLabel* message;
    QPushButton* restore;
    QPushButton* apply;

private:
    void refresh();
    std::shared_ptr<WallpapersModel> m_model;
    Subscription m_screensChanged;
};

class WallpapersView final : public QWidget {
public:
    explicit WallpapersView(std::shared_ptr<WallpapersModel> model, QWidget* parent = nullptr);
    WallpapersModel& model() { return *m_model; }

private:
    std::shared_ptr<WallpapersModel> m_model;
};

class WallpaperSettingsSection final : public QWidget {
public:
    explicit WallpaperSettingsSection(std::shared_ptr<WallpapersModel> model, QWidget* parent = nullptr);
    WallpapersModel& model() { return *m_model; }

private:
    std::shared_ptr<WallpapersModel> m_model;
};

}  // namespace tevra
