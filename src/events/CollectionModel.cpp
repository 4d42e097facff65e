/*
 * Derives what a collection display shows from an event program and the store: grouped sections,
 * counts, hints and tiles, plus the placing and removal of keepsakes. It keeps no state of its
 * own, so a tile is a snapshot and must be built again after the store changes.
 */
#include "events/CollectionModel.h"

#include <set>

#include "state/Store.h"

namespace tevra {

std::optional<std::string> CollectionModel::Tile::buttonTitle() const {
    // Ownership and a width come first: without either there is no title, even for an item that is
    // placed.
    if (!owned || !item.placeWidth) return std::nullopt;
    return placed ? "Take Down" : "Place";
}

std::vector<CollectionModel::Section> CollectionModel::sections(const EventProgram& program) {
    // Group key 0 for decorations, 1 for wallpapers, program order inside a group.
    std::vector<Collectible> groups[2];
    // Whatever is not a wallpaper lands in the first group, so sections come out with decorations
    // ahead of wallpapers.
    for (const Collectible& c : program.collectibles)
        groups[std::holds_alternative<Collectible::Wallpaper>(c.kind) ? 1 : 0].push_back(c);
    std::vector<Section> out;
    for (auto& group : groups) {
        if (group.empty()) continue;
        // Each group holds one sort, so its first item settles the title; empty groups were
        // skipped above, so front() exists.
        const bool wallpapers = std::holds_alternative<Collectible::Wallpaper>(group.front().kind);
        out.push_back({wallpapers ? "Wallpapers" : "Decorations", std::move(group)});
    }
    return out;
}

std::string CollectionModel::hint(const EventProgram& program, const CollectibleID& id) {
    for (const CalendarEvent& event : program.events) {
        // The first event rewarding the id decides the hint: an advent event on day 5 gives "Door
        // 5", another kind on 6 December gives "Event 12/6".
        if (event.reward != id) continue;
        if (const auto* advent = std::get_if<CalendarEvent::Advent>(&event.kind))
            return "Door " + std::to_string(advent->day);
        return "Event " + std::to_string(event.month) + "/" + std::to_string(event.day);
    }
    return "Not found yet";
}

std::string CollectionModel::countText(const EventProgram& program, const Store& store) {
    size_t owned = 0;
    for (const Collectible& c : program.collectibles)
        if (store.owns(c.id)) ++owned;
    return std::to_string(owned) + " of " + std::to_string(program.collectibles.size());
}

CollectionModel::Tile CollectionModel::tile(const EventProgram& program, const Store& store, const Collectible& item) {
    return {item, store.owns(item.id), hint(program, item.id), store.hasKeepsake(item.id)};
}

bool CollectionModel::showsKeepsakeRow(const EventProgram& program) {
    for (const Collectible& c : program.collectibles)
        if (c.placeWidth) return true;
    return false;
}

bool CollectionModel::showsTakeAllDown(const EventProgram& program, const Store& store) {
    for (const Collectible& c : program.collectibles)
        if (store.hasKeepsake(c.id)) return true;
    return false;
}

void CollectionModel::takeAllDown(const EventProgram& program, Store& store) {
    // Only this program's ids are handed over, gathered whether or not each one is placed.
    std::set<CollectibleID> ids;
    for (const Collectible& c : program.collectibles) ids.insert(c.id);
    store.removeKeepsakes(ids);
}

void CollectionModel::togglePlaced(Store& store, const CollectibleID& id) {
    if (store.hasKeepsake(id)) store.removeKeepsake(id);
    else store.addKeepsake(id);
}

}  // namespace tevra
