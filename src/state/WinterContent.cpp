/*
 * Builds the constant tables that describe winter's decorations, moving figures, sounds and dates.
 * The elf's clips and the sleigh's frame lists get their image names from a prefix and a count;
 * the other tables spell theirs out. Each accessor returns a const reference to a function-local
 * static, so the first call builds the table, concurrent first calls wait for it, and later calls
 * read the same object. The tables do not depend on one another, so the accessors can be called in
 * any order. Designated initialisers must follow the field order of their struct, or the table
 * does not compile.
 */
#include "state/WinterContent.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tevra {

namespace {

// prefix + the index as (at least) two decimal digits.
std::vector<AssetName> numberedFrames(std::string_view prefix, int count) {
    // Indices start at 0, so a count of 3 gives names ending in 00, 01 and 02. The padding is a
    // minimum width: index 7 gives "07", but index 100 would give "100" and the names would no
    // longer have equal length.
    std::vector<AssetName> frames;
    // This must come before the cast below: a negative count converted to size_t would ask reserve
    // for an enormous block. Zero or less gives an empty list.
    if (count <= 0) return frames;
    frames.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Sixteen bytes hold any 32-bit int with its sign and the terminator, so the digits are
        // not cut off.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d", i);
        // The prefix is copied into a string first because a string_view cannot be joined to a
        // char array with +.
        frames.emplace_back(std::string(prefix) + digits);
    }
    return frames;
}

// Four images, each listed twice, in an order that never puts the same image next to itself. The
// list is shared by the Dock and menu bar drapes, so a change here alters both.
std::vector<AssetName> garlandHangers() {
    return {"winter_garland_bauble_red",  "winter_garland_bauble_gold",  "winter_garland_pinecone",
            "winter_garland_bauble_green", "winter_garland_bauble_red",  "winter_garland_bauble_gold",
            "winter_garland_bauble_green", "winter_garland_pinecone"};
}

// Also shared by both drapes; they differ in the width and step given to these tufts, not in the
// images.
std::vector<AssetName> garlandStrand() {
    return {"winter_garland_tuft_01", "winter_garland_tuft_02", "winter_garland_tuft_03"};
}

}  // namespace

// The count must match the numbered images that exist for the part, since the names are generated
// without checking. Played at its own rate a clip lasts count / fps: idle has 24 frames at 12 per
// second, so 2 seconds.
CompanionClip elfFrames(std::string_view part, int count, double fps) {
    return {numberedFrames("winter_elf_" + std::string(part) + "_", count), fps};
}

// Snowfall and piles.

const ParticleStyle& winterParticles() {
    // A lambda fills the style step by step and runs only for the first call; the finished value
    // is then const.
    static const ParticleStyle style = [] {
        ParticleStyle s;
        // textures, density, speed, scale, alpha, angleJitter, spin, zPosition, windResponse,
        // sway, swayPeriod
        s.layers = {
            {{"winter_particle_flake_01"}, 12, {16, 28}, {0.2, 0.32}, {0.35, 0.5}, 0.1, 0, 0, 0.4, 3, {5, 8}},
            {{"winter_particle_flake_01", "winter_particle_flake_02"}, 9, {28, 46}, {0.3, 0.45}, {0.55, 0.75},
             0.12, 0, 1, 0.65, 6, {4, 7}},
            {{"winter_particle_flake_02"}, 3, {46, 70}, {0.38, 0.55}, {0.75, 0.95}, 0.14, 0, 2, 0.9, 10, {3.5, 6}},
            {{"winter_particle_bokeh_01"}, 0.3, {75, 95}, {0.3, 0.45}, {0.18, 0.28}, 0.15, 0, 3, 1.0, 14, {3, 5}},
        };
        // In the pairs below, the first value belongs to one end of the range and the second to
        // the other; they are not all in ascending order.
        FallModel f;
        // The steps between entries grow (160, 240, 400, 600), so density rises faster than
        // intensity. The first entry is 0, which leaves nothing falling at zero intensity.
        f.perMegapoint = {0, 160, 400, 800, 1400};  // intensities 0, 0.25, 0.5, 0.75, 1
        f.depthBias = 1.6;
        f.size = {1.3, 5.6};
        f.sizeJitter = 0.9;
        f.speed = {15, 66};
        f.speedJitter = 10;
        f.alpha = {0.4, 0.9};
        // The only descending pair in this model. Sorting it into minimum and maximum would turn
        // the relation between softness and the other ranges around.
        f.softness = {0.7, 0.42};
        f.sway = {4, 14};
        f.swayJitter = 5;
        f.swayRate = {0.5, 1.4};
        f.windResponse = {0.35, 1.0};
        f.windSpeed = 45;
        // A share of 0.02 is one flake in fifty; the foreground values that follow are separate
        // from the ranges above.
        f.foregroundShare = 0.02;
        f.foregroundSize = {8, 13};
        f.foregroundSpeed = {75, 100};
        f.foregroundAlpha = 0.28;
        f.foregroundSoftness = 0.95;
        f.foregroundSway = {10, 20};
        f.deposition = 0.25;
        // The model is copied here, so a field set on f after this line would not reach the style.
        s.fall = f;
        return s;
    }();
    return style;
}

