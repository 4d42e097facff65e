#pragma once
// The user's settings, observable.
//
// AppState holds the forty persisted settings (each under a dotted key of the settings store, with a
// registered default and, for some numbers, a range applied when the value is read back at creation)
// and a few observable values that are never persisted: request counters, status flags and developer
// flags. Reading a property inside trackChanges records it; a setter notifies only on a real change.
// A persisted setter stores the value on every assignment, also of an unchanged value, so an assigned
// value no longer follows the registered default (the file store writes once per main-loop turn). A
// change the store takes in from disk (another instance, a hand edit) is read again at once. Main
// thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/Defaults.h"
#include "platform/Observation.h"

namespace tevra {

class AppState {
public:
    // Registers the defaults (writing nothing) and reads every setting back from `defaults`.
    explicit AppState(std::shared_ptr<Defaults> defaults);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The program's instance: created on first use over the standard settings file, unless a
    // test installed its own with setShared.
    static AppState& shared();
    // Replaces the shared instance (tests; nullptr drops it so the next use creates it again).
    static void setShared(std::shared_ptr<AppState> state);

    // The store it reads and writes. Other objects keep their own keys in the same store (the
    // season engine its "season.override") and share its ownership through sharedDefaults(), so
    // that it outlives this AppState while they still write to it.
    Defaults& defaults() const { return *m_defaults; }
    // Reads every setting again (a change made on disk by another instance or by hand); notifies
    // the ones that changed.
    void reload();
    const std::shared_ptr<Defaults>& sharedDefaults() const { return m_defaults; }

