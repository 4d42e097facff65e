/*
 * Runs the wallpapers model against a store in a temporary folder, with fake screens and fake
 * desktop pictures in place of the real desktop. The fixture writes small image files and connects
 * two screens before a test builds its model. A request such as apply or restore finishes when the
 * test runs the virtual main loop, so results are read after that and the busy state before it.
 * Outcomes are checked through the model's message, the sets the fake pictures recorded, and the
 * store.
 */
#include <gtest/gtest.h>

#include "events/WallpapersModel.h"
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

EventProgram program() {
    // The entries cover the different lock cases: two wallpapers without a collectible, one
    // granted by a single door, one whose collectible two events grant (nye is listed before
    // door9, so order decides its caption), and one whose collectible no event grants.
    EventProgram p;
    p.id = "test";
    p.events = {{"door7", CalendarEvent::Advent{7}, 12, 7, CollectibleID("c7")},
                {"nye", CalendarEvent::Holiday{"New Year's Eve"}, 12, 31, CollectibleID("cNye")},
                {"door9", CalendarEvent::Advent{9}, 12, 9, CollectibleID("cNye")}};
    p.wallpapers = {{WallpaperID("w_free"), "Free", std::nullopt},
                    {WallpaperID("w_door"), "Door", CollectibleID("c7")},
                    {WallpaperID("w_missing"), "Missing", std::nullopt},
                    {WallpaperID("w_holiday"), "Holiday", CollectibleID("cNye")},
                    {WallpaperID("w_unknown"), "Unknown", CollectibleID("nowhere")}};
    return p;
}

class WallpapersModelTest : public testing::Test {
protected:
    WallpapersModelTest() {
        // w_missing gets no file although the program lists it, and a_extra gets a file although
        // the program does not. The listing test depends on both gaps.
        for (const char* id : {"w_free", "w_door", "w_holiday", "w_unknown", "a_extra"})
            WallpaperManager::placeholderImage(WallpaperID(id), 32, 18)
                ->writePNG((res / "Wallpapers" / (std::string(id) + ".png")).string());
        screens.setScreens({FakeScreens::make(1, {0, 0, 1280, 800}), FakeScreens::make(2, {1280, 0, 1280, 800})});
        loop.runPending();
    }

    std::shared_ptr<WallpapersModel> make() { return WallpapersModel::make(program(), store, &screens, &pictures, res); }
    std::vector<std::string> ids(const std::vector<WallpaperInfo>& list) {
        std::vector<std::string> out;
        for (const auto& w : list) out.push_back(w.id.rawValue);
        return out;
    }
    // The door id given here matches no event of program(), so a wallpaper unlocks because the
    // collectible is owned, not because a particular event was opened.
    void own(const char* collectible) { store.openDoor("door", 2025, CollectibleID(collectible), 0); }
    // The callback is expected after a failed apply as well as a successful one; the tests with a
    // refused set and an unplugged screen rely on that. It writes to a local variable, so it has
    // to run inside runPending.
    void applyAndWait(WallpapersModel& model) {
        bool done = false;
        model.apply([&] { done = true; });
        loop.runPending();
        ASSERT_TRUE(done);
    }

    InlineQueues queues;
    VirtualMainLoop loop;
    // Declaration order matters here: res and store are initialised from temp, and because members
    // are destroyed in reverse, the store is gone before its folder.
    TempDir temp;
    fs::path res = temp.path() / "res";
    Store store{temp.path() / "data"};
    FakeScreens screens;
    FakeDesktopPictures pictures;
    std::string key1 = WallpaperManager::displayKey(1), key2 = WallpaperManager::displayKey(2);
};

TEST_F(WallpapersModelTest, ListsTheProgramsFilesThenTheOthers) {
    auto model = make();
    EXPECT_EQ(ids(model->wallpapers()),
              (std::vector<std::string>{"w_free", "w_door", "w_holiday", "w_unknown", "a_extra"}));
    // a_extra would sort before the w_ names, so its last place shows that program order comes
    // first and other files follow. With no program entry, its title is the file's name without
    // the extension, and it needs no collectible.
    const WallpaperInfo extra = model->wallpapers().back();
    EXPECT_EQ(extra.title, "a_extra");
    EXPECT_TRUE(model->isUnlocked(extra));

    EXPECT_EQ(model->target(), "all");
    // The names are read back from the model itself, so this checks the keys and their order but
    // not the wording of the screen names.
    EXPECT_EQ(model->screens(), (std::vector<WallpapersModel::ScreenChoice>{
                                    {"all", "All Screens"}, {key1, model->screens()[1].name}, {key2, model->screens()[2].name}}));
}

