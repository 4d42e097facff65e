/*
 * Pins the values of the winter content, so that a changed number, asset name or list order shows
 * up as a failed check. Each test reads one or more specs through the free winter accessors and
 * compares fields with literals; assets are compared by name. Lists and optionals are guarded by
 * an ASSERT on size or presence before they are indexed or dereferenced, so a wrong length ends
 * the test instead of reading out of bounds. Beyond fixed values, several loops check rules over a
 * whole list, such as rising delays or points lying inside an area. Animation frames go through a
 * shared helper that rebuilds each expected name from a prefix and an index.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <set>
#include <string>

#include "state/WinterContent.h"

namespace tevra {
namespace {

// Pads the index with a zero to at least two digits, so prefix "winter_elf_run_" and 7 give
// "winter_elf_run_07". An index of 100 or more would simply take more digits, and 16 bytes hold
// any 32-bit int.
std::string twoDigits(const std::string& prefix, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", i);
    return prefix + buf;
}

// The frames must be numbered from 00 without gaps and in playing order; the prefix has to bring
// its own trailing underscore. The size check comes first because a failed ASSERT returns from
// this helper, which keeps the loop from indexing past a short list. It does not end the calling
// test, which goes on with its next line.
void expectNumberedFrames(const std::vector<AssetName>& frames, const std::string& prefix, int count) {
    ASSERT_EQ(frames.size(), size_t(count)) << prefix;
    for (int i = 0; i < count; ++i) EXPECT_EQ(frames[size_t(i)].rawValue, twoDigits(prefix, i));
}

// Comparing addresses rather than values proves that two calls hand out the same object. An
// accessor that built a fresh spec on each call would fail here even if the contents were equal.
TEST(WinterContent, EachSpecIsBuiltOnceAndShared) {
    EXPECT_EQ(&winterParticles(), &winterParticles());
    EXPECT_EQ(&winterSettling(), &winterSettling());
    EXPECT_EQ(&winterDockDrape(), &winterDockDrape());
    EXPECT_EQ(&winterMenuBarDrape(), &winterMenuBarDrape());
    EXPECT_EQ(&winterEaveHangers(), &winterEaveHangers());
    EXPECT_EQ(&winterWindowCap(), &winterWindowCap());
    EXPECT_EQ(&winterCompanion(), &winterCompanion());
    EXPECT_EQ(&winterPileFigure(), &winterPileFigure());
    EXPECT_EQ(&winterGroundSweeper(), &winterGroundSweeper());
    EXPECT_EQ(&winterSkyFlyer(), &winterSkyFlyer());
    EXPECT_EQ(&winterSkyShow(), &winterSkyShow());
    EXPECT_EQ(&winterCenterpiece(), &winterCenterpiece());
    EXPECT_EQ(&winterCountdown(), &winterCountdown());
    EXPECT_EQ(&winterCursors(), &winterCursors());
}

TEST(WinterContent, SnowfallHasFourEmitterLayersAndAFallModel) {
    const ParticleStyle& style = winterParticles();
    ASSERT_EQ(style.layers.size(), 4u);
    // Indexed by layer, so the order of the layers counts: only the second one has two textures.
    const size_t textureCounts[] = {1, 2, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        const ParticleLayer& layer = style.layers[i];
        EXPECT_EQ(layer.textures.size(), textureCounts[i]);
        // The stacking position equals the index in the list, so inserting or reordering layers
        // means renumbering them.
        EXPECT_EQ(layer.zPosition, double(i));
        EXPECT_EQ(layer.spin, 0);
        // The comparison is strict: a range whose two ends are equal fails as well.
        EXPECT_LT(layer.speed.lower, layer.speed.upper);
        EXPECT_LT(layer.swayPeriod.lower, layer.swayPeriod.upper);
    }
    EXPECT_EQ(style.layers[1].textures[1], AssetName("winter_particle_flake_02"));
    EXPECT_EQ(style.layers[3].textures[0], AssetName("winter_particle_bokeh_01"));
    EXPECT_EQ(style.layers[3].density, 0.3);

    ASSERT_TRUE(style.fall.has_value());
    const FallModel& fall = *style.fall;
    EXPECT_EQ(fall.perMegapoint.size(), 5u);
    // An area of 1000 by 1000 points is exactly one megapoint, so the result is the count per
    // megapoint itself. The amount does not scale linearly: half of 1400 would be 700, but 0.5
    // gives 400.
    EXPECT_EQ(fall.flakeCount(0.5, 1000, 1000), 400);
    EXPECT_EQ(fall.flakeCount(1, 1000, 1000), 1400);
    // Far flakes are softer than near ones: the only range that falls with depth.
    EXPECT_EQ(fall.softness.far, 0.7);
    EXPECT_EQ(fall.softness.near, 0.42);
    EXPECT_EQ(fall.foregroundShare, 0.02);
    EXPECT_EQ(fall.deposition, 0.25);
}

TEST(WinterContent, PileRuleAndTheNeutralRule) {
    const SettlingRule& rule = winterSettling();
    EXPECT_EQ(rule.windowMaxHeight, 14);
    EXPECT_EQ(rule.groundMaxHeight, 28);
    EXPECT_EQ(rule.fillTime, 240);
    EXPECT_EQ(rule.edge, Color::rgba(0.74, 0.81, 0.92, 0.96));
    EXPECT_EQ(rule.clumpTexture, AssetName("winter_drift_clump_01"));

    // A default-constructed rule has to equal the named neutral one, so the defaults of the fields
    // and neutral() must change together.
    const SettlingRule neutral;
    EXPECT_EQ(neutral, SettlingRule::neutral());
    EXPECT_EQ(neutral.windowMaxHeight, 0);
    EXPECT_EQ(neutral.groundMaxHeight, 0);
    EXPECT_EQ(neutral.fillTime, 1);
    EXPECT_EQ(neutral.fill, Color::rgba(1, 1, 1, 1));
    EXPECT_EQ(neutral.edge, Color::rgba(1, 1, 1, 1));
    EXPECT_EQ(neutral.clumpTexture, AssetName("none"));
}

TEST(WinterContent, BothGarlandsShareTheirPiecesButNotTheirSizes) {
    const DockDrape& dock = winterDockDrape();
    const DockDrape& bar = winterMenuBarDrape();
    // These four equalities let the checks on the dock's pieces below stand for the menu bar too.
    EXPECT_EQ(dock.strand, bar.strand);
    EXPECT_EQ(dock.hangers, bar.hangers);
    EXPECT_EQ(dock.knots, bar.knots);
    EXPECT_EQ(dock.end, bar.end);
    EXPECT_EQ(dock.strand, (std::vector<AssetName>{"winter_garland_tuft_01", "winter_garland_tuft_02",
                                                   "winter_garland_tuft_03"}));
    ASSERT_EQ(dock.hangers.size(), 8u);
    EXPECT_EQ(dock.hangers[2], AssetName("winter_garland_pinecone"));
    // The list repeats pieces on purpose of position: the green bauble sits at 3 and 6, the
    // pinecone at 2 and 7. Removing duplicates would change the size and shift the later entries.
    EXPECT_EQ(dock.hangers[3], AssetName("winter_garland_bauble_green"));
    EXPECT_EQ(dock.hangers[6], AssetName("winter_garland_bauble_green"));
    EXPECT_EQ(dock.hangers[7], AssetName("winter_garland_pinecone"));
    EXPECT_EQ(dock.end, AssetName("winter_garland_bow"));
    EXPECT_EQ(dock.sag, 0.16);
    EXPECT_EQ(bar.sag, 0);  // the menu-bar swags run straight
    EXPECT_EQ(bar.strandWidth, 1.3);
    EXPECT_EQ(bar.knotWidth, 1.05);
}

TEST(WinterContent, IciclesAndHat) {
    const EaveHangers& ice = winterEaveHangers();
    EXPECT_EQ(ice.width, (ClosedRange<double>{3, 6.5}));
    EXPECT_EQ(ice.growTime, 480);
    EXPECT_EQ(ice.meltTime, 300);
    EXPECT_EQ(ice.shade.a, 0.35);

    const WindowCap& hat = winterWindowCap();
    // An eighth of a turn, about -0.785 in radians. The comparison is exact, so a rounded literal
    // in the spec would fail.
    EXPECT_EQ(hat.tilt, -std::numbers::pi / 4);
    EXPECT_EQ(hat.offset, (Point{-14, -18}));
    EXPECT_EQ(hat.minWindow, (Size{220, 120}));
}

// One expected clip: the part is the middle of the frame names, between "winter_elf_" and the
// number, and may differ from the action's own name.
struct ClipCase {
    CompanionAction action;
    const char* part;
    int frames;
};

TEST(WinterContent, ElfHasOneClipPerActionNamedByItsPart) {
    // The parts that differ from the action's name are the easy ones to get wrong.
    const ClipCase cases[] = {
        {CompanionAction::idle, "idle", 24},   {CompanionAction::run, "run", 12},
        {CompanionAction::jump, "jump", 10},   {CompanionAction::rise, "air", 12},
        {CompanionAction::fall, "fall", 12},   {CompanionAction::land, "land", 12},
        {CompanionAction::climb, "climb", 24}, {CompanionAction::turn, "turn", 10},
        {CompanionAction::wave, "wave", 46},   {CompanionAction::sit, "sit", 20},
        {CompanionAction::toss, "throw", 20},  {CompanionAction::rope, "rope", 24},
        {CompanionAction::swing, "swing", 24},
    };
    const Companion& elf = winterCompanion();
    // The actions in the table are all different, so equal sizes together with the lookup of each
    // action below mean that the elf has these clips and no others.
    ASSERT_EQ(elf.clips.size(), std::size(cases));
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.action)));
        // Must stay ahead of at(), which throws on a missing key; the ASSERT ends the test with
        // the action named by the trace.
        ASSERT_TRUE(elf.clips.count(c.action));
        const CompanionClip& clip = elf.clips.at(c.action);
        // For rise, with part "air" and 12 frames, this expects "winter_elf_air_00" to
        // "winter_elf_air_11".
        expectNumberedFrames(clip.frames, std::string("winter_elf_") + c.part + "_", c.frames);
        EXPECT_GT(clip.fps, 0);
    }
    EXPECT_EQ(elf.clips.at(CompanionAction::run).fps, 42);
    EXPECT_EQ(elf.clips.at(CompanionAction::rope).fps, 60);
    EXPECT_EQ(elf.foot, (Point{0.5, 0.1791}));
    EXPECT_EQ(elf.swingHand, (Point{0.569, 0.768}));
    EXPECT_EQ(elf.maxRope, 700);
    EXPECT_EQ(elf.sitTime, (ClosedRange<double>{8, 22}));

    // A count of zero gives an empty list rather than a single frame 00. Numbering starts at zero,
    // so a count of 11 ends at 10.
    EXPECT_TRUE(elfFrames("idle", 0, 12).frames.empty());
    EXPECT_EQ(elfFrames("run", 11, 42).frames.back(), AssetName("winter_elf_run_10"));
}

TEST(WinterContent, SnowmanDressingInOrder) {
    const PileFigure& figure = winterPileFigure();
    EXPECT_EQ(figure.levels, 3);
    EXPECT_EQ(figure.chime, AssetName("sfx_winter_snowman_chime"));
    ASSERT_EQ(figure.dressing.size(), 6u);
    EXPECT_EQ(figure.dressing.front().image, AssetName("winter_snowman_face"));
    EXPECT_EQ(figure.dressing.back().image, AssetName("winter_snowman_hat"));
    // Starts below zero so that a first piece with delay 0 passes; after that, two equal delays
    // fail.
    double lastDelay = -1;
    for (size_t i = 0; i < figure.dressing.size(); ++i) {
        const FigureDressing& piece = figure.dressing[i];
        // Levels count from zero, so with three levels the highest allowed is 2.
        EXPECT_LT(piece.level, figure.levels);
        EXPECT_GT(piece.delay, lastDelay);  // the pieces pop in one after another
        lastDelay = piece.delay;
        EXPECT_EQ(piece.mirrored, i == 3);  // only the left arm is flipped
    }
    EXPECT_EQ(figure.dressing[3].at, (Point{-0.82, 0.3}));
    EXPECT_EQ(figure.dressing[5].tilt, -0.14);
}

TEST(WinterContent, SleighFramesAndPloughBeacon) {
    const SkyFlyer& sleigh = winterSkyFlyer();
    ASSERT_EQ(sleigh.parts.size(), 1u);
    const FlyerPart& part = sleigh.parts[0];
    expectNumberedFrames(part.frames, "winter_sky_sleigh_run_", 20);
    expectNumberedFrames(part.action, "winter_sky_sleigh_snap_", 50);
    // The still image is the first frame of the run, so renaming the run frames affects this too.
    EXPECT_EQ(sleigh.image, AssetName("winter_sky_sleigh_run_00"));
    // About 0.833, with the numerator matching the 20 run frames. The decimals matter: 20 / 24 in
    // integers would be 0.
    EXPECT_EQ(part.cycle, 20.0 / 24.0);
    EXPECT_EQ(part.rect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(part.actionAfter, 15);
    // The suffix is needed, since 0.6f and 0.6 are different values once both are widened to
    // double.
    EXPECT_EQ(sleigh.soundLevel, 0.6f);
    EXPECT_EQ(sleigh.interval, (ClosedRange<double>{1800, 3600}));
    ASSERT_TRUE(sleigh.trail.has_value());
    EXPECT_EQ(sleigh.trail->rate, 70.0f);
    EXPECT_EQ(sleigh.trail->life, 1.8f);

    const GroundSweeper& plough = winterGroundSweeper();
    EXPECT_EQ(plough.beacon, (Point{0.388, 0.951}));
    EXPECT_EQ(plough.push, 0.88);
}

TEST(WinterContent, FireworksAtMidnightOnNewYear) {
    const SkyShow& show = winterSkyShow();
    // Month and day count from 1 and the hour from 0, so this is the very start of 1 January.
    EXPECT_EQ(show.month, 1);
    EXPECT_EQ(show.day, 1);
    EXPECT_EQ(show.hour, 0);
    EXPECT_EQ(show.colors.size(), 6u);
    EXPECT_EQ(show.colors.back(), Color::rgba(1, 1, 1, 1));
    EXPECT_EQ(show.burstSounds, (std::vector<AssetName>{"sfx_toy_fireworks_burst_01", "sfx_toy_fireworks_burst_02",
                                                        "sfx_toy_fireworks_burst_03"}));
    EXPECT_EQ(show.soundLevel, 0.5f);
}

TEST(WinterContent, TreeLightsAndProps) {
    const Centerpiece& tree = winterCenterpiece();
    ASSERT_EQ(tree.lights.size(), 66u);
    EXPECT_EQ(tree.lights.front(), (Point{0.491, 0.903}));
    EXPECT_EQ(tree.lights[44], (Point{0.34, 0.368}));
    EXPECT_EQ(tree.lights.back(), (Point{0.591, 0.161}));
    // Whoever moves or adds a light has to keep it inside lightArea, or enlarge the area with it.
    for (const Point& p : tree.lights) EXPECT_TRUE(tree.lightArea.contains(p)) << p;
    EXPECT_EQ(tree.hangArea, (Rect{0.03, 0.14, 0.94, 0.8}));
    EXPECT_EQ(tree.sizeRange, (ClosedRange<double>{0.6, 2.0}));
    EXPECT_EQ(tree.lightColors.size(), 3u);
    ASSERT_TRUE(tree.topper.has_value());
    // This y lies above 1, and the foot of the third prop below lies under 0, so clamping
    // positions to the range 0 to 1 would break both checks.
    EXPECT_EQ(tree.topper->center, (Point{0.505, 1.03}));
    ASSERT_EQ(tree.props.size(), 6u);
    // Flipped and unflipped props alternate, starting with a flipped one, so swapping two
    // neighbours fails.
    const bool flipped[] = {true, false, true, false, true, false};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(tree.props[i].flipped, flipped[i]) << i;
    EXPECT_EQ(tree.props[2].foot, (Point{0.21, -0.004}));
    ASSERT_TRUE(tree.propCover.has_value());
    EXPECT_EQ(tree.propCover->image, AssetName("winter_tree_lights_front"));
}

TEST(WinterContent, CountdownToChristmasDay) {
    const Countdown& card = winterCountdown();
    EXPECT_EQ(card.title, "Christmas");
    EXPECT_EQ(card.month, 12);
    EXPECT_EQ(card.day, 25);
    EXPECT_EQ(card.greeting, "Merry Christmas!");
    EXPECT_EQ(card.image, AssetName("winter_countdown_garland"));
    EXPECT_EQ(card.titleArt, AssetName("winter_countdown_holly"));
    ASSERT_EQ(card.tint.size(), 3u);
    EXPECT_EQ(card.tint[2], Color::rgba(0.45, 0.02, 0.07, 0.95));
    EXPECT_EQ(card.digits.size(), 2u);
}

TEST(WinterContent, OnePointerPerRoleInRoleOrder) {
    const CursorSet& set = winterCursors();
    // Equal sizes plus the role check at each index mean that a role's position in allPointerRoles
    // also finds its pointer here.
    ASSERT_EQ(set.pointers.size(), allPointerRoles.size());
    for (size_t i = 0; i < set.pointers.size(); ++i) {
        const SeasonPointer& p = set.pointers[i];
        EXPECT_EQ(p.role, allPointerRoles[i]);
        // A starts-with test: searching backwards from position 0 can match only there, and any
        // other name gives npos.
        EXPECT_EQ(p.image.rawValue.rfind("winter_cursor_", 0), 0u) << p.image.rawValue;
        // Hotspots are given within 0 to 1 on both axes, ends included, not in pixels.
        EXPECT_TRUE(p.hotspot.x >= 0 && p.hotspot.x <= 1 && p.hotspot.y >= 0 && p.hotspot.y <= 1);
    }
    // The fixed indexes follow the order of allPointerRoles, so reordering the roles means
    // updating these lines as well.
    EXPECT_EQ(set.pointers[4].image, AssetName("winter_cursor_ibeam"));
    EXPECT_EQ(set.pointers[7].height, 11);
    EXPECT_EQ(set.pointers[0].hotspot, (Point{0.056, 0.98}));
}

}  // namespace
}  // namespace tevra