    // Persisted settings.
    bool isEnabled() const { return m_isEnabled.value.get(); }
    void setIsEnabled(bool v) { assign(m_isEnabled, v); }
    double intensity() const { return m_intensity.value.get(); }
    void setIntensity(double v) { assign(m_intensity, v); }
    double wind() const { return m_wind.value.get(); }
    void setWind(double v) { assign(m_wind, v); }
    bool settleOnWindows() const { return m_settleOnWindows.value.get(); }
    void setSettleOnWindows(bool v) { assign(m_settleOnWindows, v); }
    bool groundDrift() const { return m_groundDrift.value.get(); }
    void setGroundDrift(bool v) { assign(m_groundDrift, v); }
    bool showOverFullScreen() const { return m_showOverFullScreen.value.get(); }
    void setShowOverFullScreen(bool v) { assign(m_showOverFullScreen, v); }
    bool fallBehindWindows() const { return m_fallBehindWindows.value.get(); }
    void setFallBehindWindows(bool v) { assign(m_fallBehindWindows, v); }
    double particleSize() const { return m_particleSize.value.get(); }
    void setParticleSize(double v) { assign(m_particleSize, v); }
    double particleOpacity() const { return m_particleOpacity.value.get(); }
    void setParticleOpacity(double v) { assign(m_particleOpacity, v); }
    double pileDepth() const { return m_pileDepth.value.get(); }
    void setPileDepth(double v) { assign(m_pileDepth, v); }
    bool pilesMelt() const { return m_pilesMelt.value.get(); }
    void setPilesMelt(bool v) { assign(m_pilesMelt, v); }
    bool cursorSweeps() const { return m_cursorSweeps.value.get(); }
    void setCursorSweeps(bool v) { assign(m_cursorSweeps, v); }
    bool dockDrape() const { return m_dockDrape.value.get(); }
    void setDockDrape(bool v) { assign(m_dockDrape, v); }
    bool dockDrapeWraps() const { return m_dockDrapeWraps.value.get(); }
    void setDockDrapeWraps(bool v) { assign(m_dockDrapeWraps, v); }
    bool dockDrapeTails() const { return m_dockDrapeTails.value.get(); }
    void setDockDrapeTails(bool v) { assign(m_dockDrapeTails, v); }
    bool dockPile() const { return m_dockPile.value.get(); }
    void setDockPile(bool v) { assign(m_dockPile, v); }
    bool dockExact() const { return m_dockExact.value.get(); }
    void setDockExact(bool v) { assign(m_dockExact, v); }
    bool menuBarDrape() const { return m_menuBarDrape.value.get(); }
    void setMenuBarDrape(bool v) { assign(m_menuBarDrape, v); }
    bool menuBarDrapeSides() const { return m_menuBarDrapeSides.value.get(); }
    void setMenuBarDrapeSides(bool v) { assign(m_menuBarDrapeSides, v); }
    bool notchBow() const { return m_notchBow.value.get(); }
    void setNotchBow(bool v) { assign(m_notchBow, v); }
    bool windowCaps() const { return m_windowCaps.value.get(); }
    void setWindowCaps(bool v) { assign(m_windowCaps, v); }
    bool groundSweeper() const { return m_groundSweeper.value.get(); }
    void setGroundSweeper(bool v) { assign(m_groundSweeper, v); }
    bool pileFigures() const { return m_pileFigures.value.get(); }
    void setPileFigures(bool v) { assign(m_pileFigures, v); }
    bool skyFlyer() const { return m_skyFlyer.value.get(); }
    void setSkyFlyer(bool v) { assign(m_skyFlyer, v); }
    bool companion() const { return m_companion.value.get(); }
    void setCompanion(bool v) { assign(m_companion, v); }
    bool countdownCard() const { return m_countdownCard.value.get(); }
    void setCountdownCard(bool v) { assign(m_countdownCard, v); }
    bool skyShow() const { return m_skyShow.value.get(); }
    void setSkyShow(bool v) { assign(m_skyShow, v); }
    bool quietDuringCalls() const { return m_quietDuringCalls.value.get(); }
    void setQuietDuringCalls(bool v) { assign(m_quietDuringCalls, v); }
    bool quietHours() const { return m_quietHours.value.get(); }
    void setQuietHours(bool v) { assign(m_quietHours, v); }
    int64_t quietFrom() const { return m_quietFrom.value.get(); }  // minute of the day
    void setQuietFrom(int64_t v) { assign(m_quietFrom, v); }
    int64_t quietTo() const { return m_quietTo.value.get(); }  // minute of the day
    void setQuietTo(int64_t v) { assign(m_quietTo, v); }
    bool eaveHangers() const { return m_eaveHangers.value.get(); }
    void setEaveHangers(bool v) { assign(m_eaveHangers, v); }
    bool settleOnWidgets() const { return m_settleOnWidgets.value.get(); }
    void setSettleOnWidgets(bool v) { assign(m_settleOnWidgets, v); }
    bool keepsakes() const { return m_keepsakes.value.get(); }
    void setKeepsakes(bool v) { assign(m_keepsakes, v); }
    bool centerpiece() const { return m_centerpiece.value.get(); }
    void setCenterpiece(bool v) { assign(m_centerpiece, v); }
    bool soundEffects() const { return m_soundEffects.value.get(); }
    void setSoundEffects(bool v) { assign(m_soundEffects, v); }
    bool seasonalPointer() const { return m_seasonalPointer.value.get(); }
    void setSeasonalPointer(bool v) { assign(m_seasonalPointer, v); }
    double pointerSize() const { return m_pointerSize.value.get(); }
    void setPointerSize(double v) { assign(m_pointerSize, v); }
    bool hideWhileSharing() const { return m_hideWhileSharing.value.get(); }
    void setHideWhileSharing(bool v) { assign(m_hideWhileSharing, v); }
    bool showInScreenshots() const { return m_showInScreenshots.value.get(); }
    void setShowInScreenshots(bool v) { assign(m_showInScreenshots, v); }

    // Never persisted; all start false or 0. A request counter is bumped by adding 1.
    bool dockAccessGranted() const { return m_dockAccessGranted.get(); }
    void setDockAccessGranted(bool v) { m_dockAccessGranted.set(v); }
    bool doorWaiting() const { return m_doorWaiting.get(); }
    void setDoorWaiting(bool v) { m_doorWaiting.set(v); }
    int64_t shakeRequest() const { return m_shakeRequest.get(); }
    void setShakeRequest(int64_t v) { m_shakeRequest.set(v); }
    int64_t skyShowRequest() const { return m_skyShowRequest.get(); }
    void setSkyShowRequest(int64_t v) { m_skyShowRequest.set(v); }
    int64_t sweeperRequest() const { return m_sweeperRequest.get(); }
    void setSweeperRequest(int64_t v) { m_sweeperRequest.set(v); }
    int64_t skyFlyerRequest() const { return m_skyFlyerRequest.get(); }
    void setSkyFlyerRequest(int64_t v) { m_skyFlyerRequest.set(v); }
    int64_t clearRequest() const { return m_clearRequest.get(); }
    void setClearRequest(int64_t v) { m_clearRequest.set(v); }
    bool debugTint() const { return m_debugTint.get(); }
    void setDebugTint(bool v) { m_debugTint.set(v); }
    bool debugOutlines() const { return m_debugOutlines.get(); }  // from "debug.outlines" at creation
    void setDebugOutlines(bool v) { m_debugOutlines.set(v); }

private:
    // One persisted setting: its key, registered default, the range applied when it is read back
    // at creation (if any), and its observable value.
    template <class T>
    struct Setting {
        Setting(const char* k, T d, std::optional<std::pair<T, T>> r = std::nullopt)
            : key(k), standard(d), range(r), value(d) {}
        const char* key;
        T standard;
        std::optional<std::pair<T, T>> range;
        Observed<T> value;
    };
    template <class T>
    void assign(Setting<T>& setting, T v);
    // Calls f on every persisted setting, in declaration order.
    template <class F>
    void forEachSetting(F&& f);

