/*
 * Works out the dock's bar, icon size and corner shape from what the installed Environment
 * reports. current() first rules out a hidden or non-bottom dock, then picks the screen whose
 * visible frame leaves a strip at the bottom, and takes the bar's horizontal extent from a
 * reading, the dock's own window or an estimate from tile counts, in that order. Its result is
 * remembered as a fallback for when no screen shows such a strip. signature() and bottomInsets()
 * expose the raw settings and strip heights in a form that can be compared.
 */
#include "stage/DockInfo.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/Defaults.h"

namespace tevra {

namespace {

DockInfo::Environment& environment() {
    static DockInfo::Environment env;
    return env;
}

std::optional<DockInfo>& last() {
    static std::optional<DockInfo> value;
    return value;
}

std::optional<DockInfo::Preferences> preferences() {
    const auto& env = environment();
    return env.preferences ? env.preferences() : std::nullopt;
}

// Stream formatting drops trailing zeros, so 48.0 becomes "48".
std::string describe(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

}  // namespace

void DockInfo::setEnvironment(Environment env) { environment() = std::move(env); }
void DockInfo::forgetLast() { last().reset(); }

std::optional<DockInfo> DockInfo::current(const std::vector<ScreenInfo>& screens, bool dockShown,
                                          std::optional<Rect> reading) {
    if (!dockShown) return std::nullopt;
    const auto& env = environment();
    const auto prefs = preferences();
    // An absent orientation counts as the bottom, and an absent autohide as off.
    if (prefs && prefs->orientation && *prefs->orientation != "bottom") return std::nullopt;
    if (prefs && prefs->autohide.value_or(false)) return std::nullopt;

    std::set<uint32_t> ids;
    for (const auto& s : screens) ids.insert(s.id);
    std::optional<SystemScreen> dockScreen;
    // Where panels stand on several screens (i3bar on each), the one holding the dock's window.
    const std::optional<Rect> extent = env.barExtent ? env.barExtent() : std::nullopt;
    for (const auto& s : env.screens ? env.screens() : std::vector<SystemScreen>{}) {
        if (!s.id || !ids.contains(*s.id)) continue;
        // The comparison is strict: with a minimumGap of 20, a strip of exactly 20 is passed over.
        if (!(s.visibleFrame.minY() - s.frame.minY() > env.minimumGap)) continue;
        const bool holdsExtent = extent && s.frame.minX() <= extent->midX() && extent->midX() < s.frame.maxX();
        // The first screen that qualifies is kept as a fallback, and the one holding the extent's
        // centre replaces it. Without an extent the first one settles it.
        if (!dockScreen || holdsExtent) dockScreen = s;
        if (!extent || holdsExtent) break;
    }
    if (!dockScreen) {
        // The strip is gone but the dock was not ruled out above, so the previous bar stays as
        // long as its screen is still present.
        if (last() && ids.contains(last()->screenID)) return last();
        return std::nullopt;
    }
    const Rect frame = dockScreen->frame;
    const double gap = dockScreen->visibleFrame.minY() - frame.minY();

    const Preferences p = prefs.value_or(Preferences{});
    std::set<std::string> appIDs, recentIDs;
    for (const auto& id : p.persistentApps)
        if (id) appIDs.insert(*id);
    const bool recentsShown = !(p.showRecents.has_value() && !*p.showRecents);
    const auto& recents = recentsShown ? p.recentApps : std::vector<std::optional<std::string>>{};
    for (const auto& id : recents)
        if (id) recentIDs.insert(*id);
    // Recent tiles count as extras even without an identifier. A running application adds one only
    // if it has an identifier that no persistent or recent tile already shows.
    int extras = int(recents.size());
    for (const auto& id : env.dockApplications ? env.dockApplications() : std::vector<std::optional<std::string>>{}) {
        if (id && *id != "com.apple.finder" && !appIDs.contains(*id) && !recentIDs.contains(*id)) ++extras;
    }
    const int others = int(p.persistentOthers.size());

    const double tilesize = p.tilesize.value_or(0);
    // Without a tile size the strip's height decides: a gap of 90 gives 48, and a gap of 50 gives
    // 8, raised to 16.
    const double r = tilesize > 0 ? tilesize : std::clamp(gap - 42, 16.0, 128.0);
    const int icons = std::max(int(p.persistentApps.size()) + 1 + extras + others, 0);
    const int separators = extras == 0 ? 1 : 2;

    const auto onDockScreen = [&](const std::optional<Rect>& r) {
        return r && frame.minX() <= r->midX() && r->midX() < frame.maxX();
    };
    // A reading centred outside this screen's horizontal span is ignored in favour of the extent,
    // which has to pass the same test below.
    const std::optional<Rect> known = onDockScreen(reading) ? reading : extent;
    double x, width;
    if (onDockScreen(known)) {
        x = known->minX();
        width = known->width();
    } else {
        // For r = 48, 10 icons and 1 separator this is 90.24 + 29.76 + 676.8 = 796.8. Centred on a
        // screen from 0 to 1920, the bar starts at 561.6.
        const double estimate = 2 * r * 0.94 + separators * r * 0.62 + icons * 1.41 * r;
        width = std::min(frame.width() - 16, estimate);
        x = frame.midX() - width / 2;
    }

    DockInfo info;
    info.screenID = *dockScreen->id;
    // Height and vertical position come from the strip even when a reading exists: a gap of 78
    // with an inset of 4 gives a bar 70 high, 4 above the screen's bottom.
    info.bar = {x, frame.minY() + env.barInset, width, gap - 2 * env.barInset};
    info.tile = r;
    info.corner = cornerShape(r);
    info.holdsPile = true;
    info.showsContent = env.barShowsContent;
    last() = info;
    return info;
}

CornerShape DockInfo::cornerShape(double tile) {
    const auto& env = environment();
    const double override = env.defaults ? env.defaults->doubleValue("debug.dockCornerExtent") : 0;
    const bool modern = env.systemAtLeast26 && env.systemAtLeast26();
    // A tile of 48 gives an extent of 35.52 on the newer system and 12 on an older one. The
    // override replaces the extent only and leaves the exponent.
    CornerShape shape = modern ? CornerShape{0.74 * tile, 3} : CornerShape{0.25 * tile, 2};
    if (override > 0) shape.extent = override;
    return shape;
}

std::vector<std::string> DockInfo::signature() {
    const auto prefs = preferences();
    std::vector<std::string> out;
    auto tiles = [&](const char* key, const std::vector<std::optional<std::string>>* list) {
        // The key is written even for an empty list, so a tile that moves from one list to another
        // changes the signature. A tile without an identifier still takes a place, as "?".
        out.emplace_back(key);
        if (list)
            for (const auto& id : *list) out.push_back(id.value_or("?"));
    };
    tiles("persistent-apps", prefs ? &prefs->persistentApps : nullptr);
    tiles("recent-apps", prefs ? &prefs->recentApps : nullptr);
    tiles("persistent-others", prefs ? &prefs->persistentOthers : nullptr);
    auto text = [&](const char* key, std::optional<std::string> value) {
        // An absent setting reads "-", which keeps it distinct from one that is off: "autohide=-"
        // against "autohide=0".
        out.push_back(std::string(key) + "=" + value.value_or("-"));
    };
    auto boolText = [](std::optional<bool> b) -> std::optional<std::string> {
        if (!b) return std::nullopt;
        return *b ? "1" : "0";
    };
    text("orientation", prefs ? prefs->orientation : std::nullopt);
    text("autohide", prefs ? boolText(prefs->autohide) : std::nullopt);
    text("show-recents", prefs ? boolText(prefs->showRecents) : std::nullopt);
    text("tilesize", prefs && prefs->tilesize ? std::optional<std::string>(describe(*prefs->tilesize)) : std::nullopt);
    return out;
}

std::vector<double> DockInfo::bottomInsets() {
    const auto& env = environment();
    std::vector<double> out;
    // Screens without a display number are included and no minimum applies, unlike in current().
    for (const auto& s : env.screens ? env.screens() : std::vector<SystemScreen>{})
        out.push_back(s.visibleFrame.minY() - s.frame.minY());
    return out;
}

}  // namespace tevra
