/*
 * Checks that the seasonal mouse pointers replace the desktop's own and that these come back,
 * against a fake cursor registry that records its calls. Switches in AppState, or direct calls of
 * apply and restore, drive the controller; the tests then compare the fake's pointers with the
 * backup file. The order that matters is backup first, registration second, because the file is
 * what a later run restores from. A name with an original is put back by registering that, and one
 * without is removed. The last tests need no fixture: they cover the backup's text form and the
 * scaling of pictures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "extras/CursorController.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "state/AppState.h"
#include "state/Season.h"
#include "state/SeasonEngine.h"
#include "state/WinterContent.h"
#include "support/FakeCursorRegistry.h"
#include "support/SharedLaunch.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using Backup = CursorController::Backup;

namespace {

// The cast comes before the multiplication, so the pixel count is computed in size_t and not in
// int.
Image solid(int w, int h, uint32_t argb) {
    std::vector<uint32_t> pixels(size_t(w) * h, argb);
    return Image::fromPixels(w, h, pixels.data());
}

uint32_t colourOf(const CursorPictures& pictures) { return pictures.images.at(0).pixel(0, 0); }

// The names follow the set's pointer order and then each role's own order; the backup's list and
// the fake's held list are compared with it element by element.
std::vector<std::string> namesOf(const CursorSet& set) {
    std::vector<std::string> names;
    for (const auto& p : set.pointers) {
        const auto& n = SystemCursorRegistry::systemNames(p.role);
        names.insert(names.end(), n.begin(), n.end());
    }
    return names;
}

// Marks the desktop's own pointers; the season's pictures below get another colour, so one pixel
// tells whose picture a name shows.
constexpr uint32_t kThemeColour = 0xff102030;

// The winter season over the fake registry, whose desktop has its own pointer under every name
// but the hash names (so those restore by removal).
class PointerFixture : public testing::Test {
protected:
    PointerFixture() {
        for (PointerRole role : allPointerRoles) {
            for (const auto& name : SystemCursorRegistry::systemNames(role)) {
                // Hash names have 32 characters or more and are left out, which gives the tests
                // names with no original.
                if (name.size() < 32) fake.shown[name] = {24, 24, 2, 3, 1, 1, {solid(24, 24, kThemeColour)}};
            }
        }
        SystemCursorRegistry::install(&fake);
        for (const SeasonPointer& p : winter.pointers)
            solid(24, 48, 0xffd7263d).writePNG((resources.path() / (p.image.rawValue + "@2x.png")).string());
    }
    // The body runs before the members are destroyed, so the registry lets go of the fake while it
    // still exists.
    ~PointerFixture() override { SystemCursorRegistry::install(nullptr); }

    CursorController& controller() { return CursorController::shared(); }
    AppState& state() { return AppState::shared(); }
    // An absent file and one that does not decode both give nullopt; tests that care about the
    // difference look at the file itself.
    std::optional<Backup> backup() {
        auto bytes = readFile(controller().backupURL());
        return bytes ? Backup::decode(*bytes) : std::nullopt;
    }
    void start() {
        controller().start(state(), SeasonEngine::shared());
        loop.runPending();
    }
    void turnOn() {
        state().setSeasonalPointer(true);
        loop.runPending();
    }
    // False both for a missing name and for another picture, so a removed name has to be checked
    // with contains.
    bool showsTheme(const std::string& name) {
        const auto it = fake.shown.find(name);
        return it != fake.shown.end() && colourOf(it->second) == kThemeColour;
    }

    test::VirtualMainLoop loop;
    test::SharedLaunch shared;
    test::FakeCursorRegistry fake;
    const CursorSet& winter = winterCursors();
    // Declared before resourcesEnv, whose initialiser needs the path.
    test::TempDir resources;
    test::ScopedEnv resourcesEnv{"TEVRA_RESOURCES", resources.path().c_str()};
};

}  // namespace

TEST_F(PointerFixture, FirstApplyWritesTheBackupOfEveryNameBeforeAnyRegistration) {
    start();
    EXPECT_EQ(fake.count("register"), 0u) << "off by default";
    std::optional<Backup> atFirstRegistration;
    fake.onRegister = [&](const std::string&) {
        // Runs inside the registration call, so it sees the file as it is at that moment. With no
        // readable backup it stores a list that cannot equal the real names, and the comparison
        // below fails.
        if (!atFirstRegistration) atFirstRegistration = backup().value_or(Backup{{"no backup"}, {}});
    };
    turnOn();
    ASSERT_TRUE(atFirstRegistration);
    const auto names = namesOf(winter);
    EXPECT_EQ(atFirstRegistration->replaced, names);
    for (const auto& name : names) {
        const auto original = atFirstRegistration->originals.find(name);
        // Such a name is in replaced but not in originals, which is how a restore knows to remove
        // it.
        if (name.size() >= 32) {
            EXPECT_EQ(original, atFirstRegistration->originals.end()) << name << " has no original";
            continue;
        }
        ASSERT_NE(original, atFirstRegistration->originals.end()) << name;
        EXPECT_EQ(Image::decode(original->second.pngs.at(0))->pixel(0, 0), kThemeColour) << name;
        EXPECT_FALSE(showsTheme(name)) << name << " shows the season's picture";
    }
    EXPECT_EQ(fake.count("register"), names.size());
    EXPECT_EQ(fake.held, names);
    EXPECT_EQ(controller().applied(), (CursorController::Applied{SeasonEngine::shared().currentSeason().id(), 1.0}));
    struct stat st {};
    ASSERT_EQ(::stat(controller().backupURL().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the backup is private";
}

TEST_F(PointerFixture, SizeChangeRedrawsButCapturesNoNewOriginals) {
    start();
    turnOn();
    const auto first = backup();
    // Counts are taken after the first apply, since what is copied from now on would be the
    // season's pictures and not the desktop's.
    const size_t copies = fake.count("copy"), registrations = fake.count("register");
    const double arrowHeight = fake.shown.at("left_ptr").height;
    state().setPointerSize(1.5);
    loop.runPending();
    EXPECT_EQ(fake.count("copy"), copies);
    // The count is cumulative: one round at size 1 and another at 1.5 make twice the first figure.
    EXPECT_EQ(fake.count("register"), 2 * registrations);
    EXPECT_EQ(backup(), first);
    EXPECT_EQ(fake.shown.at("left_ptr").height, std::round(arrowHeight * 1.5));
    // The same season and size again touches nothing.
    fake.calls.clear();
    // Called directly, because setting the state to the value it has might never reach apply.
    controller().apply(winter, SeasonEngine::shared().currentSeason().id(), 1.5);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(PointerFixture, TurningEitherSwitchOffRestoresEveryNameAndDeletesTheBackup) {
    const std::vector<std::pair<const char*, std::function<void(AppState&)>>> switches{
        {"weather off, pointer setting still on", [](AppState& s) { s.setIsEnabled(false); }},
        {"pointer setting off", [](AppState& s) { s.setSeasonalPointer(false); }},
    };
    start();
    for (const auto& [what, switchOff] : switches) {
        // The first round leaves the weather off, so it has to be on again before the second
        // switch can be tested alone.
        state().setIsEnabled(true);
        turnOn();
        ASSERT_TRUE(backup()) << what;
        switchOff(state());
        loop.runPending();
        for (const auto& name : namesOf(winter)) {
            // Putting back takes two forms: an original is registered again, a name without one
            // disappears.
            if (name.size() < 32) EXPECT_TRUE(showsTheme(name)) << what << ": " << name;
            else EXPECT_FALSE(fake.shown.contains(name)) << what << ": " << name << " was removed";
        }
        EXPECT_FALSE(fs::exists(controller().backupURL())) << what;
        EXPECT_TRUE(fake.held.empty()) << what;
        EXPECT_FALSE(controller().applied()) << what;
    }
}

TEST_F(PointerFixture, AMissingPictureLeavesTheSystemsPointersAlone) {
    // Any one of the set missing is enough: a stand-in would have no tip at its hot spot.
    for (const SeasonPointer& p : {winter.pointers.front(), winter.pointers.back()}) {
        const fs::path file = resources.path() / (p.image.rawValue + "@2x.png");
        const fs::path aside = resources.path() / "aside.png";
        fs::rename(file, aside);
        EXPECT_FALSE(CursorController::picturesShipped(winter)) << p.image.rawValue;
        start();
        turnOn();
        EXPECT_EQ(fake.count("register"), 0u) << p.image.rawValue;
        EXPECT_TRUE(showsTheme("left_ptr"));
        EXPECT_FALSE(controller().applied());
        EXPECT_FALSE(fs::exists(controller().backupURL()));
        // Switched off before the picture returns, so that the next turnOn is a real change and
        // not a repeat.
        state().setSeasonalPointer(false);
        loop.runPending();
        fs::rename(aside, file);
    }
    // Once they are all there the same switch takes effect.
    EXPECT_TRUE(CursorController::picturesShipped(winter));
    turnOn();
    // Equality with one full round also shows that the failed attempts registered nothing, as the
    // count runs from the start of the test.
    EXPECT_EQ(fake.count("register"), namesOf(winter).size());
}

TEST_F(PointerFixture, RestoreWithoutBackupTouchesNothing) {
    controller().restore();
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(PointerFixture, AnEarlierRunsBackupWinsOverWhatIsRegisteredNow) {
    // A run killed while applied: the server shows its pictures, the backup holds the theme's.
    const auto theme = SystemCursorRegistry::copy("left_ptr");
    // stale_name is listed without an original, as a hash name would be, so putting it back means
    // removing it.
    ASSERT_TRUE(atomicWrite(controller().backupURL(), Backup{{"left_ptr", "stale_name"}, {{"left_ptr", *theme}}}.encode()));
    fake.shown["left_ptr"] = {24, 24, 0, 0, 1, 1, {solid(24, 24, 0xffffffff)}};
    // The copy taken for the theme above was recorded too and would upset the count of copies
    // below.
    fake.calls.clear();
    state().setSeasonalPointer(true);  // the next run starts with the feature on
    start();
    // Copying left_ptr now would save the white picture as the original and lose the theme's for
    // good.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), test::FakeCursorRegistry::Call{"copy", "left_ptr"}), 0);
    const auto kept = backup();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->originals.at("left_ptr"), *theme);
    EXPECT_EQ(std::count(kept->replaced.begin(), kept->replaced.end(), "stale_name"), 0)
        << "a name the set does not use is put back and leaves the list";
    EXPECT_TRUE(std::count(fake.calls.begin(), fake.calls.end(), test::FakeCursorRegistry::Call{"remove", "stale_name"}));
    state().setSeasonalPointer(false);
    loop.runPending();
    EXPECT_TRUE(showsTheme("left_ptr"));
}

TEST_F(PointerFixture, ASetChangeRestoresTheNamesItNoLongerUses) {
    CursorSet arrowsOnly{{winter.pointers.front()}};
    const SeasonID season = SeasonEngine::shared().currentSeason().id();
    controller().apply(winter, season, 1);
    // Applied straight over the winter set with no restore between, so apply itself must put back
    // the names that drop out.
    controller().apply(arrowsOnly, SeasonID{"other"}, 1);
    const auto kept = backup();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->replaced, SystemCursorRegistry::systemNames(PointerRole::arrow));
    EXPECT_TRUE(kept->originals.contains("xterm")) << "originals are not pruned";
    // xterm has an original and comes back by registration; the hash name below has none and is
    // removed.
    EXPECT_TRUE(showsTheme("xterm"));
    EXPECT_TRUE(showsTheme("sb_v_double_arrow"));
    EXPECT_FALSE(fake.shown.contains("00008160000006810000408080010102"));
    EXPECT_FALSE(showsTheme("left_ptr"));
    EXPECT_EQ(fake.held, SystemCursorRegistry::systemNames(PointerRole::arrow));
}

TEST_F(PointerFixture, AnUnwritableBackupReplacesNothing) {
    test::TempDir dir;
    ASSERT_TRUE(atomicWrite(dir.path() / "file", "x"));
    // The parent of this path is a regular file, so no backup can be created there.
    auto blocked = std::make_shared<CursorController>(dir.path() / "file" / "pointers-backup.json");
    LogCapture log;
    blocked->apply(winter, SeasonEngine::shared().currentSeason().id(), 1);
    // With no saved originals there would be no way back, so the failed write has to stop the
    // apply before its first registration.
    EXPECT_EQ(fake.count("register"), 0u);
    EXPECT_FALSE(blocked->applied());
    EXPECT_TRUE(log.contains("pointer backup"));
}

TEST_F(PointerFixture, ADamagedBackupIsLoggedOnceAndKeptAtRestoreAndCountsAsEmptyAtApply) {
    // Each text breaks one rule of the format, and decode must refuse it whole instead of
    // returning the part it could read.
    const std::vector<std::string> damaged{
        "{\"replaced\":[\"left_ptr\"]",           // cut short
        "{\"replaced\":[\"left_ptr\"]}",          // no originals
        "{\"originals\":{}}",                     // no names
        "{\"replaced\":[1],\"originals\":{}}",    // a name that is no text
        "{\"replaced\":[],\"originals\":{\"left_ptr\":{\"width\":1}}}",  // an image without its keys
        "[]",
    };
    for (const auto& text : damaged) EXPECT_FALSE(Backup::decode(text)) << text;
    ASSERT_TRUE(atomicWrite(controller().backupURL(), damaged.front()));
    LogCapture log;
    controller().restore();
    // The second call is there for the log: the damage is met twice but recorded once.
    controller().restore();
    // A restore leaves the unreadable file byte for byte as it was; the apply further down is what
    // replaces it.
    EXPECT_EQ(readFile(controller().backupURL()), damaged.front());
    EXPECT_EQ(fake.count("register") + fake.count("remove"), 0u);
    EXPECT_EQ(log.records().size(), 1u);
    start();
    turnOn();
    ASSERT_TRUE(backup());
    EXPECT_FALSE(showsTheme("xterm"));
    // The damaged text named just left_ptr, so the full list proves that a new backup was written.
    EXPECT_EQ(backup()->replaced, namesOf(winter));
}

TEST_F(PointerFixture, WithoutTheRegistryTheFeatureIsOffAndTheBackupKept) {
    // Copied while the registry is still available; the flag goes off afterwards, and clearing the
    // calls drops this copy from the record.
    const Backup left{{"left_ptr"}, {{"left_ptr", *SystemCursorRegistry::copy("left_ptr")}}};
    ASSERT_TRUE(atomicWrite(controller().backupURL(), left.encode()));
    fake.isAvailable = false;
    fake.calls.clear();
    start();
    turnOn();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(controller().applied());
    EXPECT_EQ(backup(), left) << "nothing was put back, so the originals stay saved";
}

TEST(CursorBackup, RoundTripKeepsNamesInOrderAndEveryImage) {
    // The names are out of alphabetical order and \"gone\" is an image without a listed name, so a
    // decoder that sorts or prunes would fail. Fractional hot spots and durations and several
    // pictures per name have to survive too.
    const Backup backup{{"xterm", "left_ptr", "text"},
                        {{"left_ptr", {24, 24, 1.5, 2, 1, 1, {{1, 2}, {3}}}}, {"gone", {8, 16, 0, 0, 4, 0.05, {{9}}}}}};
    const std::string text = backup.encode();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    EXPECT_EQ(Backup::decode(text), backup);
}

// makeImages on pictures of known pixel sizes, from a resource folder of the test's own.
struct ImagesCase {
    const char* what;
    int pictureWidth, pictureHeight;
    double height, size;
    Point hotspot;
    double w, h, hotspotX, hotspotY;
    std::vector<std::pair<int, int>> pngSizes;
};

class MakeImages : public testing::TestWithParam<ImagesCase> {};

TEST_P(MakeImages, SizesHotspotsAndRepresentations) {
    const ImagesCase& c = GetParam();
    test::TempDir resources;
    test::ScopedEnv env("TEVRA_RESOURCES", resources.path().c_str());
    // The name carries the picture's size, so each case loads its own file.
    const std::string name = "test_pointer_" + std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight);
    ASSERT_TRUE(solid(c.pictureWidth, c.pictureHeight, 0xff336699).writePNG((resources.path() / (name + "@2x.png")).string()));
    const auto images = CursorController::makeImages({PointerRole::arrow, name, c.height, c.hotspot}, c.size);
    EXPECT_EQ(images.width, c.w);
    EXPECT_EQ(images.height, c.h);
    EXPECT_DOUBLE_EQ(images.hotspotX, c.hotspotX);
    EXPECT_DOUBLE_EQ(images.hotspotY, c.hotspotY);
    EXPECT_EQ(images.frames, 1);
    EXPECT_EQ(images.frameDuration, 1.0);
    ASSERT_EQ(images.pngs.size(), c.pngSizes.size());
    for (size_t i = 0; i < c.pngSizes.size(); ++i) {
        const auto decoded = Image::decode(images.pngs[i]);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::pair(decoded->pixelWidth(), decoded->pixelHeight()), c.pngSizes[i]) << i;
    }
}

// The height is scaled and rounded first, and the width follows from the rounded height. At 11 *
// 1.5 = 16.5 the height is 17 and the width 17 * 10 / 20 = 8.5, so 9; from 16.5 it would be 8.
// Pictures are made at 1, 2 and 10 times that size. The hot spot's y is a fraction from the
// bottom, so 0.9 of 24 gives 2.4 from the top, and each coordinate ends at size - 1, as 24 becomes
// 23.
INSTANTIATE_TEST_SUITE_P(
    Pictures, MakeImages,
    testing::Values(
        ImagesCase{"48x96 at 1.25", 48, 96, 24, 1.25, {0.5, 0.5}, 15, 30, 7.5, 15, {{15, 30}, {30, 60}, {150, 300}}},
        ImagesCase{"hotspot kept unrounded", 24, 24, 24, 1, {0.25, 0.9}, 24, 24, 6, 2.4, {{24, 24}, {48, 48}, {240, 240}}},
        ImagesCase{"hotspot clamped", 24, 24, 24, 1, {1, 0}, 24, 24, 23, 23, {{24, 24}, {48, 48}, {240, 240}}},
        ImagesCase{"halves round away from zero", 10, 20, 11, 1.5, {0, 1}, 9, 17, 0, 0, {{9, 17}, {18, 34}, {90, 170}}},
        ImagesCase{"a sliver keeps one pixel", 1, 200, 10, 1, {0.5, 0.5}, 1, 10, 0, 5, {{1, 10}, {2, 20}, {10, 100}}}),
    [](const auto& info) {
        std::string n = info.param.what;
        // Test names may hold letters, digits and underscores, so \"48x96 at 1.25\" becomes
        // 48x96_at_1_25. The cast keeps a negative char away from isalnum, where it would be
        // undefined.
        for (char& ch : n) if (!std::isalnum(uint8_t(ch))) ch = '_';
        return n;
    });
