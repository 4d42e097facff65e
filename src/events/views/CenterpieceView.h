#pragma once
// The tree's decorating window: the tree on a night sky with its presents, twinkling lights,
// topper and the ornaments hung so far; beside it the shelf of owned decorations with the copies
// left, the size slider, the count hung, "Random" and "Take All Down". Decorations are dragged
// from the shelf onto the tree, hung ones moved or dragged off; every change goes to the Store,
// and the view follows the Store. The lights repaint 15 times a second only while shown.
// Main thread.

#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include "events/CenterpieceViewModel.h"

class QLabel;
class QPushButton;
class QGridLayout;
class QScrollArea;

namespace tevra {

// "Size", a slider over the size range in steps of 0.05, and the tree's height in points.
class CenterpieceSizeSlider final : public QWidget {
public:
    CenterpieceSizeSlider(std::shared_ptr<CenterpieceViewModel> model, QWidget* parent = nullptr);
    void refresh();

private:
    std::shared_ptr<CenterpieceViewModel> m_model;
    QSlider* m_slider;
    QLabel* m_label;
};

class CenterpieceView final : public QWidget {
public:
    explicit CenterpieceView(std::shared_ptr<CenterpieceViewModel> model, QWidget* parent = nullptr);

    // A decoration (from the shelf: no uid) under the pointer, view points.
    struct Drag {
        CollectibleID id;
        std::optional<Uuid> hung;
        QPointF location;
    };
    const std::optional<Drag>& drag() const { return m_drag; }
    void setDrag(std::optional<Drag> drag);
    // Ends a drag at `location` (view points): hangs, moves or takes down.
    void endDrag(QPointF location);
    CenterpieceViewModel& model() const { return *m_model; }
    QRectF treeBox() const;
    // Repaints the lights 15 times a second while the view is shown.
    const QTimer& lightsTimer() const { return m_lights; }
    // The shelf tile shaking after a refused drop, for 0.4 s.
    std::optional<CollectibleID> refused;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildShelf();
    void paintTree(QPainter& p, double seconds);
    // The hung ornament under a view point, front first.
    std::optional<SavedOrnament> ornamentAt(QPointF point) const;

    std::shared_ptr<CenterpieceViewModel> m_model;
    std::optional<Drag> m_drag;
    std::optional<QPointF> m_pressAt;
    std::optional<SavedOrnament> m_pressed;
    QTimer m_lights;
    QWidget* m_shelf = nullptr;
    QLabel* m_instructions = nullptr;
    QScrollArea* m_scroll = nullptr;
    QGridLayout* m_tiles = nullptr;
    QLabel* m_empty = nullptr;
    CenterpieceSizeSlider* m_slider = nullptr;
    QLabel* m_hung = nullptr;
    QPushButton* m_random = nullptr;
    QPushButton* m_takeAll = nullptr;
};

}  // namespace tevra
