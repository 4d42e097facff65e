/*
 * Picks the season from a fixed list: a stored choice first, then the date, then the first entry.
 * The constructor loads the choice from the settings store and passes it through setOverride, the
 * one path that changes both the observed value and the store. currentSeason works out its answer
 * anew on each call and caches nothing.
 */
#include "state/SeasonEngine.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "state/AppState.h"
#include "state/WinterSeason.h"

namespace tevra {

namespace {

std::shared_ptr<SeasonEngine>& sharedSlot() {
    static std::shared_ptr<SeasonEngine> s_shared;
    return s_shared;
}

}  // namespace

SeasonEngine::SeasonEngine(std::vector<std::shared_ptr<const Season>> seasons, std::shared_ptr<Defaults> defaults)
    : m_all(std::move(seasons)), m_defaults(std::move(defaults)), m_now([] { return Clock::current().now(); }) {
    // currentSeason() ends in front(), which needs at least one entry.
    if (m_all.empty()) {
        Log::error("Tevra: season engine made without seasons; using winter");
        m_all.push_back(std::make_shared<WinterSeason>());
    }
    std::optional<SeasonID> stored;
    if (auto text = m_defaults->stringValue(kOverrideKey)) stored = SeasonID(std::move(*text));
    setOverride(std::move(stored));
}

SeasonEngine& SeasonEngine::shared() {
    auto& slot = sharedSlot();
    if (!slot) {
        // Shares the store itself: it outlives the AppState when that is replaced.
        slot = std::make_shared<SeasonEngine>(std::vector<std::shared_ptr<const Season>>{std::make_shared<WinterSeason>()},
                                              AppState::shared().sharedDefaults());
    }
    return *slot;
}

void SeasonEngine::setShared(std::shared_ptr<SeasonEngine> engine) { sharedSlot() = std::move(engine); }

const Season& SeasonEngine::currentSeason() const {
    // An id that matches no season falls through to the date choice; the override itself stays
    // stored.
    if (const auto& wanted = m_override.get()) {
        for (const auto& season : m_all)
            if (season->id() == *wanted) return *season;
    }
    // Taken once, so the whole loop tests the same instant.
    const Date now = m_now();
    for (const auto& season : m_all)
        if (season->isActive(now)) return *season;
    return *m_all.front();
}

void SeasonEngine::setOverride(std::optional<SeasonID> id) {
    if (!m_override.set(id)) m_override.setSilently(id);
    if (id) m_defaults->setString(kOverrideKey, id->rawValue);
    else m_defaults->remove(kOverrideKey);
}

}  // namespace tevra
