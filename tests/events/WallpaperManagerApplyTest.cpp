/*
 * Checks how wallpapers are found, drawn when no picture ships, put on screens and taken off
 * again. The first tests call static functions on temporary folders; the fixture tests run a
 * manager against a store and a recording desktop. apply remembers and saves what a screen showed
 * before changing it, then records the wallpaper as applied; restore puts the remembered entry
 * back and drops both records. Results arrive through a callback, so the fixture's helpers run the
 * pending main loop work before looking at them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "events/WallpaperManager.h"
#include "platform/SerialQueue.h"
#include "state/Store.h"
#include "support/FakeDesktop.h"
#include "support/FakeDesktopPictures.h"
#include "support/InlineQueues.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using namespace tevra::test;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders as needed and truncates a file that is already there, so a second touch
// on a path replaces its text.
void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

TEST(WallpaperFiles, ListsOnlyTheWallpapersFolder) {
    TempDir temp;
    const fs::path res = temp.path();
    touch(res / "Wallpapers" / "b.png");
    touch(res / "Wallpapers" / "a.png");
    touch(res / "Wallpapers" / "a_5k.png");     // a larger variant, never a wallpaper
    touch(res / "Wallpapers" / "solo_5k.png");  // even without its base
    touch(res / "Wallpapers" / "notes.txt");
    touch(res / "Wallpapers" / "bad name.png");  // not a plain file name
    touch(res / "c@2x.png");                     // the root's pictures are other art
    touch(res / "winter_wallpaper_02@2x.png");   // but the rendered wallpapers are wallpapers
    touch(res / "winter_wallpaper_02_thumb@2x.png");
    touch(res / "_wallpaper_@2x.png");
    const auto ids = WallpaperManager::resourceIDs(res);
    EXPECT_EQ(ids, (std::vector<WallpaperID>{WallpaperID("a"), WallpaperID("b"), WallpaperID("winter_wallpaper_02")}));
    EXPECT_EQ(WallpaperManager::resourceURL(WallpaperID("winter_wallpaper_02"), res), res / "winter_wallpaper_02@2x.png");
    EXPECT_EQ(WallpaperManager::resourceURL(WallpaperID("a"), res), res / "Wallpapers" / "a.png");
    EXPECT_FALSE(WallpaperManager::resourceURL(WallpaperID("c"), res));
    // Joined to the Wallpapers folder this id would lead back to the a.png that exists, so the
    // refusal comes from the id and not from a missing file.
    EXPECT_FALSE(WallpaperManager::resourceURL(WallpaperID("../Wallpapers/a"), res));
    EXPECT_TRUE(WallpaperManager::resourceIDs(res / "nowhere").empty());
}

TEST(WallpaperFiles, PrefersTheResourceThenAKeptPlaceholder) {
    TempDir temp;
    const fs::path res = temp.path() / "res", holders = temp.path() / "data" / "Wallpapers";
    touch(res / "Wallpapers" / "shipped.png");
    auto file = WallpaperManager::ensureFile(WallpaperID("shipped"), res, holders);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(*file.value, res / "Wallpapers" / "shipped.png");
    EXPECT_FALSE(fs::exists(holders));

    // Drawn once, then the same file is used again untouched.
    file = WallpaperManager::ensureFile(WallpaperID("drawn"), res, holders);
    ASSERT_TRUE(file.ok()) << file.error.description;
    EXPECT_EQ(*file.value, holders / "drawn-placeholder-v1.png");
    const auto picture = Image::load(file.value->string(), 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 3840);
    EXPECT_EQ(picture->pixelHeight(), 2160);
    // Overwrites the drawn file with text that is no picture. The next call still returns ok and
    // leaves the text, so finding the file is enough and it is neither decoded nor drawn again.
    touch(*file.value, "kept");
    ASSERT_TRUE(WallpaperManager::ensureFile(WallpaperID("drawn"), res, holders).ok());
    std::ifstream in(*file.value);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");

    // A file where the folder should be: an error a user can read, nothing written.
    touch(temp.path() / "blocked");
    file = WallpaperManager::ensureFile(WallpaperID("x"), res, temp.path() / "blocked" / "Wallpapers");
    EXPECT_FALSE(file.ok());
    EXPECT_FALSE(file.error.description.empty());
    // An id that is no plain file name never becomes a path.
    EXPECT_FALSE(WallpaperManager::ensureFile(WallpaperID("../x"), res, holders).ok());
}

TEST(WallpaperFiles, ThumbnailsFallBackToTheDrawnPicture) {
    TempDir temp;
    const auto placeholder = WallpaperManager::thumbnail(WallpaperID("none"), 480, temp.path());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->pixelWidth(), 480);
    EXPECT_EQ(placeholder->pixelHeight(), 270);
    // A shipped wallpaper is decoded at the wanted size.
    ASSERT_TRUE(WallpaperManager::placeholderImage(WallpaperID("big"), 1600, 900)
                    ->writePNG((temp.path() / "Wallpapers" / "big.png").string()));
    const auto shipped = WallpaperManager::thumbnail(WallpaperID("big"), 480, temp.path());
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->pixelWidth(), 480);
    EXPECT_EQ(shipped->pixelHeight(), 270);
}

struct OursCase {
    const char* url;
    bool ours;
};

class WallpaperOurs : public testing::TestWithParam<OursCase> {};

TEST_P(WallpaperOurs, NeedsAWholePathComponent) {
    EXPECT_EQ(WallpaperManager::isOurs(GetParam().url, "/opt/tevra/share", "/home/u/.local/share/tevra/Wallpapers"),
              GetParam().ours);
}

// Wallpapers2 and shared begin with the same letters as a folder of ours, so a plain prefix test
// would accept them. The path with two .. steps resolves to /opt/home/mine.png, outside the
// resources, though its text starts inside. The https URL holds the resource path too, but it is
// no file URL.
INSTANTIATE_TEST_SUITE_P(
    Wallpapers, WallpaperOurs,
    testing::Values(OursCase{"file:///home/u/.local/share/tevra/Wallpapers/a-placeholder-v1.png", true},
                    OursCase{"file:///opt/tevra/share/Wallpapers/a.png", true},
                    OursCase{"file:///home/u/.local/share/tevra/Wallpapers", true},
                    // A sibling whose name only begins like ours is the user's.
                    OursCase{"file:///home/u/.local/share/tevra/Wallpapers2/mine.png", false},
                    OursCase{"file:///opt/tevra/shared/mine.png", false},
                    OursCase{"file:///opt/tevra/share/../../home/mine.png", false},
                    OursCase{"file:///home/u/Pictures/snow%20day.png", false},
                    OursCase{"https://example.org/opt/tevra/share/a.png", false}));

// Member order matters: res and holders are built from temp, the manager takes the store, the
// desktop and both folders, and the keys come from the screens. Destruction runs the other way, so
// the manager goes before the store and desktop it was given.
class WallpaperManagerTest : public testing::Test {
protected:
    WallpaperManagerTest() {
        fs::create_directories(res / "Wallpapers");
        WallpaperManager::placeholderImage(WallpaperID("snow"), 64, 36)->writePNG((res / "Wallpapers" / "snow.png").string());
    }

    std::optional<WallpaperError> apply(const std::string& id, const std::vector<Screen>& screens) {
        // The outer optional tells whether the callback ran, the inner one whether it brought an
        // error. A success assigns an empty inner value and still fills the outer one; with a
        // single level, a callback that never came would look like success.
        std::optional<std::optional<WallpaperError>> outcome;
        manager.apply(WallpaperID(id), screens, [&](std::optional<WallpaperError> e) { outcome = std::move(e); });
        loop.runPending();
        EXPECT_TRUE(outcome.has_value()) << "apply did not finish";
        return outcome.value_or(std::nullopt);
    }
    WallpaperResult<int> restore(const std::vector<Screen>& screens) {
        std::optional<WallpaperResult<int>> outcome;
        manager.restore(screens, [&](WallpaperResult<int> r) { outcome = std::move(r); });
        loop.runPending();
        EXPECT_TRUE(outcome.has_value()) << "restore did not finish";
        return outcome.value_or(WallpaperResult<int>::failure("did not finish"));
    }
    const PersistedState& state() const { return store.state(); }

    InlineQueues queues;
    VirtualMainLoop loop;
    TempDir temp;
    fs::path res = temp.path() / "res";
    fs::path holders = temp.path() / "data" / "Wallpapers";
    Store store{temp.path() / "data"};
    FakeDesktopPictures pictures;
    WallpaperManager manager{store, holders, &pictures, res};
    Screen left = FakeScreens::make(1, {0, 0, 1280, 800});
    Screen right = FakeScreens::make(2, {1280, 0, 1280, 800});
    std::string leftKey = WallpaperManager::screenKey(left);
    std::string rightKey = WallpaperManager::screenKey(right);
    std::string userPicture = "file:///home/u/Pictures/lake.jpg";
};

TEST_F(WallpaperManagerTest, RemembersTheUsersPictureOnceAndRestoresIt) {
    pictures.pictures[leftKey] = {userPicture, {2, false}};
    ASSERT_FALSE(apply("snow", {left}));
    // By now the desktop shows our snow.png, which must not be remembered in place of the lake
    // picture. The saved entry keeps the first URL with 2 and false, while the applied entry moves
    // on to drawn.
    ASSERT_FALSE(apply("drawn", {left}));  // a placeholder this time
    EXPECT_EQ(state().savedWallpapers.at(leftKey), (SavedWallpaper{userPicture, 2, false}));
    EXPECT_EQ(state().appliedWallpapers.at(leftKey), WallpaperID("drawn"));
    ASSERT_EQ(pictures.sets.size(), 2u);
    EXPECT_EQ(pictures.sets[0].url, fileURL((res / "Wallpapers" / "snow.png").string()));
    EXPECT_EQ(pictures.sets[0].options, (DesktopPictureOptions{3, true}));

    const auto restored = restore({left, right});
    ASSERT_TRUE(restored.ok());
    EXPECT_EQ(*restored.value, 1);  // the right screen had nothing remembered
    EXPECT_EQ(pictures.sets.back().url, userPicture);
    EXPECT_EQ(pictures.sets.back().options, (DesktopPictureOptions{2, false}));
    EXPECT_TRUE(state().savedWallpapers.empty());
    EXPECT_TRUE(state().appliedWallpapers.empty());
    EXPECT_EQ(*restore({left}).value, 0);
}

TEST_F(WallpaperManagerTest, RemembersNothingOfOurOwnPictures) {
    // A URL under holders or res is enough for a screen to count as showing ours, whichever
    // wallpaper is being applied. The x placeholder is not even on disk.
    pictures.pictures[leftKey] = {fileURL((holders / "x-placeholder-v1.png").string()), {}};
    pictures.pictures[rightKey] = {fileURL((res / "Wallpapers" / "snow.png").string()), {}};
    ASSERT_FALSE(apply("snow", {left, right}));
    EXPECT_TRUE(state().savedWallpapers.empty());
    EXPECT_EQ(state().appliedWallpapers.size(), 2u);

    // An empty list still prepares the file and touches nothing else.
    const auto sets = pictures.sets.size();
    ASSERT_FALSE(apply("fresh", {}));
    EXPECT_TRUE(fs::exists(WallpaperManager::placeholderFile(WallpaperID("fresh"), holders)));
    EXPECT_EQ(pictures.sets.size(), sets);
}

TEST_F(WallpaperManagerTest, AScreenWithNoPictureGetsItsBackgroundBack) {
    // Left shows the user's picture, right none at all (only the desktop's colour).
    pictures.pictures[leftKey] = {userPicture, {2, false}};
    ASSERT_FALSE(apply("snow", {left, right}));
    // The last field marks a screen that had no picture. It lets restore clear the screen, where
    // an entry whose URL is merely unusable makes the restore fail.
    EXPECT_EQ(state().savedWallpapers.at(rightKey), (SavedWallpaper{"", std::nullopt, std::nullopt, true}));
    Store reread(temp.path() / "data");
    EXPECT_EQ(reread.state().savedWallpapers, state().savedWallpapers);

    const auto restored = restore({left, right});
    ASSERT_TRUE(restored.ok()) << restored.error.description;
    EXPECT_EQ(*restored.value, 2);
    EXPECT_EQ(pictures.pictures.at(leftKey).url, userPicture);
    EXPECT_FALSE(pictures.pictures.contains(rightKey));  // cleared, not left with ours
    // Clearing is recorded by the fake like a set and counts as a restored screen, hence the 2
    // above. The right screen comes last because it is last in the list.
    EXPECT_EQ(pictures.sets.back().key, rightKey);
    EXPECT_TRUE(state().savedWallpapers.empty());
    EXPECT_TRUE(state().appliedWallpapers.empty());
}

TEST_F(WallpaperManagerTest, OursShownWithNothingRememberedIsAFailedRestore) {
    // A screen that shows ours, from a run that kept nothing of what was there.
    store.update([&](PersistedState& s) {
        s.appliedWallpapers[leftKey] = WallpaperID("snow");
        s.savedWallpapers[rightKey] = {userPicture, {}, {}};
        s.appliedWallpapers[rightKey] = WallpaperID("snow");
    });
    // The left screen comes first and fails for lack of a saved entry, yet the right one is still
    // handled: a restore carries on past a failure, where apply stops at the first refused screen.
    const auto restored = restore({left, right});
    EXPECT_FALSE(restored.ok());
    EXPECT_FALSE(restored.error.description.empty());
    // The screen that could be put back was.
    EXPECT_EQ(pictures.pictures.at(rightKey).url, userPicture);
    EXPECT_FALSE(state().savedWallpapers.contains(rightKey));
    // Nothing of ours anywhere: nothing to restore is no failure.
    EXPECT_TRUE(restore({right}).ok());
}

TEST_F(WallpaperManagerTest, TheDesktopIsOnlyAskedOnTheQueue) {
    pictures.pictures[leftKey] = {userPicture, {}};
    ASSERT_FALSE(apply("snow", {left, right}));
    ASSERT_TRUE(restore({left, right}).ok());
    EXPECT_EQ(pictures.sets.size(), 4u);
    EXPECT_EQ(pictures.callsOffQueue, 0);
}

TEST_F(WallpaperManagerTest, RestorePassesOnlyTheRememberedOptions) {
    store.update([&](PersistedState& s) {
        s.savedWallpapers[leftKey] = {userPicture, std::nullopt, true};
        s.savedWallpapers[rightKey] = {userPicture, std::nullopt, std::nullopt};
    });
    // Nothing was applied here: a saved entry alone is enough for a restore. A missing option
    // stays missing on the way to the desktop and is not filled in with a default.
    ASSERT_EQ(*restore({left, right}).value, 2);
    EXPECT_EQ(pictures.sets[0].options, (DesktopPictureOptions{std::nullopt, true}));
    EXPECT_EQ(pictures.sets[1].options, (DesktopPictureOptions{}));
}

TEST_F(WallpaperManagerTest, FailuresKeepWhatWasRemembered) {
    // A refused picture: the error comes back, the entry stays for a later try.
    store.update([&](PersistedState& s) { s.savedWallpapers[leftKey] = {userPicture, {}, {}}; });
    pictures.refuseSet = "The picture is gone.";
    const auto restored = restore({left});
    EXPECT_FALSE(restored.ok());
    EXPECT_EQ(restored.error.description, "The picture is gone.");
    EXPECT_TRUE(state().savedWallpapers.contains(leftKey));

    // A saved URL that is no local file is never handed on.
    pictures.refuseSet.clear();
    store.update([&](PersistedState& s) { s.savedWallpapers[leftKey] = {"http://example.org/x.png", {}, {}}; });
    EXPECT_FALSE(restore({left}).ok());
    EXPECT_TRUE(pictures.sets.empty());

    // No copy of the current picture could be kept: the screen keeps it.
    store.update([&](PersistedState& s) { s.savedWallpapers.clear(); });
    // The saved entry was cleared above so that apply has to ask for the current picture again.
    // Failing to get it stops the change, since setting ours would lose the user's picture for
    // good.
    pictures.refuseCurrent = "The current desktop picture could not be kept.";
    const auto error = apply("snow", {left});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "The current desktop picture could not be kept.");
    EXPECT_TRUE(pictures.sets.empty());
    EXPECT_TRUE(state().appliedWallpapers.empty());
}

TEST_F(WallpaperManagerTest, AnUnsavableRememberedPictureStopsTheChange) {
    // The state file cannot be written: a file stands where its folder should be.
    touch(temp.path() / "blocked");
    // A second store and manager, sharing the desktop and the resources with the fixture's. Saving
    // has to come before setting: if the picture were changed first, a failed save would leave no
    // way back to it.
    Store blocked(temp.path() / "blocked" / "state");
    WallpaperManager m(blocked, holders, &pictures, res);
    pictures.pictures[leftKey] = {userPicture, {}};
    std::optional<std::optional<WallpaperError>> outcome;
    m.apply(WallpaperID("snow"), {left}, [&](std::optional<WallpaperError> e) { outcome = std::move(e); });
    loop.runPending();
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_TRUE(pictures.sets.empty());
    EXPECT_EQ(pictures.pictures[leftKey].url, userPicture);
}

TEST_F(WallpaperManagerTest, StopsAtTheFirstRefusedScreen) {
    pictures.pictures[leftKey] = {userPicture, {}};
    pictures.refuseSet = "This desktop draws its own background, so Tevra cannot change it.";
    // The order within one screen shows here: the user's picture is saved, then the set is tried,
    // and the applied record comes only after it succeeds.
    const auto error = apply("snow", {left, right});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, pictures.refuseSet);
    // Remembered before the refusal, and kept; nothing recorded as applied.
    EXPECT_TRUE(state().savedWallpapers.contains(leftKey));
    EXPECT_TRUE(state().appliedWallpapers.empty());
}

}  // namespace
