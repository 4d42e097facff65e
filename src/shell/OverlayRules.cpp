/*
 * Turns readings of the wind, clock, power state, windows, displays and Dock into plain answers,
 * with no state kept between calls. The functions don't depend on call order, but some results
 * feed others: the snowfall scale is the throttle handed to the density rule, and the strand
 * aspect goes into the garland shelf. The window filter alone writes to storage it is given, and
 * its result may refer to that storage. Heights are measured with y growing upwards, so a
 * display's bottom edge is its minimum y.
 */
#include "shell/OverlayRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "decorations/DockDrapeLayer.h"
#include "stage/DockInfo.h"
#include "state/AssetName.h"
#include "state/DockDrape.h"

namespace tevra {

double windGust(double t, double base) {
    // The weights add up to 1, so g stays within -1...1, and the unrelated frequencies keep the
    // pattern from visibly repeating.
    double g = 0.55 * std::sin(0.23 * t + 1.3) + 0.3 * std::sin(0.61 * t + 0.4) +
               0.15 * std::sin(1.37 * t + 2.1);
    if (base != 0) {
        // A set wind gusts towards its own side only.
        g = 0.65 * g + 0.35;
        if (base < 0) g = -g;
    }
    return std::clamp(base + (0.22 * std::abs(base) + 0.08) * g, -1.0, 1.0);
}

bool isRunning(bool enabled, bool paused, bool hideWhileSharing, bool screenSharing) {
    return enabled && !paused && !(hideWhileSharing && screenSharing);
}

// With showing over full screen on and a full display, the overlay is shown while its Dock panel
// and menu-bar garland are not.
OverlayLook overlayLook(bool running, bool showOverFullScreen, bool fallBehindWindows, bool full,
                        bool fullScreenApp) {
    OverlayLook look;
    look.shown = running && (showOverFullScreen || !full);
    // The Dock panel's value is what it shows whenever the overlay does.
    look.dockShown = !full;
    // Over a full-screen application there is nothing behind to fall behind: snow falls in front.
    look.particlesBehindWindows = fallBehindWindows && !(showOverFullScreen && fullScreenApp);
    look.menuBarDrapeSuppressed = full;
    return look;
}

AmbientTickPlan ambientTickPlan(int64_t ticks, double dt) {
    AmbientTickPlan plan;
    // A tick after a long pause (sleep, weather off) advances the piles by 2 s at most.
    plan.step = std::min(2.0, dt);
    // Counting starts at 1, so the first tick does none of this extra work; the 20th does all of
    // it, since 20 is divisible by 2 and 4.
    plan.keepsakes = plan.skyShow = ticks % 2 == 0;
    plan.eaves = plan.trust = ticks % 4 == 0;
    plan.fullDockRefresh = ticks % 20 == 0;
    return plan;
}

bool isQuietHours(bool on, int64_t minuteOfDay, int64_t from, int64_t to) {
    if (!on) return false;
    // The end minute is excluded, which also makes equal ends an empty window.
    if (to >= from) return from <= minuteOfDay && minuteOfDay < to;
    // The window passes midnight: from 1320 to 420, minute 1380 is quiet and minute 420 no longer
    // is.
    return minuteOfDay >= from || minuteOfDay < to;
}

// The reductions multiply, so all three together leave 0.075 of the snowfall.
double snowThrottle(bool lowPower, bool reduceMotion, bool calm) {
    return (lowPower ? 0.5 : 1.0) * (reduceMotion ? 0.5 : 1.0) * (calm ? 0.3 : 1.0);
}

double densityFactor(double intensity, double throttle) {
    // NaN intensity reads as none rather than spreading through the piles.
    const double c = std::isnan(intensity) ? 0.0 : std::clamp(intensity, 0.0, 1.0);
    // Squaring gives fine control at the low end: at full throttle, intensity 0 still gives 0.2,
    // 0.5 gives 1.15 and 1 gives 4.
    return (3.8 * c * c + 0.2) * throttle;
}

// `windows` must not be `scratch` itself, since clearing it would empty the input. The returned
// reference holds only until the list behind it changes.
const std::vector<TrackedWindow>& visibleWindows(const std::vector<TrackedWindow>& windows,
                                                 bool showOverFullScreen,
                                                 const std::set<uint32_t>& fullScreenApps,
                                                 const std::vector<ScreenInfo>& overlayScreens,
                                                 std::vector<TrackedWindow>& scratch) {
    if (!showOverFullScreen || fullScreenApps.empty()) return windows;
    auto onFullScreen = [&](Point c) {
        for (const ScreenInfo& s : overlayScreens)
            if (fullScreenApps.count(s.id) && s.frame.contains(c)) return true;
        return false;
    };
    scratch.clear();
    for (const TrackedWindow& w : windows)
        if (!onFullScreen(w.frame.center())) scratch.push_back(w);
    // Windows are only ever dropped, so equal sizes mean an identical list.
    return scratch.size() == windows.size() ? windows : scratch;
}

std::optional<BedShelf> dockShelf(const Rect& bar, double tile, const CornerShape& corner,
                                  const DockDrape& spec, double strandAspect) {
    // The garland's own top line, so the Dock's snow rests on its swags.
    const auto top = DockDrapeLayer::topLine(spec, bar, tile, corner, strandAspect);
    if (!top) return std::nullopt;
    return BedShelf{top->x0, top->x1, 0.7 * top->halfThickness + top->rise, top->sag, top->count};
}

double drapeLift(const DockDrape& spec, const Rect& bar, double tile, const CornerShape& corner) {
    double lowest = bar.maxY();
    for (const auto& piece : DockDrapeLayer::layout(spec, false, false, bar, tile, corner, &DockDrapeLayer::aspect)) {
        // Half the height of a turned piece's bounding box is (height·|cos| + width·|sin|) / 2: a
        // 40 by 10 piece turned a quarter reaches 20 below its centre, not 5.
        const double c = std::abs(std::cos(piece.angle)), s = std::abs(std::sin(piece.angle));
        lowest = std::min(lowest, piece.center.y - (piece.size.height * c + piece.size.width * s) / 2);
    }
    // The search starts at the bar's top, so the lift is never negative; a lowest point of 73
    // under a top of 80 gives 7.
    return bar.maxY() - lowest;
}

double strandAspect(const DockDrape& spec) {
    return spec.strand.empty() ? 1 : DockDrapeLayer::aspect(spec.strand.front());
}

bool edgeWantsFastPoll(Point p, const std::vector<ScreenInfo>& overlayScreens,
                       const std::set<uint32_t>& fullScreenShaped, bool dockBarShown,
                       const std::optional<DockInfo>& dock) {
    auto screen = std::find_if(overlayScreens.begin(), overlayScreens.end(),
                               [&](const ScreenInfo& s) { return s.frame.contains(p); });
    if (screen == overlayScreens.end() || !fullScreenShaped.count(screen->id)) return false;
    const double d = p.y - screen->frame.minY();
    if (d <= 4) return true;  // the bottom edge, where the hidden Dock is called up
    // Only height is compared: with the display's bottom at 0 and the bar's top at 70, the strip
    // reaches up to 100 across the display's whole width.
    return dockBarShown && dock && dock->screenID == screen->id &&
           d <= dock->bar.maxY() - screen->frame.minY() + 30;
}

namespace {

// A stored text as the defaults system reads it as a number: its leading decimal number, else 0.
double textAsNumber(const std::string& s) {
    return std::strtod(s.c_str(), nullptr);
}

bool textAsBool(const std::string& s) {
    std::string lower;
    // The cast matters because tolower is undefined for negative char values, which non-ASCII
    // bytes can be.
    for (char c : s) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "yes" || lower == "true" || lower == "y" || lower == "t") return true;
    return textAsNumber(s) != 0;
}

}  // namespace

// Number and flag are read separately so that the number can win: "2.5" gives 2.5 s, "yes" reads
// as number 0 but true and gives 8 s, -1 also gives 8 s, and 0 gives none.
std::optional<double> oneShotDelay(const std::optional<DefaultsValue>& stored) {
    if (!stored) return std::nullopt;
    double number = 0;
    bool flag = false;
    if (auto b = std::get_if<bool>(&*stored)) {
        number = *b ? 1 : 0;
        flag = *b;
    } else if (auto i = std::get_if<int64_t>(&*stored)) {
        number = double(*i);
        flag = *i != 0;
    } else if (auto d = std::get_if<double>(&*stored)) {
        number = *d;
        // NaN compares unequal to 0, so without the second test it would count as true and give 8
        // s.
        flag = *d != 0 && !std::isnan(*d);
    } else {
        const auto& s = std::get<std::string>(*stored);
        number = textAsNumber(s);
        flag = textAsBool(s);
    }
    if (number > 0 && std::isfinite(number)) return number;
    if (flag) return 8.0;
    return std::nullopt;
}

}  // namespace tevra
