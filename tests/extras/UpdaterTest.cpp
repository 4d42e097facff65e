/*
 * Checks that the updater runs only with a complete configuration and that it passes on the
 * framework's can-check flag. Updater::make reads an info dictionary and takes over a controller;
 * if the feed and the public key both hold text it starts the controller and observes it,
 * otherwise it logs one line and stays idle. Reports from the controller reach the updater's own
 * flag on a later turn of the main loop, so the tests run the loop before they look. The version
 * text is built from the same kind of dictionary.
 */
#include <gtest/gtest.h>

#include "extras/BuildInfo.h"
#include "extras/Updater.h"
#include "platform/Log.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// An update framework's controller whose can-check flag the test sets; it reports changes the
// way a framework does, once with the initial value and on every change.
class FakeController final : public UpdaterController {
public:
    void startUpdater() override { ++starts; }
    bool canCheckForUpdates() const override { return canCheck; }
    Subscription observeCanCheck(std::function<void()> changed) override {
        observer = std::move(changed);
        observer();
        // Ending the subscription empties observer, after which setCanCheck changes the flag and
        // reports to nobody.
        return Subscription([this] { observer = nullptr; });
    }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    void checkForUpdates() override { ++checks; }

    // The flag is stored before the report goes out, because the callback carries no value and its
    // receiver has to ask for the new one.
    void setCanCheck(bool v) {
        canCheck = v;
        if (observer) observer();
    }

    int starts = 0, checks = 0;
    bool canCheck = false, automatic = true;
    std::function<void()> observer;
};

// Part of the logged line, compared as text; a rewording in the updater has to be repeated here.
constexpr const char* kMissing = "the signing key or the feed address is missing";

}  // namespace

// Line breaks count as text, unlike spaces and tabs. A value of another type counts as absent, and
// so does everything when there is no dictionary.
TEST(UpdaterTest, InfoValuesMustHoldTextBesidesSpacesAndTabs) {
    const InfoDictionary info{{"blank", std::string()},       {"spaces", std::string(" \t  \t")},
                              {"breaks", std::string("\n\r")}, {"padded", std::string("  x\t")},
                              {"number", int64_t(3)},          {"flag", true}};
    const std::pair<const char*, bool> cases[] = {{"blank", false}, {"spaces", false}, {"breaks", true},
                                                  {"padded", true}, {"number", false}, {"flag", false},
                                                  {"absent", false}};
    for (const auto& [key, present] : cases) EXPECT_EQ(Updater::hasInfoValue(&info, key), present) << key;
    EXPECT_FALSE(Updater::hasInfoValue(nullptr, "padded"));
}

TEST(UpdaterTest, WithoutBothKeysNothingStartsAndOneLineSaysWhy) {
    test::VirtualMainLoop loop;
    const InfoDictionary feedOnly{{Updater::kFeedKey, std::string("https://example.org/feed")}};
    const InfoDictionary blankFeed{{Updater::kFeedKey, std::string(" \t")},
                                   {Updater::kPublicKeyKey, std::string("key")}};
    // The cast gives all three entries the same pointer type, without which the list's element
    // type could not be deduced.
    for (const InfoDictionary* info : {&feedOnly, &blankFeed, static_cast<const InfoDictionary*>(nullptr)}) {
        // A new capture for each pass, so that the single expected message belongs to this pass.
        LogCapture log;
        auto controller = std::make_unique<FakeController>();
        // Taken before the move: the object stays where it is while its ownership passes to the
        // updater.
        FakeController& fake = *controller;
        auto updater = Updater::make(info, std::move(controller));
        // Gives anything queued for later its chance to run, so the checks below also catch a
        // delayed start.
        loop.runPending();
        EXPECT_FALSE(updater->isConfigured());
        EXPECT_EQ(fake.starts, 0);
        EXPECT_FALSE(fake.observer) << "no observation";
        EXPECT_FALSE(updater->canCheckForUpdates());
        EXPECT_EQ(log.messages().size(), 1u);
        EXPECT_TRUE(log.contains(kMissing));
    }
}

TEST(UpdaterTest, OurBuildsHaveNoFeedSoUpdatesStayOff) {
    LogCapture log;
    // No controller is needed here, as an unconfigured updater does not start one.
    auto updater = Updater::make(&BuildInfo::info(), nullptr);
    EXPECT_FALSE(updater->isConfigured());
    EXPECT_TRUE(log.contains(kMissing));
}

TEST(UpdaterTest, ConfiguredItStartsAndMirrorsTheFlagOnTheMainLoop) {
    test::VirtualMainLoop loop;
    const InfoDictionary info{{Updater::kFeedKey, std::string("https://example.org/feed")},
                              {Updater::kPublicKeyKey, std::string("key")}};
    auto controller = std::make_unique<FakeController>();
    FakeController& fake = *controller;
    // Set before make, so that the very first report already stands for true and the mirrored flag
    // has something to change to.
    fake.canCheck = true;
    auto updater = Updater::make(&info, std::move(controller));
    EXPECT_TRUE(updater->isConfigured());
    EXPECT_EQ(fake.starts, 1);
    EXPECT_FALSE(updater->canCheckForUpdates()) << "nothing mirrored before the next turn";
    loop.runPending();
    EXPECT_TRUE(updater->canCheckForUpdates());
    fake.setCanCheck(false);
    loop.runPending();
    EXPECT_FALSE(updater->canCheckForUpdates());

    // A report that arrives after the updater is gone does nothing.
    fake.setCanCheck(true);
    updater.reset();
    loop.runPending();
}

// Each half falls back by itself: a missing build gives "2.1 (?)", and a version stored as the
// number 2 is not text and gives "? (9)".
TEST(UpdaterTest, VersionTextFallsBackToQuestionMarks) {
    const InfoDictionary both{{"CFBundleShortVersionString", std::string("2.1")},
                              {"CFBundleVersion", std::string("57")}};
    const InfoDictionary noBuild{{"CFBundleShortVersionString", std::string("2.1")}};
    const InfoDictionary wrongType{{"CFBundleShortVersionString", int64_t(2)}, {"CFBundleVersion", std::string("9")}};
    const InfoDictionary empty;
    EXPECT_EQ(versionText(&both), "2.1 (57)");
    EXPECT_EQ(versionText(&noBuild), "2.1 (?)");
    EXPECT_EQ(versionText(&wrongType), "? (9)");
    EXPECT_EQ(versionText(&empty), "? (?)");
    EXPECT_EQ(versionText(nullptr), "? (?)");
    // The build itself knows its project version.
    EXPECT_NE(versionText(&BuildInfo::info()).front(), '?');
}