    std::shared_ptr<Defaults> m_defaults;

    Setting<bool> m_isEnabled{"weather.enabled", true};
    Setting<double> m_intensity{"weather.intensity", 0.35};
    Setting<double> m_wind{"weather.wind", 0.0};
    Setting<bool> m_settleOnWindows{"weather.settleOnWindows", true};
    Setting<bool> m_groundDrift{"weather.groundDrift", true};
    Setting<bool> m_showOverFullScreen{"overlay.showOverFullScreen", false};
    Setting<bool> m_fallBehindWindows{"overlay.fallBehindWindows", true};
    Setting<double> m_particleSize{"weather.particleSize", 1.0, std::pair{0.6, 1.6}};
    Setting<double> m_particleOpacity{"weather.opacity", 1.0, std::pair{0.3, 1.0}};
    Setting<double> m_pileDepth{"weather.pileDepth", 1.0, std::pair{0.5, 2.0}};
    Setting<bool> m_pilesMelt{"weather.melt", true};
    Setting<bool> m_cursorSweeps{"weather.cursorSweeps", true};
    Setting<bool> m_dockDrape{"dock.drape", true};
    Setting<bool> m_dockDrapeWraps{"dock.drapeWraps", false};
    Setting<bool> m_dockDrapeTails{"dock.drapeTails", true};
    Setting<bool> m_dockPile{"dock.pile", true};
    Setting<bool> m_dockExact{"dock.exact", false};
    Setting<bool> m_menuBarDrape{"menuBar.drape", true};
    Setting<bool> m_menuBarDrapeSides{"menuBar.drapeSides", true};
    Setting<bool> m_notchBow{"menuBar.notchBow", true};
    Setting<bool> m_windowCaps{"windows.caps", true};
    Setting<bool> m_groundSweeper{"toys.groundSweeper", true};
    Setting<bool> m_pileFigures{"toys.pileFigures", true};
    Setting<bool> m_skyFlyer{"toys.skyFlyer", true};
    Setting<bool> m_companion{"toys.companion", true};
    Setting<bool> m_countdownCard{"desktop.countdownCard", true};
    Setting<bool> m_skyShow{"toys.skyShow", true};
    Setting<bool> m_quietDuringCalls{"quiet.duringCalls", true};
    Setting<bool> m_quietHours{"quiet.hours", false};
    Setting<int64_t> m_quietFrom{"quiet.from", 1320, std::pair<int64_t, int64_t>{0, 1439}};
    Setting<int64_t> m_quietTo{"quiet.to", 420, std::pair<int64_t, int64_t>{0, 1439}};
    Setting<bool> m_eaveHangers{"windows.eaveHangers", true};
    Setting<bool> m_settleOnWidgets{"windows.settleOnWidgets", true};
    Setting<bool> m_keepsakes{"toys.keepsakes", true};
    Setting<bool> m_centerpiece{"toys.centerpiece", true};
    Setting<bool> m_soundEffects{"sound.effects", true};
    Setting<bool> m_seasonalPointer{"pointer.seasonal", false};
    Setting<double> m_pointerSize{"pointer.size", 1.0, std::pair{0.75, 1.5}};
    Setting<bool> m_hideWhileSharing{"overlay.hideWhileSharing", true};
    Setting<bool> m_showInScreenshots{"overlay.showInScreenshots", true};

    Observed<bool> m_dockAccessGranted{false};
    Observed<bool> m_doorWaiting{false};
    Observed<int64_t> m_shakeRequest{0};
    Observed<int64_t> m_skyShowRequest{0};
    Observed<int64_t> m_sweeperRequest{0};
    Observed<int64_t> m_skyFlyerRequest{0};
    Observed<int64_t> m_clearRequest{0};
    Observed<bool> m_debugTint{false};
    Observed<bool> m_debugOutlines{false};
};

}  // namespace tevra