// GroundSweeperController takes the plough heap's colour and clump image from a rule of this type,
// so when this one is configured, a new fill or clumpTexture changes the heap as well as the
// settled snow.
const SettlingRule& winterSettling() {
    static const SettlingRule rule{
        .windowMaxHeight = 14,
        .groundMaxHeight = 28,
        .fillTime = 240,
        .fill = Color::rgba(0.97, 0.98, 1.0, 0.98),
        .edge = Color::rgba(0.74, 0.81, 0.92, 0.96),
        .clumpTexture = "winter_drift_clump_01",
    };
    return rule;
}

// Garlands, icicles, hats.

const DockDrape& winterDockDrape() {
    // Uses the same images as the menu bar drape with smaller measures, and a sag above zero so
    // the swags hang in a curve.
    static const DockDrape drape{
        .strand = garlandStrand(),
        .strandWidth = 0.85,
        .strandStep = 0.35,
        .swagSpan = 2.2,
        .sag = 0.16,
        .hangers = garlandHangers(),
        .hangerHeight = 0.38,
        .knots = {"winter_garland_holly"},
        .knotWidth = 0.72,
        .end = AssetName("winter_garland_bow"),
        .endWidth = 0.9,
    };
    return drape;
}

const DockDrape& winterMenuBarDrape() {
    // Strand and hangers come from the shared helpers, but the knot and end images are written out
    // in both drapes, so replacing one of those means editing both tables.
    static const DockDrape drape{
        .strand = garlandStrand(),
        .strandWidth = 1.3,
        .strandStep = 0.3,
        .swagSpan = 2.8,
        .sag = 0,  // the swags run straight along the band
        .hangers = garlandHangers(),
        .hangerHeight = 0.6,
        .knots = {"winter_garland_holly"},
        .knotWidth = 1.05,
        .end = AssetName("winter_garland_bow"),
        .endWidth = 1.15,
    };
    return drape;
}

const EaveHangers& winterEaveHangers() {
    // Each brace pair is a range, low value first. Growth is slower than melting: 480 against 300,
    // or 1.6 times as long.
    static const EaveHangers hangers{
        .spacing = {12, 30},
        .length = {5, 24},
        .width = {3, 6.5},
        .keepClear = 14,
        .minPile = 4,
        .growTime = 480,
        .meltTime = 300,
        .joinGap = 26,
        .fill = Color::rgba(0.86, 0.93, 1.0, 0.93),
        .outline = Color::rgba(0.48, 0.62, 0.78, 0.85),
        .highlight = Color::rgba(1.0, 1.0, 1.0, 0.95),
        .shade = Color::rgba(0.55, 0.7, 0.88, 0.35),
    };
    return hangers;
}

const WindowCap& winterWindowCap() {
    // The tilt is in radians, an eighth of a turn. At the smallest accepted window width of 220,
    // the cap's own width of 66 is 30 percent of the window's.
    static const WindowCap cap{
        .image = "winter_window_hat_santa",
        .width = 66,
        .anchor = {0.4, 0.15},
        .offset = {-14, -18},
        .tilt = -0.7853981633974483,  // -pi/4
        .minWindow = {220, 120},
        .returnDelay = 45,
    };
    return cap;
}

// Elf and snowmen.

