#pragma once
// The rules behind the tree's decorating window, apart from its widgets: the tree box and where a
// dragged decoration would hang, the shelf's decorations and copies left, what each drop hands to
// the Store, the texts, the size slider, the lights' twinkle and the "Random" arrangement.
//
// View points: y down, in the window's "decorate" space; `treeFrame` is the tree box there.
// Tree fractions as in CenterpieceArt. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "events/CenterpieceLayout.h"
#include "platform/Geometry.h"
#include "state/ArtMask.h"
#include "state/Centerpiece.h"
#include "state/EventProgram.h"
#include "state/PersistedState.h"

namespace tevra {

class Store;

class CenterpieceViewModel {
public:
    // 64 uniformly random bits; the system's source unless a test fixes it.
    using RandomFn = std::function<uint64_t()>;
    enum class ShelfDrop { Hung, NoSpot, Refused };

    // The store outlives the model.
    CenterpieceViewModel(Centerpiece spec, std::string season, std::string title, EventProgram program, Store& store,
                         double treeHeight, bool showsTitle);

    RandomFn random;
    Rect treeFrame;  // the tree box, view points; set by the view's layout

    const Centerpiece& spec() const { return m_spec; }
    const std::string& season() const { return m_season; }
    const std::string& title() const { return m_title; }
    const EventProgram& program() const { return m_program; }
    Store& store() const { return m_store; }
    double treeHeight() const { return m_treeHeight; }
    bool showsTitle() const { return m_showsTitle; }
    double treeWidth() const;

    // Decorations with a width, in program order; owned ones only.
    std::vector<Collectible> decorations() const;
    std::vector<Collectible> ownedDecorations() const;
    const Collectible* collectible(const CollectibleID& id) const;
    // maxEach minus the copies hung; may be 0 or less.
    int64_t left(const CollectibleID& id) const;
    const std::vector<SavedOrnament>& hung() const;
    // Points, at this tree height.
    Size ornamentSize(const Collectible& c) const;
    // Where an ornament's picture centred at `location` (view points) hangs from, when it may.
    std::optional<Point> hookPoint(const Collectible& c, Point location) const;
    // A hook's place in the tree box (view points, relative to its top left).
    Point boxPoint(Point fractions) const { return {fractions.x * treeWidth(), (1 - fractions.y) * m_treeHeight}; }

    // What reaches the Store.
    ShelfDrop dropFromShelf(const CollectibleID& id, Point location);
    void dropHung(const SavedOrnament& ornament, Point location);
    void takeDown(const Uuid& uid);
    void takeAllDown();
    void setScale(double scale);
    void randomize();

    bool canRandomize() const { return !ownedDecorations().empty(); }
    bool canTakeAllDown() const { return !hung().empty(); }
    double scale() const;

    std::string instructions() const;
    std::string sizeLabel() const;  // "250 pt"
    std::string hungLabel() const;  // "3 hung"
    std::string helpText(const Collectible& c) const;
    // A light group's opacity at `seconds` since 1 January 2001 UTC.
    double glowOpacity(int group, double seconds) const;

    // The arrangement of "Random".
    std::vector<CenterpieceLayout::Piece> pieces() const;
    std::vector<CenterpieceLayout::Piece> hangingOrder(std::vector<CenterpieceLayout::Piece> pieces, int copies);
    std::vector<CenterpieceLayout::Placed> arrange(const std::vector<CenterpieceLayout::Piece>& pieces, const ArtMask& mask);

private:
    // Uniform in [lo, hi], both ends reachable.
    double closed(double lo, double hi);

    Centerpiece m_spec;
    std::string m_season;
    std::string m_title;
    EventProgram m_program;
    Store& m_store;
    double m_treeHeight;
    bool m_showsTitle;
};

}  // namespace tevra
