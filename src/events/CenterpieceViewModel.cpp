/*
 * Turns drops, slider moves and random arrangements into changes of one season's saved tree, and
 * derives counts, sizes and texts from that same record. Nothing hung is cached here: each query
 * reads the store again, so the answers follow the latest change. A drop passes from view points
 * through hookPoint to tree fractions, which are what the store receives, so treeFrame must be set
 * before drops arrive. A random arrangement runs from pieces through hangingOrder and arrange, is
 * repeated by CenterpieceLayout::best, and reaches the store in one call.
 */
#include "events/CenterpieceViewModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "events/CenterpieceArt.h"
#include "platform/SystemRandom.h"
#include "state/Store.h"

namespace tevra {

namespace {

// Static because hung() returns a reference, which needs an empty list that outlives the call when
// the season has no record.
const std::vector<SavedOrnament>& noOrnaments() {
    static const std::vector<SavedOrnament> none;
    return none;
}

}  // namespace

CenterpieceViewModel::CenterpieceViewModel(Centerpiece spec, std::string season, std::string title, EventProgram program,
                                           Store& store, double treeHeight, bool showsTitle)
    : random(systemRandom), m_spec(std::move(spec)), m_season(std::move(season)), m_title(std::move(title)),
      m_program(std::move(program)), m_store(store), m_treeHeight(treeHeight), m_showsTitle(showsTitle) {}

double CenterpieceViewModel::treeWidth() const { return m_treeHeight * CenterpieceArt::aspect(m_spec); }

std::vector<Collectible> CenterpieceViewModel::decorations() const {
    std::vector<Collectible> out;
    // The placeWidth test is relied on later: pieces() dereferences the width of each decoration
    // without checking it again.
    for (const Collectible& c : m_program.collectibles)
        if (std::holds_alternative<Collectible::Decoration>(c.kind) && c.placeWidth) out.push_back(c);
    return out;
}

std::vector<Collectible> CenterpieceViewModel::ownedDecorations() const {
    std::vector<Collectible> out;
    // The loop runs over a fresh copy from decorations(), so moving elements out leaves the
    // program untouched.
    for (Collectible& c : decorations())
        if (m_store.owns(c.id)) out.push_back(std::move(c));
    return out;
}

// The pointer refers into the model's own program, so it must not outlive the model; an unknown id
// gives null.
const Collectible* CenterpieceViewModel::collectible(const CollectibleID& id) const {
    for (const Collectible& c : m_program.collectibles)
        if (c.id == id) return &c;
    return nullptr;
}

int64_t CenterpieceViewModel::left(const CollectibleID& id) const {
    return m_spec.maxEach - m_store.ornamentCount(id, SeasonID(m_season));
}

const std::vector<SavedOrnament>& CenterpieceViewModel::hung() const {
    const auto& trees = m_store.state().centerpieces;
    auto it = trees.find(m_season);
    return it == trees.end() ? noOrnaments() : it->second.ornaments;
}

Size CenterpieceViewModel::ornamentSize(const Collectible& c) const {
    return CenterpieceArt::ornamentSize(c, m_spec, m_treeHeight);
}

std::optional<Point> CenterpieceViewModel::hookPoint(const Collectible& c, Point location) const {
    const Size size = ornamentSize(c);
    const double w = treeWidth();
    // Guards the divisions below; written as a negated test so that a NaN size is refused too.
    if (!(w > 0 && m_treeHeight > 0)) return std::nullopt;
    const double x = (location.x - treeFrame.minX()) / w;
    // The hook is the picture's top centre, so half its height comes off before the flip from y
    // down to y up. With a 400 pt tree whose box starts at 100, a 40 pt ornament centred at 220
    // gives 1 - (220 - 20 - 100) / 400 = 0.75.
    const double y = 1 - (location.y - size.height / 2 - treeFrame.minY()) / m_treeHeight;
    if (!CenterpieceArt::canHang(m_spec, x, y)) return std::nullopt;
    return Point{x, y};
}

CenterpieceViewModel::ShelfDrop CenterpieceViewModel::dropFromShelf(const CollectibleID& id, Point location) {
    // Copies are checked before the place, so a used-up decoration reports Refused even when it is
    // dropped beside the tree.
    if (left(id) < 1) return ShelfDrop::Refused;
    const Collectible* c = collectible(id);
    if (!c) return ShelfDrop::NoSpot;
    const auto hook = hookPoint(*c, location);
    if (!hook) return ShelfDrop::NoSpot;
    m_store.hangOrnament(id, SeasonID(m_season), hook->x, hook->y, m_spec.maxEach);
    return ShelfDrop::Hung;
}

void CenterpieceViewModel::dropHung(const SavedOrnament& ornament, Point location) {
    const Collectible* c = collectible(ornament.id);
    // An ornament whose id is no longer in the program gets no hook, so it is taken down just like
    // one dropped off the tree.
    const auto hook = c ? hookPoint(*c, location) : std::nullopt;
    if (hook)
        m_store.update([&](PersistedState& s) { Store::moveOrnament(s, SeasonID(m_season), ornament.uid, hook->x, hook->y); });
    else
        m_store.removeOrnament(ornament.uid, SeasonID(m_season));
}

void CenterpieceViewModel::takeDown(const Uuid& uid) { m_store.removeOrnament(uid, SeasonID(m_season)); }

void CenterpieceViewModel::takeAllDown() {
    if (canTakeAllDown()) m_store.clearOrnaments(SeasonID(m_season));
}

double CenterpieceViewModel::scale() const {
    const auto& trees = m_store.state().centerpieces;
    auto it = trees.find(m_season);
    return it == trees.end() ? 1.0 : it->second.scale.value_or(1.0);
}

void CenterpieceViewModel::setScale(double value) {
    m_store.setCenterpieceScale(SeasonID(m_season), value, m_spec.sizeRange.lower, m_spec.sizeRange.upper);
}

std::string CenterpieceViewModel::instructions() const {
    std::string first = m_spec.maxEach < 2 ? "Drag a decoration onto the tree to hang it. "
                                           : "Drag a decoration onto the tree to hang it, up to " +
                                                 std::to_string(m_spec.maxEach) + " of each. ";
    return first + "Drag one off to take it down. On your desktop, click the tree to come back here or drag it anywhere.";
}

std::string CenterpieceViewModel::sizeLabel() const {
    // Halves round away from zero: a height of 250 at scale 1.25 is 312.5 and reads "313 pt".
    return std::to_string(int64_t(std::round(m_spec.height * scale()))) + " pt";
}

std::string CenterpieceViewModel::hungLabel() const { return std::to_string(hung().size()) + " hung"; }

std::string CenterpieceViewModel::helpText(const Collectible& c) const {
    return left(c.id) < 1 ? c.title + " is on the tree" : c.title;
}

double CenterpieceViewModel::glowOpacity(int group, double seconds) const {
    // Groups run a third of a cycle apart, between 0.30 and 1.00. At phase 0 group 0 shows 1.00
    // and group 1 shows 0.65 + 0.35 * -0.5 = 0.475. A twinkle of zero or less freezes the phase
    // but keeps the groups different.
    const double phase = m_spec.twinkle > 0 ? seconds / m_spec.twinkle : 0;
    return 0.65 + 0.35 * std::cos(2 * std::numbers::pi * (group / 3.0 + phase));
}

// --- "Random" ---

double CenterpieceViewModel::closed(double lo, double hi) {
    // The top 53 bits fit a double exactly; dividing by the largest such value, not by 2^53, is
    // what lets unit reach 1.
    const double unit = double(random() >> 11) / double((uint64_t(1) << 53) - 1);
    return lo + (hi - lo) * unit;
}

std::vector<CenterpieceLayout::Piece> CenterpieceViewModel::pieces() const {
    std::vector<CenterpieceLayout::Piece> out;
    for (const Collectible& c : ownedDecorations()) {
        const Image picture = CenterpieceArt::ornamentPicture(c);
        // Uses the spec's height, not the window's, so the result does not depend on how large the
        // tree is shown. A width of 40 at ornament scale 0.5 on a 200 pt tree gives 0.1, and a 100
        // by 150 pixel picture then gives a height of 0.15.
        const double w = m_spec.height > 0 ? *c.placeWidth * m_spec.ornamentScale / m_spec.height : 0;
        const double h = w * picture.pixelHeight() / std::max(picture.pixelWidth(), 1);
        out.push_back({c.id, {w, h}});
    }
    return out;
}

std::vector<CenterpieceLayout::Piece> CenterpieceViewModel::hangingOrder(std::vector<CenterpieceLayout::Piece> pieces,
                                                                         int copies) {
    // The shuffle must come before the stable sort: larger areas go first while there is room, and
    // pieces of equal area keep their random order.
    for (size_t i = pieces.size(); i > 1; --i) std::swap(pieces[i - 1], pieces[size_t(random() % i)]);
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
        return a.size.width * a.size.height > b.size.width * b.size.height;
    });
    std::vector<CenterpieceLayout::Piece> out;
    // Whole rounds rather than copies side by side: A and B with two copies give A, B, A, B, so
    // each decoration gets a turn before any second copy takes space.
    for (int c = 0; c < copies; ++c) out.insert(out.end(), pieces.begin(), pieces.end());
    return out;
}

