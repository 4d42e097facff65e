#pragma once
// Which season is in force: the user's override ("season.override" in the settings store) when it
// names a known season, else the first season in force on the engine's date, else the first
// season. Observable: reading currentSeason() inside a tracking scope re-runs it when the override
// changes. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Observation.h"
#include "state/Calendar.h"
#include "state/Identifiers.h"
#include "state/Season.h"

namespace tevra {

class Defaults;

class SeasonEngine {
public:
    // Reads the override from `defaults` and writes it back. `seasons` in priority order; an empty
    // list is a programming error and is replaced by the winter season.
    SeasonEngine(std::vector<std::shared_ptr<const Season>> seasons, std::shared_ptr<Defaults> defaults);
    SeasonEngine(const SeasonEngine&) = delete;
    SeasonEngine& operator=(const SeasonEngine&) = delete;

    // The program's engine: the winter season over the program's settings store (that of
    // AppState::shared()), created on first use.
    static SeasonEngine& shared();
    // Replaces the shared engine (tests; nullptr drops it so the next use creates it again).
    static void setShared(std::shared_ptr<SeasonEngine> engine);

    const Season& currentSeason() const;

    const std::vector<std::shared_ptr<const Season>>& all() const { return m_all; }

    const std::optional<SeasonID>& override() const { return m_override.get(); }
    // Notifies only on a change; always writes the store (the id, or removes the key when none).
    void setOverride(std::optional<SeasonID> id);

    // The date the automatic choice uses; the current wall time by default.
    void setNow(std::function<Date()> now) { m_now = std::move(now); }

    static constexpr const char* kOverrideKey = "season.override";

private:
    std::vector<std::shared_ptr<const Season>> m_all;
    Observed<std::optional<SeasonID>> m_override;
    std::shared_ptr<Defaults> m_defaults;
    std::function<Date()> m_now;
};

}  // namespace tevra