const Companion& winterCompanion() {
    // Clip rate and movement speed belong together. The run clip lasts 12 / 42, about 0.29
    // seconds, so at a speed of 107 one cycle covers about 31 points; the climb clip lasts 24 /
    // 48, half a second, and covers 22 at a speed of 44. Changing one without the other alters the
    // distance covered per cycle. Action names and image names differ in two places: rise uses the
    // "air" images and toss uses "throw".
    static const Companion elf{
        .clips =
            {
                {CompanionAction::idle, elfFrames("idle", 24, 12)},
                {CompanionAction::run, elfFrames("run", 12, 42)},
                {CompanionAction::jump, elfFrames("jump", 10, 24)},
                {CompanionAction::rise, elfFrames("air", 12, 24)},
                {CompanionAction::fall, elfFrames("fall", 12, 24)},
                {CompanionAction::land, elfFrames("land", 12, 24)},
                {CompanionAction::climb, elfFrames("climb", 24, 48)},
                {CompanionAction::turn, elfFrames("turn", 10, 24)},
                {CompanionAction::wave, elfFrames("wave", 46, 24)},
                {CompanionAction::sit, elfFrames("sit", 20, 12)},
                {CompanionAction::toss, elfFrames("throw", 20, 24)},
                {CompanionAction::rope, elfFrames("rope", 24, 60)},
                {CompanionAction::swing, elfFrames("swing", 24, 24)},
            },
        .size = {59, 97},
        .foot = {0.5, 0.1791},
        .body = {22, 73},
        .turnFront = 5,
        .runSpeed = 107,
        .climbSpeed = 44,
        .reach = 340,
        .leap = 170,
        .drop = 640,
        .maxClimb = 640,
        .wallGap = 13,
        .hangDepth = 0.8,
        .ropeX = 0.6,
        .ropeRelease = 0.6,
        .ropeColor = Color::rgba(0.6, 0.42, 0.22, 1.0),
        .ropeWidth = 2.5,
        .ropeSpeed = 44,
        .maxRope = 700,
        .ropeHang = 0.72,
        .swingHand = {0.569, 0.768},
        .swingRise = {90, 420},
        .swingReach = 420,
        .rest = {1.5, 5},
        .sitTime = {8, 22},
    };
    return elf;
}

const PileFigure& winterPileFigure() {
    // Levels in the dressing count from 0, so with three levels the face, scarf and hat sit on
    // level 2, the top, and the buttons and arms on level 1. Changing the number of levels means
    // revisiting those indices. The two arms share one image: the second has the opposite x and is
    // mirrored. Delays rise down the list, from 0 for the face to 0.46 for the hat.
    static const PileFigure figure{
        .levels = 3,
        .startRadius = 6,
        .maxRadius = 34,
        .ball = "winter_snowman_ball",
        .nest = 0.28,
        .pack = 0.4,
        .minStackRadius = 9,
        .topAtMost = 0.82,
        // image, level, width, anchor, at, tilt, mirrored, delay
        .dressing =
            {
                {"winter_snowman_face", 2, 1.25, {0.5, 0.5}, {0.1, 0.08}, 0, false, 0},
                {"winter_snowman_buttons", 1, 0.3, {0.5, 0.5}, {0.06, 0}, 0, false, 0.08},
                {"winter_snowman_arm", 1, 1.5, {0.04, 0.18}, {0.82, 0.3}, 0.1, false, 0.16},
                {"winter_snowman_arm", 1, 1.5, {0.04, 0.18}, {-0.82, 0.3}, 0.1, true, 0.22},
                {"winter_snowman_scarf", 2, 2.05, {0.5, 0.8}, {0, -0.78}, 0, false, 0.32},
                {"winter_snowman_hat", 2, 1.3, {0.5, 0.07}, {0.06, 0.74}, -0.14, false, 0.46},
            },
        .chime = AssetName("sfx_winter_snowman_chime"),
        .maxPerScreen = 6,
    };
    return figure;
}

// Plough, sleigh, fireworks.

const GroundSweeper& winterGroundSweeper() {
    // The blade stands at width times push, 150 * 0.88 = 132 points from the image's left edge.
    // The beacon is a fraction of the image, so its x is 0.388 * 150, about 58 points.
    // GroundSweeperController reads face and heapLength at each step, while a different image,
    // width, speed or push ends the runs in progress.
    static const GroundSweeper plough{
        .image = "winter_plough_truck",
        .width = 150,
        .speed = 60,
        .push = 0.88,
        .face = 30,
        .heapLength = 26,
        .beacon = Point{0.388, 0.951},
        .beaconColor = Color::rgba(1.0, 0.62, 0.1, 1.0),
        .beaconRadius = 9,
        .fullness = 0.3,
        .interval = 240,
        .bob = 0.7,
    };
    return plough;
}