TEST_F(WallpapersModelTest, LocksFollowOwnershipAndNameTheirDoorOrDate) {
    auto model = make();
    const auto list = model->wallpapers();
    EXPECT_EQ(model->lockCaption(std::nullopt), "Locked");
    EXPECT_EQ(model->lockCaption(CollectibleID("c7")), "Unlocks with door 7");
    // The first event granting it wins: the holiday, written month/day.
    EXPECT_EQ(model->lockCaption(CollectibleID("cNye")), "Unlocks on 12/31");
    EXPECT_EQ(model->lockCaption(CollectibleID("nowhere")), "Locked");

    model->setSelection(WallpaperID("w_door"));
    EXPECT_FALSE(model->canApply());
    // The selection stays as it was and the loop is not run, so canApply has to take the new
    // ownership into account at once.
    own("c7");
    EXPECT_TRUE(model->canApply());
    model->setSelection(WallpaperID("w_missing"));  // not in the list: no file
    EXPECT_FALSE(model->canApply());
    model->setSelection(std::nullopt);
    EXPECT_FALSE(model->canApply());
}

TEST_F(WallpapersModelTest, AppliesRestoresAndSaysSo) {
    auto model = make();
    pictures.pictures[key1] = {"file:///home/u/lake.png", {}};
    model->setSelection(WallpaperID("w_free"));
    model->setTarget(key1);
    model->apply();
    // Busy until the prepared file comes back: a second request is ignored.
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(model->message(), "Applying\u2026");
    EXPECT_FALSE(model->canApply());
    model->apply();
    loop.runPending();
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->message(), "Wallpaper set.");
    // One target screen and two apply calls give one set; a second request that got through would
    // make it two.
    EXPECT_EQ(pictures.sets.size(), 1u);
    EXPECT_TRUE(model->isApplied(WallpaperID("w_free")));

    model->restore();
    loop.runPending();
    EXPECT_EQ(model->message(), "Previous wallpaper restored.");
    // The first restore used up the remembered picture, so this one finds nothing for the same
    // screen.
    model->restore();
    loop.runPending();
    EXPECT_EQ(model->message(), "Nothing to restore on this screen.");

    // From here the fake turns down sets with this text, and the model puts its own prefix in
    // front of it. Selection and target still stand from the first apply.
    pictures.refuseSet = "The screen is not connected.";
    applyAndWait(*model);
    EXPECT_EQ(model->message(), "Couldn't set the wallpaper: The screen is not connected.");
    // A remembered picture is written straight into the store, so that restore gets as far as the
    // refused set instead of stopping at "Nothing to restore".
    store.update([&](PersistedState& s) { s.savedWallpapers[key1] = {"file:///home/u/lake.png", {}, {}}; });
    model->restore();
    loop.runPending();
    EXPECT_EQ(model->message(), "Couldn't restore: The screen is not connected.");
}

TEST_F(WallpapersModelTest, AnUnpluggedTargetIsReportedThenFallsBackToAll) {
    auto model = make();
    model->setSelection(WallpaperID("w_free"));
    model->setTarget(key2);
    screens.remove(2);
    // Before the views refresh the screens, the chosen screen is simply gone.
    applyAndWait(*model);
    EXPECT_EQ(model->message(), "Couldn't set the wallpaper: the screen is not connected.");
    // The model gives up before asking for a picture to be set, so the fake records nothing.
    EXPECT_TRUE(pictures.sets.empty());
    model->restore();
    loop.runPending();
    EXPECT_EQ(model->message(), "Nothing to restore on this screen.");
    // Refreshing drops the lost target. The list then holds "all" and the one remaining screen,
    // hence two entries.
    model->refreshScreens();
    EXPECT_EQ(model->target(), "all");
    EXPECT_EQ(model->screens().size(), 2u);
}

TEST_F(WallpapersModelTest, LoadsEachThumbnailOnce) {
    auto model = make();
    bool done = false;
    model->loadThumbnails([&] { done = true; });
    loop.runPending();
    ASSERT_TRUE(done);
    // Five files exist for the six wallpapers known by program or folder; w_missing has no picture
    // to load.
    ASSERT_EQ(model->thumbnails().size(), 5u);
    const Image& first = model->thumbnails().at(WallpaperID("w_free"));
    // Shipped files are small here (32 pixels), so they come at their own size, at scale 2.
    EXPECT_EQ(first.pixelWidth(), 32);
    EXPECT_EQ(first.scale(), 2);
    // The identity is noted before the second load and compared afterwards. A picture decoded
    // again would have the same size and scale, so those could not reveal a repeated load.
    const void* identity = first.identity();
    model->loadThumbnails();
    loop.runPending();
    EXPECT_EQ(model->thumbnails().at(WallpaperID("w_free")).identity(), identity);
}

}  // namespace
