/*
 * Drives the Dock watcher and its reader against a fake accessibility tree. Reads run at once on
 * an inline queue, but their answers wait for the virtual main loop, so a test can act between a
 * read and its answer. The fixture tests cover the watcher's switching, permission and restart
 * handling; the last two call the reader directly to see when it keeps, replaces or drops what it
 * knows.
 */
#include <gtest/gtest.h>

#include "stage/DockAXReader.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::VirtualMainLoop;

namespace {

// An element here is simply the process id it was found for. Changing livePid therefore makes an
// already held element stale, as a restarted Dock would, and the counters show which steps a read
// really took.
struct FakeDockTree : DockAccessibility {
    std::optional<Rect> frame = Rect(100, 1000, 800, 60);
    std::vector<double> widths;
    int32_t livePid = 10;
    int finds = 0, frames = 0, itemReads = 0;

    std::optional<Element> findList(int32_t pid) override {
        ++finds;
        if (pid != livePid) return std::nullopt;
        return Element(pid);
    }
    std::optional<Rect> listFrame(Element list) override {
        ++frames;
        if (int32_t(list) != livePid) return std::nullopt;
        return frame;
    }
    std::vector<double> applicationItemWidths(Element) override {
        ++itemReads;
        return widths;
    }
};

class DockAXFixture : public testing::Test {
protected:
    DockAXFixture() {
        // The factory is shared by the whole process, so it is set before the watcher is made and
        // put back in the destructor.
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
        tree = std::make_shared<FakeDockTree>();
        DockAXWatcher::Environment env;
        env.isTrusted = [this] { return trusted; };
        // Follows livePid, so the old process stops existing in the same moment the new one can be
        // found.
        env.processExists = [this](int32_t pid) { return pid == tree->livePid; };
        env.findDock = [this]() -> std::optional<int32_t> {
            if (!dockRunning) return std::nullopt;
            return tree->livePid;
        };
        watcher = DockAXWatcher::make(env, tree);
        watcher->onChange = [this] { ++changes; };
    }
    ~DockAXFixture() override { SerialQueue::setFactory({}); }

    VirtualMainLoop loop;
    std::shared_ptr<FakeDockTree> tree;
    std::shared_ptr<DockAXWatcher> watcher;
    bool trusted = true, dockRunning = true;
    int changes = 0;
};

}  // namespace

TEST_F(DockAXFixture, OneReadInFlightAndLateAnswersAfterOff) {
    watcher->setOn(true);
    watcher->poll();  // the first read has not answered yet
    EXPECT_EQ(tree->frames, 1);
    loop.runPending();
    ASSERT_TRUE(watcher->reading());
    EXPECT_EQ(watcher->reading()->bar, Rect(100, 1000, 800, 60));
    EXPECT_EQ(changes, 1);

    // The frame differs from the first one, so the late answer would show up as a third change if
    // it were accepted after switching off.
    tree->frame = Rect(50, 1000, 900, 60);
    watcher->poll();
    watcher->setOn(false);  // clears the reading at once
    EXPECT_EQ(changes, 2);
    loop.runPending();  // the late answer only clears the flight
    EXPECT_FALSE(watcher->reading());
    // The flight must end even though its answer is thrown away; otherwise no later read could
    // start.
    EXPECT_FALSE(watcher->inFlight());
    EXPECT_EQ(changes, 2);
}

TEST_F(DockAXFixture, RevokedAccessClearsOnce) {
    watcher->setOn(true);
    loop.runPending();
    trusted = false;
    watcher->poll();
    watcher->poll();
    EXPECT_FALSE(watcher->reading());
    // One change for the first reading and one for clearing it. The second poll finds nothing left
    // to clear and stays silent, and no main loop turn is needed for the clearing.
    EXPECT_EQ(changes, 2);
}

TEST_F(DockAXFixture, DockRestartIsFoundAgain) {
    watcher->setOn(true);
    loop.runPending();
    tree->livePid = 11;  // old pid gone; the list element stops answering
    watcher->poll();
    loop.runPending();
    EXPECT_TRUE(watcher->reading());
    // The frame is the same before and after the restart, so a reading alone could be the old one.
    // The second lookup shows that the new process was really searched for.
    EXPECT_GE(tree->finds, 2);
}

TEST(DockAXReader, SmallMovesAreUnchangedAndDisagreeingIconsKeepTheLastReading) {
    VirtualMainLoop loop;
    auto tree = std::make_shared<FakeDockTree>();
    DockAXReader reader(tree);
    struct Step {
        const char* name;
        double x;
        std::vector<double> widths;
        std::optional<double> expectedX;
        bool examined;
    } steps[] = {
        {"first", 100, {48, 48.5}, 100, true},
        {"moved0.4", 100.4, {10, 60}, 100, false},  // unchanged frame: icons not examined
        {"moved0.5", 100.9, {10, 60}, 100, true},    // examined, icons disagree: old reading stays
        {"agreeAgain", 120, {48, 48}, 120, true},
    };
    for (const auto& s : steps) {
        tree->frame = Rect(s.x, 1000, 800, 60);
        tree->widths = s.widths;
        // The count is cumulative, so each step compares it with its own starting value.
        const int before = tree->itemReads;
        const auto r = DockAXReaderTestAccess::readOnQueue(reader, 10);
        ASSERT_EQ(r.has_value(), s.expectedX.has_value()) << s.name;
        EXPECT_EQ(r->bar.minX(), *s.expectedX) << s.name;
        EXPECT_EQ(tree->itemReads > before, s.examined) << s.name;
    }
}

TEST(DockAXReader, EmptyFrameForgetsTheElement) {
    VirtualMainLoop loop;
    auto tree = std::make_shared<FakeDockTree>();
    DockAXReader reader(tree);
    // A list with no width gives no reading and also drops the element, so the next read has to
    // look it up again. That is the second find counted below.
    tree->frame = Rect(0, 0, 0, 60);
    EXPECT_FALSE(DockAXReaderTestAccess::readOnQueue(reader, 10));
    tree->frame = Rect(0, 0, 500, 60);
    EXPECT_TRUE(DockAXReaderTestAccess::readOnQueue(reader, 10));
    EXPECT_EQ(tree->finds, 2);
    EXPECT_FALSE(DockAXReaderTestAccess::readOnQueue(reader, 0));  // no process: nothing to find
}