const SkyFlyer& winterSkyFlyer() {
    // Built in a lambda because the first run frame is needed twice, as the body image and inside
    // the moved frame list.
    static const SkyFlyer sleigh = [] {
        // The two frame lists first: the body image is the first run frame.
        std::vector<AssetName> run = numberedFrames("winter_sky_sleigh_run_", 20);
        std::vector<AssetName> snap = numberedFrames("winter_sky_sleigh_snap_", 50);
        // Copied before run is moved into the part below; calling front() on the moved-from list
        // could read an empty vector. The list has 20 entries here, so front() is valid.
        const AssetName body = run.front();
        // The cycle is frame count over rate, 20 / 24 = 0.8333, and is not derived from the list:
        // a different number of run frames needs a new cycle to keep the same rate.
        FlyerPart part{
            .frames = std::move(run),
            .rect = {0, 0, 1, 1},
            .cycle = 0.8333333333333334,  // 20 frames at 24 per second
            .phase = 0,
            .bob = 0,
            .action = std::move(snap),
            .actionAfter = 15,
            .actionAt = 0.4,
        };
        // The first delay, 240 to 720, lies wholly below the regular interval of 1800 to 3600. The
        // dropped present's image also stands under the tree as two of its props.
        return SkyFlyer{
            .image = body,
            .width = 300,
            .speed = 130,
            .arc = 28,
            .bob = 3,
            .tilt = 0.7,
            .drop = "winter_sky_present",
            .dropWidth = 40,
            .dropFrom = {0.1, 0.66},
            .interval = {1800, 3600},
            .firstDelay = {240, 720},
            .stay = 900,
            .groundStay = 90,
            .maxDrops = 3,
            .parts = {std::move(part)},
            .sound = AssetName("sfx_winter_sleigh_bells"),
            .soundLevel = 0.6f,
            .trail =
                FlyerTrail{
                    .from = {0.05, 0.3},
                    .spread = 14,
                    .color = Color::rgba(1.0, 0.86, 0.55, 0.9),
                    .glint = Color::rgba(1.0, 0.97, 0.88, 1.0),
                    .rate = 70.0f,
                    .life = 1.8f,
                },
        };
    }();
    return sleigh;
}

const SkyShow& winterSkyShow() {
    // The date falls within the months in which WinterSeason is active. Each colour has at least
    // one channel at full strength, which keeps them all bright.
    static const SkyShow show{
        .month = 1,
        .day = 1,
        .hour = 0,  // midnight at the start of 1 January
        .duration = 75,
        .shortDuration = 20,
        .lateStart = 600,
        .interval = {0.35, 1.1},
        .colors =
            {
                Color::rgba(1, 0.8, 0.3, 1),
                Color::rgba(1, 0.32, 0.3, 1),
                Color::rgba(0.4, 1, 0.5, 1),
                Color::rgba(0.45, 0.7, 1, 1),
                Color::rgba(0.85, 0.5, 1, 1),
                Color::rgba(1, 1, 1, 1),
            },
        .launchSound = AssetName("sfx_toy_fireworks_launch"),
        .burstSounds = {"sfx_toy_fireworks_burst_01", "sfx_toy_fireworks_burst_02",
                        "sfx_toy_fireworks_burst_03"},
        .soundLevel = 0.5f,
    };
    return show;
}

// Tree and pointers.

