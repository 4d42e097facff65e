/*
 * Checks how snow debris is made, moved, landed and discarded. Pieces come from spray (clumps and
 * powder), shed (lumps and powder from pile columns) and splash (fragments of a landed lump); step
 * then moves the simulation's pieces over a LandingField and reports landings. The generator
 * starts from a fixed seed, so results can be pinned to exact numbers. The tests also count draws,
 * because one draw more or fewer shifts the random values that follow it. Snow volume is the other
 * thread: what goes into spray or shed must come out in the pieces, while splash fragments weigh
 * nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "snow/DebrisPiece.h"
#include "snow/DebrisSimulation.h"
#include "snow/FlatSurface.h"

namespace tevra {
namespace {

// Must equal the step SplitMix64 adds to its state, or the draw counts below mean nothing. It also
// has to be odd: an even number has no inverse modulo 2^64.
constexpr uint64_t golden = 0x9E3779B97F4A7C15ull;

// How many draws the generator took since `from`: each draw adds the same constant to the state.
uint64_t drawsSince(uint64_t from, const SplitMix64& now) {
    // The odd constant's inverse modulo 2^64, by Newton's iteration.
    uint64_t inverse = golden;
    // An odd number is its own inverse modulo 8, so the start value is right in its lowest 3 bits.
    // Each round doubles that: 6, 12, 24, 48, 96. Four rounds would leave the top 16 bits of 64
    // unsettled, so five are needed.
    for (int i = 0; i < 5; ++i) inverse *= 2 - golden * inverse;
    // Unsigned subtraction wraps, so the count stays right even if the state passed 2^64 on the
    // way. A state that was not reached by whole draws gives a huge number rather than a near
    // miss.
    return (now.state - from) * inverse;
}

// Only the size is set; the generator keeps its default state, so tests built on this repeat
// exactly.
DebrisSimulation overlay(double width = 400, double height = 300) {
    DebrisSimulation sim;
    sim.width = width;
    sim.height = height;
    return sim;
}


// Values worked out by hand from the generator's draws in their documented order.
TEST(DebrisSimulation, SprayOfVolumeOneIsOneClumpAndOnePowder) {
    DebrisSimulation sim;
    // Pieces come in pairs, clump first and then powder, which is why made[0] and made[1] can be
    // told apart by index.
    const std::vector<Debris> made = sim.spray(1, 100, 50, 30, -10);
    ASSERT_EQ(made.size(), 2u);
    const Debris& clump = made[0];
    EXPECT_NEAR(clump.x, 102.60627129322583, 1e-9);
    EXPECT_NEAR(clump.y, 51.55347047133042, 1e-9);
    EXPECT_NEAR(clump.vx, 34.97814796805992, 1e-9);
    EXPECT_NEAR(clump.vy, 139.47479606720887, 1e-9);
    EXPECT_NEAR(clump.size, 2.4060571487072346, 1e-9);
    // Half of the volume 1 goes to the clumps, here a single one. The powder carries 0 and is only
    // for show.
    EXPECT_EQ(clump.volume, 0.5);
    EXPECT_TRUE(std::isinf(clump.life));
    EXPECT_EQ(clump.drag, 2.4);
    const Debris& powder = made[1];
    EXPECT_NEAR(powder.x, 98.64112995522915, 1e-9);
    EXPECT_NEAR(powder.vx, 0.2434534069691061, 1e-9);
    EXPECT_NEAR(powder.vy, 83.96780799438713, 1e-9);
    EXPECT_NEAR(powder.size, 1.3737130410190401, 1e-9);
    EXPECT_NEAR(powder.life, 0.7004355820425269, 1e-9);
    EXPECT_EQ(powder.lifetime, powder.life);
    EXPECT_EQ(powder.volume, 0);
    EXPECT_EQ(powder.alpha, 0.55);
    EXPECT_EQ(drawsSince(DebrisSimulation::seed, sim.random), 14u);  // the clump draws a life too
}

TEST(DebrisSimulation, SplashOfALumpIsPinned) {
    DebrisSimulation sim;
    std::vector<Debris> fragments;
    // The lump falls at 450 pt/s and c is that speed over 900. The landing height is passed as
    // 105, apart from the lump's own y of 90, and the fragments start just above 105.
    sim.splash(test::debris(200, 90, 20, -450, 30, true, 6), 200, 105, fragments);
    ASSERT_EQ(fragments.size(), 3u);  // c = 0.5: int(0.6 × 6 × 0.5 + 2)
    // Columns follow the order of `got` below: life, x, y, vx, vy, size, alpha. Change both
    // together.
    const double expected[3][7] = {
        {0.8216027602439533, 200.10694094266086, 106.84529217823135, -9.687218921918012, 5.673077324371756,
         4.463004814937442, 0.33956190541191494},
        {0.5985635599816398, 198.16009554665078, 105.46877938087692, -23.787813391422826, 13.356751097567276,
         3.352865053481007, 0.3122855068365067},
        {0.7010280120160393, 200.98561383077197, 105.29412975495443, 0.6724779299214632, 15.451071271100844,
         4.1273793994947505, 0.37366130137208897}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Debris& f = fragments[i];
        const double got[7] = {f.life, f.x, f.y, f.vx, f.vy, f.size, f.alpha};
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(got[k], expected[i][k], 1e-9) << "field " << k;
        EXPECT_EQ(f.lifetime, f.life);
        EXPECT_EQ(f.volume, 0);
        EXPECT_FALSE(f.lump);
        EXPECT_FALSE(f.source);
        EXPECT_EQ(f.drag, 5);
    }
}

TEST(DebrisSimulation, ShedRunOfSixColumnsIsPinned) {
    DebrisSimulation sim;
    const double heights[6] = {10, 14, 12, 9, 7, 8};
    std::vector<PileColumn> columns;
    // Columns stand 2 pt apart on a base that rises by 0.5 each. The heights add up to 60, so at a
    // width of 2 the run holds 120 pt².
    for (int i = 0; i < 6; ++i) columns.push_back({301.0 + 2 * i, 100 + i * 0.5, heights[i]});
    const std::vector<Debris> made = sim.shed(columns, SurfaceID::window(7), 42, 2, 15, 0, 1);
    // 120 pt²: lumps carry 72.6 of it in two, six powder pieces the rest.
    ASSERT_EQ(made.size(), 8u);
    // Two lumps and six powder pieces: 4 + 5 × 2 + 8 × 6 = 62, the same formula ShedRun checks
    // below.
    EXPECT_EQ(drawsSince(DebrisSimulation::seed, sim.random), 62u);
    const Debris& lump = made[1];
    EXPECT_TRUE(lump.lump);
    EXPECT_NEAR(lump.x, 305.3205649776146, 1e-9);
    EXPECT_EQ(lump.y, 107.25);
    EXPECT_NEAR(lump.vx, -97.72777625740159, 1e-9);
    EXPECT_NEAR(lump.vy, 137.047553915731, 1e-9);
    EXPECT_NEAR(lump.size, 6.6293435287258164, 1e-9);
    EXPECT_NEAR(lump.volume, 36.320822827982525, 1e-9);
    const Debris& powder = made[7];
    EXPECT_FALSE(powder.lump);
    EXPECT_NEAR(powder.x, 309.15079131138066, 1e-9);
    EXPECT_NEAR(powder.y, 102.26698082324643, 1e-9);
    EXPECT_NEAR(powder.vx, -84.50355958832058, 1e-9);
    EXPECT_NEAR(powder.vy, 185.7687195994856, 1e-9);
    EXPECT_NEAR(powder.size, 1.7141889001471087, 1e-9);
    EXPECT_NEAR(powder.drag, 2.3566058355537667, 1e-9);
    // The powder shares evenly what the lumps leave: (120 − 2 × 36.3208) / 6 = 7.8931.
    EXPECT_NEAR(powder.volume, 7.893059057339158, 1e-9);
    for (const Debris& d : made) {
        EXPECT_EQ(d.source, SurfaceID::window(7));
        EXPECT_EQ(d.tag, 42u);
    }
}

// Runs of two columns (every run takes at least two) with a given snow volume, from many
// generator states.
struct RunCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    std::string name;
    double height;  // of each of the two columns; w = 2, so volume = 4 × height
    // The fewest and most lumps seen over all the generator states; both ends must really occur.
    size_t minLumps, maxLumps;
    size_t powder;
};

class ShedRun : public testing::TestWithParam<RunCase> {};

TEST_P(ShedRun, YieldsItsPiecesAndDraws) {
    const RunCase& c = GetParam();
    const double volume = 4 * c.height;
    std::set<size_t> lumpCounts;
    for (uint64_t start = 1; start <= 40; ++start) {
        DebrisSimulation sim;
        // Replaces the seed so that each round sees other random choices. The drawsSince calls
        // below must start from this same value.
        sim.random.state = start * 7919;
        // Two columns are the least a run takes, so the whole input is one run and the piece
        // counts belong to it alone.
        const PileColumn columns[2] = {{10, 50, c.height}, {12, 51, c.height}};
        const std::vector<Debris> made = sim.shed(columns, std::nullopt, 1, 2, 0, 0, 0);
        size_t lumps = 0;
        double lumpVolume = 0, carried = 0;
        for (const Debris& d : made) {
            lumps += d.lump;
            if (d.lump) lumpVolume += d.volume;
            carried += d.volume;
        }
        lumpCounts.insert(lumps);
        ASSERT_EQ(made.size() - lumps, c.powder);
        if (made.empty()) {
            // A run too small to yield a piece still costs one draw, so it moves the generator on
            // for the runs after it.
            EXPECT_EQ(drawsSince(start * 7919, sim.random), 1u);
            continue;
        }
        EXPECT_NEAR(carried, volume, 1e-9);
        // Relies on the lumps coming before the powder in the result, so index `lumps` is the
        // first powder piece. The division is by a nonzero count, since a case without powder
        // yields nothing here and has already continued.
        for (size_t i = lumps; i < made.size(); ++i) EXPECT_NEAR(made[i].volume, (volume - lumpVolume) / c.powder, 1e-9);
        if (lumps > 0) {
            // When there are lumps, together they take between 45 and 75 percent of the run's
            // snow.
            EXPECT_GE(lumpVolume, 0.45 * volume);
            EXPECT_LE(lumpVolume, 0.75 * volume);
        }
        // A run with lumps costs one draw more up front, then 5 for each lump; a powder piece
        // costs 8. Three powder pieces alone take 3 + 24 = 27 draws, one lump with six powder
        // pieces 4 + 5 + 48 = 57.
        const uint64_t draws = lumps ? 4 + 5 * lumps + 8 * c.powder : 3 + 8 * c.powder;
        EXPECT_EQ(drawsSince(start * 7919, sim.random), draws);
    }
    // The set is ordered, so its first and last elements are the smallest and largest count.
    EXPECT_EQ(*lumpCounts.begin(), c.minLumps);
    EXPECT_EQ(*lumpCounts.rbegin(), c.maxLumps);
}

INSTANTIATE_TEST_SUITE_P(Debris, ShedRun,
                         testing::Values(RunCase{"TwoTenthsSquarePointIsNothing", 0.05, 0, 0, 0},
                                         RunCase{"EightSquarePointsAreThreePowder", 2, 0, 0, 3},
                                         RunCase{"HundredSquarePointsAreOneOrTwoLumpsAndSixPowder", 25, 1, 2, 6}),
                         [](const auto& info) { return info.param.name; });

TEST(DebrisSimulation, ShedWalksEveryColumnAndCarriesAllItsSnow) {
    DebrisSimulation sim;
    std::vector<PileColumn> columns;
    double total = 0;
    for (int i = 0; i < 1500; ++i) {
        // Heights vary from 3 to below 14 so that neighbouring columns, and so the runs, differ in
        // volume.
        const double h = 3 + std::fmod(i * 7.3, 11.0);
        columns.push_back({1.0 + 2 * i, 20, h});
        total += 2 * h;
    }
    columns[700].height = std::nan("");  // a damaged column carries nothing
    // Takes back exactly what the loop added for column 700, so the formula must match the one
    // above.
    total -= 2 * (3 + std::fmod(700 * 7.3, 11.0));
    double carried = 0;
    for (const Debris& d : sim.shed(columns, std::nullopt, 0, 2, 0, 0, 0.5)) {
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.vy));
        // The columns are centred at 1 to 2999 and 2 wide, so their snow fills 0 to 3000 and no
        // piece may start outside it.
        EXPECT_GE(d.x, 0);
        EXPECT_LE(d.x, 3000);
        carried += d.volume;
    }
    // The tolerance is wider than elsewhere because rounding adds up over 1500 columns. A NaN let
    // through from the damaged column would fail here too, as it is near nothing.
    EXPECT_NEAR(carried, total, 1e-6);
}

struct SprayCase {
    double volume;
    size_t pieces;
    // The volume of one clump, not of all of them together.
    double clumpVolume;
};

class Spray : public testing::TestWithParam<SprayCase> {};

TEST_P(Spray, ClumpsShareHalfTheVolume) {
    const SprayCase& c = GetParam();
    DebrisSimulation sim;
    const std::vector<Debris> made = sim.spray(c.volume, 50, 50, 0, 0);
    ASSERT_EQ(made.size(), c.pieces);
    for (size_t i = 0; i < made.size(); ++i) {
        // Even indices are clumps and odd ones powder. With an odd number of pieces the clumps are
        // one more: 13 pieces hold 7 clumps, which share 7.8 of the 15.6.
        EXPECT_NEAR(made[i].volume, i % 2 == 0 ? c.clumpVolume : 0, 1e-12) << i;
        EXPECT_EQ(std::isinf(made[i].life), i % 2 == 0) << i;
        EXPECT_GT(made[i].vy, 0) << i;  // thrown up
    }
    // Clumps and powder cost the same 7 draws, so the generator's position depends only on the
    // number of pieces.
    EXPECT_EQ(drawsSince(DebrisSimulation::seed, sim.random), 7 * c.pieces);
}

// Volume 500 gives only 24 pieces, so its 12 clumps grow heavier instead. Zero and NaN still give
// one clump and one powder piece, both with volume 0, so a bad volume cannot spread into the pile.
INSTANTIATE_TEST_SUITE_P(Debris, Spray,
                         testing::Values(SprayCase{1, 2, 0.5}, SprayCase{12, 10, 1.2}, SprayCase{15.6, 13, 7.8 / 7},
                                         SprayCase{500, 24, 250.0 / 12}, SprayCase{0, 2, 0},
                                         SprayCase{std::nan(""), 2, 0}));

// A single piece stepped over a field for `steps` frames of 0.02 s; where it lands, if at all.
struct StepCase {
    std::string name;
    Debris piece;
    std::vector<LandingField::Surface> surfaces;
    // The most frames to run; the loop stops at the first landing.
    int steps;
    std::optional<SurfaceID> landsOn;
};

class DebrisStep : public testing::TestWithParam<StepCase> {};

TEST_P(DebrisStep, LandsOnlyWhereItMay) {
    const StepCase& c = GetParam();
    DebrisSimulation sim = overlay();
    sim.pieces = {c.piece};
    LandingField field;
    field.surfaces = c.surfaces;
    std::vector<Landing> landings;
    for (int i = 0; i < c.steps && landings.empty(); ++i) sim.step(&field, 0.02, 0, landings);
    if (c.landsOn) {
        ASSERT_EQ(landings.size(), 1u);
        EXPECT_EQ(landings[0].surface, *c.landsOn);
        EXPECT_EQ(landings[0].volume, c.piece.volume);
        EXPECT_EQ(landings[0].spread, 0);  // only lumps spread
        EXPECT_TRUE(sim.pieces.empty());
    } else {
        EXPECT_TRUE(landings.empty());
    }
}

Debris fromWindow(double y) {
    Debris d = test::debris(100, y, 0, -200, 5);
    d.source = SurfaceID::window(3);
    return d;
}

// A pile whose snow reaches from `floor` up to `top`: a piece inside it, falling, lands at once.
LandingField::Surface pile(SurfaceID id, double floor, double top) {
    LandingField::Surface s = test::flatSurface(id, top, 0, 400);
    s.floors = std::vector<double>(s.tops.size(), floor);
    s.lowest = floor;
    return s;
}

// The first piece falls past its source and out below the overlay by the 18th frame, so 30 are
// enough to show no landing. The second reaches the ground at 10 in the 15th. The rising piece
// slows from 100 to 82, 64 and 46 pt/s, still upward after its three frames. The weightless one
// passes through the pile it would otherwise land on.
INSTANTIATE_TEST_SUITE_P(
    Debris, DebrisStep,
    testing::Values(
        StepCase{"NeverBackOnItsSource", fromWindow(105), {test::flatSurface(SurfaceID::window(3), 100, 0, 400)}, 30, {}},
        StepCase{"PastItsSourceOntoTheGround", fromWindow(105),
                 {test::flatSurface(SurfaceID::window(3), 100, 0, 400), test::flatSurface(SurfaceID::ground(1), 10, 0, 400)},
                 30, SurfaceID::ground(1)},
        // Three frames keep it rising, inside the snow all the while.
        StepCase{"RisingInsideAPileNever", test::debris(100, 100, 0, 100, 5), {pile(SurfaceID::dock(1), 90, 150)}, 3, {}},
        StepCase{"FallingInsideAPileLands", test::debris(100, 100, 0, 0, 5), {pile(SurfaceID::dock(1), 90, 102)}, 1,
                 SurfaceID::dock(1)},
        StepCase{"WeightlessNever", test::debris(100, 105, 0, -200, 0), {pile(SurfaceID::dock(1), 90, 100)}, 10, {}},
        StepCase{"FallingWithSnowLands", test::debris(100, 105, 0, -200, 5), {test::flatSurface(SurfaceID::dock(1), 100, 0, 400)},
                 10, SurfaceID::dock(1)}),
    [](const auto& info) { return info.param.name; });

struct SplashCase {
    double vy;    // the lump's speed before the landing step (pt/s)
    double size;  // its diameter
};

class LumpLanding : public testing::TestWithParam<SplashCase> {};

TEST_P(LumpLanding, SpreadsOverItsSizeAndBurstsIntoFadingFragments) {
    const SplashCase& c = GetParam();
    DebrisSimulation sim = overlay();
    // The half point above the surface is small enough for the slowest case too: 50 + 9 pt/s over
    // 0.01 s moves it 0.59 pt, to 99.91.
    sim.pieces = {test::debris(200, 100.5, 10, c.vy, 40, true, c.size)};
    LandingField field;
    field.surfaces = {test::flatSurface(SurfaceID::window(9), 100, 0, 400)};
    std::vector<Landing> landings;
    const double dt = 0.01;
    sim.step(&field, dt, 0, landings);
    ASSERT_EQ(landings.size(), 1u);
    EXPECT_EQ(landings[0].surface, SurfaceID::window(9));
    EXPECT_EQ(landings[0].spread, c.size);
    EXPECT_EQ(landings[0].volume, 40);
    // Repeats the step's own order, gravity first and then drag, since the splash uses the speed
    // after the step and not the one before.
    const double vy = (c.vy - 900 * dt) * (1 - 0.5 * dt * 0.0);  // no drag on this lump
    // The clamp keeps a soft landing from vanishing and a fast one from flooding. At 59 pt/s,
    // 0.066 becomes 0.35 and size 3 gives int(2.63) = 2 fragments; at 3009 pt/s, 3.34 becomes 1.3
    // and size 12 gives int(11.36) = 11.
    const double cc = std::clamp(-vy / 900, 0.35, 1.3);
    ASSERT_EQ(sim.pieces.size(), size_t(0.6 * c.size * cc + 2));
    for (const Debris& f : sim.pieces) {
        EXPECT_EQ(f.volume, 0);
        EXPECT_FALSE(f.lump);
        EXPECT_GE(f.life, 0.45);
        EXPECT_LE(f.life, 0.9);
        EXPECT_GT(f.vy, 0);
    }
    // Weightless fragments fade out and never land.
    for (int i = 0; i < 100; ++i) sim.step(&field, 0.01, 0, landings);
    // The hundred steps add up to 1 s, longer than the longest life of 0.9 s.
    EXPECT_TRUE(sim.pieces.empty());
    // The same vector went through all the steps and still holds the lump's landing: step does not
    // clear it, so the caller has to.
    EXPECT_EQ(landings.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Debris, LumpLanding,
                         testing::Values(SplashCase{-50, 3}, SplashCase{-441, 6}, SplashCase{-700, 12},
                                         SplashCase{-3000, 12}));

struct ExitCase {
    double x, y, vx, vy;
    bool lost;
};

class DebrisExit : public testing::TestWithParam<ExitCase> {};

TEST_P(DebrisExit, LeavingTheOverlayLosesThePiece) {
    const ExitCase& c = GetParam();
    // The cases bracket how far out a piece may go: 40 pt past either side, about 20 below and
    // about 400 above the top. For example, −39.9 − 0.2 = −40.1 is lost while −39.2 stays.
    DebrisSimulation sim = overlay(400, 300);
    sim.pieces = {test::debris(c.x, c.y, c.vx, c.vy, 5)};
    LandingField field;  // nothing to land on: the snow is lost, not delivered
    std::vector<Landing> landings;
    sim.step(&field, 0.01, 0, landings);
    EXPECT_EQ(sim.pieces.empty(), c.lost);
    EXPECT_TRUE(landings.empty());
}

// One step of 0.01 s without drag: vy' = vy − 9, y' = y + vy' / 100, x' = x + vx / 100. A piece
// whose motion went NaN (a damaged kick) leaves rather than hanging on for ever.
INSTANTIATE_TEST_SUITE_P(Debris, DebrisExit,
                         testing::Values(ExitCase{100, -19.9, 0, -20, true}, ExitCase{100, -19, 0, 0, false},
                                         ExitCase{100, 700.5, 0, 100, true}, ExitCase{100, 690, 0, 100, false},
                                         ExitCase{-39.9, 100, -20, 0, true}, ExitCase{-39, 100, -20, 0, false},
                                         ExitCase{439.9, 100, 20, 0, true}, ExitCase{439, 100, 20, 0, false},
                                         ExitCase{100, 100, std::nan(""), 0, true}));

class FragmentCap : public testing::TestWithParam<size_t> {};

TEST_P(FragmentCap, SplashesNeverPushPastThreeThousand) {
    const size_t others = GetParam();
    DebrisSimulation sim = overlay(4000, 3000);
    // Weightless pieces hanging high up, and one lump that lands this step with 8 fragments.
    sim.pieces.assign(others, test::debris(1000, 2000, 0, 1000, 0));
    // Added last, so the splash has to count the pieces already there. At 909 pt/s it falls to
    // 91.41 in this step and lands.
    sim.pieces.push_back(test::debris(200, 100.5, 0, -900, 40, true, 10));
    LandingField field;
    field.surfaces = {test::flatSurface(SurfaceID::ground(1), 100, 0, 4000)};
    std::vector<Landing> landings;
    sim.step(&field, 0.01, 0, landings);
    ASSERT_EQ(landings.size(), 1u);
    const size_t fragments = size_t(0.6 * 10 * (909.0 / 900) + 2);
    // The lump itself is gone, so only fragments add to `others`. With a limit of 3000, 10 becomes
    // 18, 2995 takes 5 of the 8 fragments and 2999 takes 1. The outer max covers 3004: over the
    // limit no fragment is added, but no existing piece is removed either.
    EXPECT_EQ(sim.pieces.size(), std::max(others, std::min(others + fragments, DebrisSimulation::maxPieces)));
}

INSTANTIATE_TEST_SUITE_P(Debris, FragmentCap, testing::Values(size_t(10), size_t(2995), size_t(2999), size_t(3000),
                                                             size_t(3004)));

TEST(DebrisSimulation, StepKeepsUnmovedPiecesForZeroOrNegativeTime) {
    DebrisSimulation sim = overlay();
    sim.pieces = {test::debris(100, 100, 5, -5, 1)};
    const DebrisSimulation before = sim;
    std::vector<Landing> landings;
    // A null field is allowed and means there is nothing to land on.
    sim.step(nullptr, 0, 0, landings);
    sim.step(nullptr, -1, 0, landings);
    EXPECT_EQ(sim, before);
}

TEST(DebrisSimulation, WindPullsAPieceTowardItsSpeedByItsDrag) {
    DebrisSimulation sim = overlay();
    Debris d = test::debris(100, 200, 0, 0, 1);
    d.drag = 5;
    sim.pieces = {d};
    std::vector<Landing> landings;
    sim.step(nullptr, 0.02, 1, landings);
    // k = 0.1: vx = 0.1 × 140; vy = −18 × (1 − 0.05).
    EXPECT_DOUBLE_EQ(sim.pieces[0].vx, 14);
    // Gravity comes first (900 × 0.02 = 18) and drag then acts on the result, at half the sideways
    // strength. This gives −17.1.
    EXPECT_DOUBLE_EQ(sim.pieces[0].vy, -18 * 0.95);
    // The piece moves with its new speed, 14 × 0.02 = 0.28; the old speed of 0 would have left it
    // at 100.
    EXPECT_DOUBLE_EQ(sim.pieces[0].x, 100.28);
}

struct BoundsCase {
    std::vector<Debris> pieces;
    Rect expected;
};

class DebrisBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(DebrisBounds, CoverTheNextFourTenthsOfASecond) {
    // No pieces give an empty Rect, without the 40 pt margin.
    const Rect r = DebrisSimulation::bounds(GetParam().pieces);
    const Rect& e = GetParam().expected;
    EXPECT_DOUBLE_EQ(r.minX(), e.minX());
    EXPECT_DOUBLE_EQ(r.minY(), e.minY());
    EXPECT_DOUBLE_EQ(r.maxX(), e.maxX());
    EXPECT_DOUBLE_EQ(r.maxY(), e.maxY());
}

// First case: left is 100 − 50 × 0.4 − 40 = 40, bottom is 200 − 40 − 72 − 40 = 48, and the top is
// just the start plus the margin. In the second, the lower edge 60 is the fast riser's start less
// the margin, as it is still above it after 0.4 s, and the upper edge equals 100 + 600² / 1800 +
// 40 = 340.
INSTANTIATE_TEST_SUITE_P(
    Debris, DebrisBounds,
    testing::Values(BoundsCase{{}, Rect{}},
                    // Falling left: 0.4 s of fall and 72 pt of gravity below, the disc's 40 pt around.
                    BoundsCase{{test::debris(100, 200, -50, -100, 0)}, Rect::fromEdges(40, 48, 140, 240)},
                    // A slow riser's apex (vy² / 1800) and a fast one's 0.4 s reach.
                    BoundsCase{{test::debris(100, 200, 0, 60, 0), test::debris(300, 100, 0, 600, 0)},
                               Rect::fromEdges(60, 60, 340, 340)}));

}  // namespace
}  // namespace tevra
