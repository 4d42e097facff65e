/*
 * Runs a supplied arrangement generator several times and keeps the fullest result, judged by
 * variety of ids before number of entries.
 */
#include "events/CenterpieceLayout.h"

#include <set>

namespace tevra {

namespace {

size_t distinct(const std::vector<CenterpieceLayout::Placed>& list) {
    std::set<CollectibleID> ids;
    for (const auto& p : list) ids.insert(p.id);
    return ids.size();
}

}  // namespace

std::vector<CenterpieceLayout::Placed> CenterpieceLayout::best(int attempts,
                                                               const std::function<std::vector<Placed>()>& generate) {
    const int count = attempts < 2 ? 1 : attempts;
    std::vector<Placed> winner;
    size_t winnerIds = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<Placed> next = generate();
        const size_t ids = distinct(next);
        // A list of 3 ids in 5 places beats one of 2 ids in 9; an empty list never replaces the
        // initial empty winner.
        if (ids > winnerIds || (ids == winnerIds && next.size() > winner.size())) {
            winner = std::move(next);
            winnerIds = ids;
        }
    }
    return winner;
}

}  // namespace tevra