const Centerpiece& winterCenterpiece() {
    // Positions are fractions of the tree image with y counted upwards. At a height of 250 the
    // first light, at 0.903, is about 226 points up, and the star's centre, at 1.03, is just above
    // the image at 257.5. The lights run from top to bottom and belong to this picture, so a new
    // image needs new positions. Props are drawn in list order, so a later gift covers an earlier
    // one where they overlap.
    static const Centerpiece tree{
        .image = "winter_tree_lights",
        .height = 250,
        .sizeRange = {0.6, 2.0},
        .sink = 6,
        .ornamentScale = 0.4,
        .maxEach = 1,
        .hangArea = {0.03, 0.14, 0.94, 0.8},
        .lights =
            {
                {0.491, 0.903}, {0.511, 0.885}, {0.549, 0.879}, {0.5, 0.856},   {0.574, 0.802},
                {0.435, 0.797}, {0.47, 0.786},  {0.527, 0.786}, {0.626, 0.76},  {0.34, 0.738},
                {0.603, 0.737}, {0.408, 0.736}, {0.372, 0.728}, {0.572, 0.718}, {0.474, 0.714},
                {0.518, 0.703}, {0.628, 0.642}, {0.321, 0.637}, {0.46, 0.631},  {0.353, 0.63},
                {0.715, 0.629}, {0.676, 0.626}, {0.299, 0.626}, {0.551, 0.616}, {0.619, 0.615},
                {0.38, 0.606},  {0.428, 0.595}, {0.587, 0.591}, {0.531, 0.582}, {0.492, 0.581},
                {0.312, 0.55},  {0.29, 0.543},  {0.716, 0.524}, {0.326, 0.516}, {0.716, 0.499},
                {0.353, 0.493}, {0.457, 0.486}, {0.385, 0.473}, {0.669, 0.469}, {0.437, 0.466},
                {0.629, 0.452}, {0.471, 0.45},  {0.516, 0.443}, {0.587, 0.441}, {0.34, 0.368},
                {0.161, 0.338}, {0.305, 0.336}, {0.21, 0.324},  {0.807, 0.303}, {0.187, 0.301},
                {0.502, 0.299}, {0.159, 0.294}, {0.47, 0.285},  {0.56, 0.278},  {0.238, 0.275},
                {0.258, 0.269}, {0.429, 0.266}, {0.797, 0.262}, {0.318, 0.258}, {0.372, 0.257},
                {0.606, 0.255}, {0.743, 0.241}, {0.664, 0.231}, {0.129, 0.197}, {0.425, 0.176},
                {0.591, 0.161},
            },
        .lightArea = {0, 0, 1, 1},
        .lightColors =
            {
                Color::rgba(1, 0.8, 0.42, 1),
                Color::rgba(1, 0.9, 0.62, 1),
                Color::rgba(1, 0.72, 0.34, 1),
            },
        .glowRadius = 5.5,
        .twinkle = 2.6,
        .topper =
            CenterpieceTopper{
                .image = "winter_tree_star",
                .center = {0.505, 1.03},
                .height = 0.08,
                .glow = Color::rgba(1.0, 0.82, 0.4, 0.9),
                .glowRadius = 1.4,
                .glintEvery = 4.5,
            },
        // image, foot, height, flipped; in drawing order
        .props =
            {
                {"winter_tree_gift_cream", {0.34, 0.016}, 0.14, true},
                {"winter_sky_present", {0.59, 0.014}, 0.155, false},
                {"winter_sky_present", {0.21, -0.004}, 0.1, true},
                {"winter_tree_gift_green", {0.46, -0.01}, 0.115, false},
                {"winter_tree_gift_blue", {0.73, -0.006}, 0.105, true},
                {"winter_tree_gift_cream", {0.85, -0.01}, 0.08, false},
            },
        .propCover = CenterpieceCover{"winter_tree_lights_front", 0.35},
    };
    return tree;
}

const Countdown& winterCountdown() {
    // The title and greeting are fixed English text in this table. The three tint colours darken
    // from first to last, and the two digit colours go from pale to deeper gold.
    static const Countdown card{
        .title = "Christmas",
        .month = 12,
        .day = 25,
        .greeting = "Merry Christmas!",
        .image = AssetName("winter_countdown_garland"),
        .imageWidth = 182,
        .titleArt = AssetName("winter_countdown_holly"),
        .titleArtHeight = 19,
        .tint =
            {
                Color::rgba(0.86, 0.13, 0.15, 0.94),
                Color::rgba(0.72, 0.07, 0.11, 0.94),
                Color::rgba(0.45, 0.02, 0.07, 0.95),
            },
        .digits =
            {
                Color::rgba(1.0, 0.92, 0.6, 1.0),
                Color::rgba(0.95, 0.74, 0.3, 1.0),
            },
    };
    return card;
}

const CursorSet& winterCursors() {
    // The outer braces build the set and the inner ones its list. Each closing pair is a point in
    // the image as fractions, with y counted upwards: (0.056, 0.98) is near the top left for the
    // arrow, and (0.5, 0.5) is the centre.
    static const CursorSet cursors{{
        {PointerRole::arrow, "winter_cursor_arrow", 24, {0.056, 0.98}},
        {PointerRole::pointingHand, "winter_cursor_pointing_hand", 26, {0.38, 0.99}},
        {PointerRole::openHand, "winter_cursor_open_hand", 24, {0.5, 0.5}},
        {PointerRole::closedHand, "winter_cursor_closed_hand", 22, {0.5, 0.5}},
        {PointerRole::iBeam, "winter_cursor_ibeam", 22, {0.5, 0.5}},
        {PointerRole::crosshair, "winter_cursor_crosshair", 22, {0.497, 0.499}},
        {PointerRole::notAllowed, "winter_cursor_not_allowed", 22, {0.5, 0.5}},
        {PointerRole::resizeLeftRight, "winter_cursor_resize_left_right", 11, {0.5, 0.5}},
        {PointerRole::resizeUpDown, "winter_cursor_resize_up_down", 24, {0.5, 0.5}},
    }};
    return cursors;
}

}  // namespace tevra
