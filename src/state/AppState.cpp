/*
 * Connects the observable settings to the settings store. Construction registers the defaults,
 * reads each setting back within its range and then listens for outside changes, which arrive
 * through reload. Setters go the other way through assign, which updates the observable value and
 * writes the store. forEachSetting is the one list that registration, first read and reload all
 * walk.
 */
#include "state/AppState.h"

#include <algorithm>
#include <cassert>


namespace tevra {

namespace {

std::shared_ptr<AppState>& sharedSlot() {
    static std::shared_ptr<AppState> s_shared;
    return s_shared;
}

DefaultsValue asDefaultsValue(bool v) { return v; }
DefaultsValue asDefaultsValue(double v) { return v; }
DefaultsValue asDefaultsValue(int64_t v) { return v; }

// The unnamed pointer only selects the overload by type, since a return type cannot; callers pass
// null and it is not used. A new setting type needs an overload in each of these three groups.
bool read(const Defaults& d, const std::string& key, bool*) { return d.boolValue(key); }
double read(const Defaults& d, const std::string& key, double*) { return d.doubleValue(key); }
int64_t read(const Defaults& d, const std::string& key, int64_t*) { return d.intValue(key); }

void write(Defaults& d, const std::string& key, bool v) { d.setBool(key, v); }
void write(Defaults& d, const std::string& key, double v) { d.setDouble(key, v); }
void write(Defaults& d, const std::string& key, int64_t v) { d.setInt(key, v); }

}  // namespace

// A setting left out here would still be written by its setter, but its default would not be
// registered and its stored value not read back.
template <class F>
void AppState::forEachSetting(F&& f) {
    f(m_isEnabled);
    f(m_intensity);
    f(m_wind);
    f(m_settleOnWindows);
    f(m_groundDrift);
    f(m_showOverFullScreen);
    f(m_fallBehindWindows);
    f(m_particleSize);
    f(m_particleOpacity);
    f(m_pileDepth);
    f(m_pilesMelt);
    f(m_cursorSweeps);
    f(m_dockDrape);
    f(m_dockDrapeWraps);
    f(m_dockDrapeTails);
    f(m_dockPile);
    f(m_dockExact);
    f(m_menuBarDrape);
    f(m_menuBarDrapeSides);
    f(m_notchBow);
    f(m_windowCaps);
    f(m_groundSweeper);
    f(m_pileFigures);
    f(m_skyFlyer);
    f(m_companion);
    f(m_countdownCard);
    f(m_skyShow);
    f(m_quietDuringCalls);
    f(m_quietHours);
    f(m_quietFrom);
    f(m_quietTo);
    f(m_eaveHangers);
    f(m_settleOnWidgets);
    f(m_keepsakes);
    f(m_centerpiece);
    f(m_soundEffects);
    f(m_seasonalPointer);
    f(m_pointerSize);
    f(m_hideWhileSharing);
    f(m_showInScreenshots);
}

AppState::AppState(std::shared_ptr<Defaults> defaults) : m_defaults(std::move(defaults)) {
    assert(m_defaults);
    // Registered defaults stay in memory: a never-assigned key follows a later version's default.
    std::map<std::string, DefaultsValue> registered;
    // Must come before the reads below, which rely on the registered default for a key that was
    // not assigned.
    forEachSetting([&](auto& s) { registered[s.key] = asDefaultsValue(s.standard); });
    m_defaults->registerDefaults(registered);

    // The range is applied to what was read only; the store keeps its value until the next assignment.
    forEachSetting([&](auto& s) {
        using T = decltype(s.standard);
        T v = read(*m_defaults, s.key, static_cast<T*>(nullptr));
        // A stored particle size of 3.0 is limited to 1.6, the upper end of its range.
        if (s.range) v = std::min(std::max(s.range->first, v), s.range->second);
        s.value.setSilently(v);
    });
    // Outside forEachSetting, so it has no registered default, reload skips it and its setter does
    // not write it.
    m_debugOutlines.setSilently(m_defaults->boolValue("debug.outlines"));
    m_defaults->setChangedElsewhere([this] { reload(); });
}

// The callback holds a bare `this`, and the shared store may outlive this object, so it has to be
// removed here.
AppState::~AppState() { m_defaults->setChangedElsewhere({}); }

void AppState::reload() {
    forEachSetting([&](auto& s) {
        using T = decltype(s.standard);
        T v = read(*m_defaults, s.key, static_cast<T*>(nullptr));
        if (s.range) v = std::min(std::max(s.range->first, v), s.range->second);
        // Unlike the constructor's silent store, this notifies, but only for settings whose value
        // differs.
        s.value.set(v);
    });
}

template <class T>
void AppState::assign(Setting<T>& setting, T v) {
    // Notify only on a real change, but write every assignment: an assigned value is the user's
    // choice and must no longer follow the registered default.
    if (!setting.value.set(v)) setting.value.setSilently(v);
    write(*m_defaults, setting.key, v);
}

// The setters are inline in the header while the body of assign is here, so other source files
// need these instantiations to link.
template void AppState::assign<bool>(Setting<bool>&, bool);
template void AppState::assign<double>(Setting<double>&, double);
template void AppState::assign<int64_t>(Setting<int64_t>&, int64_t);

// The slot may be the only owner, so do not keep the reference across setShared.
AppState& AppState::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<AppState>(std::make_shared<JsonFileDefaults>(JsonFileDefaults::standardFile()));
    return *slot;
}

void AppState::setShared(std::shared_ptr<AppState> state) { sharedSlot() = std::move(state); }

}  // namespace tevra
