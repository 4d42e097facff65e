#pragma once
// The collection: every collectible of the season's program as a tile, found ones in colour with
// their title, the others grey behind a question mark with where they are found; found
// decorations that can stand on the desktop carry "Place" or "Take Down". Rebuilt on every change
// of the Store, whoever made it. Main thread.

#include <QScrollArea>

#include <functional>

#include "events/CollectionModel.h"
#include "state/EventProgram.h"

class QGridLayout;
class QVBoxLayout;

namespace tevra {

class Store;

// One collectible: its picture over a rounded field, its title or "???", and its button or hint.
class CollectibleTile final : public QWidget {
public:
    CollectibleTile(const CollectionModel::Tile& tile, std::function<void()> togglePlaced, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CollectionModel::Tile m_tile;
};

class CollectionView final : public QScrollArea {
public:
    // The store outlives the view.
    CollectionView(EventProgram program, Store& store, bool showsTitle, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    int columns() const;

    EventProgram m_program;
    Store& m_store;
    bool m_showsTitle;
    int m_builtColumns = 0;
};

}  // namespace tevra