std::vector<CenterpieceLayout::Placed> CenterpieceViewModel::arrange(const std::vector<CenterpieceLayout::Piece>& pieces,
                                                                      const ArtMask& mask) {
    struct Box {
        double cx, cy, w, h;
    };
    // Hooks are fractions of the width across, while boxes are measured in tree heights. At aspect
    // 0.8 an x of 0.5 becomes 0.4, which makes distances across and up comparable.
    const double aspect = CenterpieceArt::aspect(m_spec);
    const Rect& area = m_spec.hangArea;
    std::vector<Box> boxes;
    std::vector<CenterpieceLayout::Placed> result;
    for (const auto& piece : hangingOrder(pieces, m_spec.maxEach)) {
        const double w = piece.size.width, h = piece.size.height;
        int trials = 0, valid = 0;
        std::optional<std::pair<Point, double>> best;  // hook and score
        // Rejected draws count as trials too, so a full tree still ends the loop; at most 16
        // usable places are compared for each piece.
        while (trials < 2500 && valid < 16) {
            ++trials;
            const double x = closed(area.minX(), area.maxX());
            const double y = closed(area.minY(), area.maxY());
            if (!CenterpieceArt::canHang(m_spec, x, y)) continue;
            const double cy = y - h / 2;
            // The range tests come first so the mask is only sampled inside the picture. The
            // centre here, and below it a point 0.8 of the way down the piece, must both lie on
            // its opaque part.
            if (!(x >= 0 && x <= 1 && cy >= 0 && cy <= 1 && mask.alphaAt(x, cy) > 0.5)) continue;
            const double ly = y - 0.8 * h;
            if (!(ly >= 0 && ly <= 1 && mask.alphaAt(x, ly) > 0.5)) continue;
            const double cx = x * aspect;
            const bool overlaps = std::any_of(boxes.begin(), boxes.end(), [&](const Box& p) {
                // Boxes clash only when too close on both axes. Two pieces 0.1 wide need centres
                // at least 0.112 apart across, unless they are clear of each other vertically.
                return std::abs(p.cx - cx) < (p.w + w) / 2 + 0.012 && std::abs(p.cy - cy) < (p.h + h) / 2 + 0.012;
            });
            if (overlaps) continue;
            ++valid;
            // The score is the gap to the nearest box edge, capped at 0.03. The first piece has no
            // neighbours and gets the full score, so its first usable place is taken; later pieces
            // also stop at the first place reaching the cap.
            double clearance = 0.03;
            if (!boxes.empty()) {
                clearance = INFINITY;
                for (const Box& p : boxes)
                    clearance = std::min(clearance, std::hypot(std::max(0.0, std::abs(p.cx - cx) - (p.w + w) / 2),
                                                               std::max(0.0, std::abs(p.cy - cy) - (p.h + h) / 2)));
            }
            const double score = std::min(0.03, clearance);
            if (!best || score > best->second) best = {{x, y}, score};
            if (score >= 0.03) break;
        }
        // A piece without a place is skipped, not fatal, since a smaller one later in the order
        // may still fit.
        if (!best) continue;
        const Point hook = best->first;
        boxes.push_back({hook.x * aspect, hook.y - h / 2, w, h});
        result.push_back({piece.id, hook});
    }
    return result;
}

void CenterpieceViewModel::randomize() {
    const auto list = pieces();
    const ArtMask& mask = CenterpieceArt::treeMask(m_spec);
    // Pieces and mask are prepared once, while each attempt draws its own order and places. With
    // nothing owned the winner is empty and decorate still receives that empty list; canRandomize
    // lets a caller test for this first.
    const auto winner = CenterpieceLayout::best(4, [&] { return arrange(list, mask); });
    std::vector<Store::Placement> placements;
    for (const auto& p : winner) placements.push_back({p.id, p.hook.x, p.hook.y});
    m_store.decorate(placements, SeasonID(m_season), m_spec.maxEach);
}

}  // namespace tevra
