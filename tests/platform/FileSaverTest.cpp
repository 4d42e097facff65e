#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "platform/BackgroundSaves.h"
#include "platform/FileSaver.h"
#include "platform/Files.h"
#include "platform/SerialQueue.h"
#include "support/InlineQueues.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// A writer whose jobs wait until the test lets them run, as a busy disk would make them.
class HeldQueue final : public SerialQueue {
public:
    explicit HeldQueue(std::shared_ptr<std::deque<Job>> jobs) : m_jobs(std::move(jobs)) {}
    void dispatch(Job job) override { m_jobs->push_back(std::move(job)); }
    const std::string& name() const override { return m_name; }

private:
    std::shared_ptr<std::deque<Job>> m_jobs;
    std::string m_name = "held";
};

FileSaver::Compose bytes(std::string text, int* composed = nullptr) {
    return [text = std::move(text), composed](const std::optional<std::string>&) {
        if (composed) ++*composed;
        return std::optional<std::string>(text);
    };
}

struct SaverFixture {
    SaverFixture() { setSavesInBackground(true); }
    ~SaverFixture() { setSavesInBackground(false); }
    test::VirtualMainLoop loop;
    test::InlineQueues queues;
    test::TempDir temp;
    fs::path blocker = temp.path() / "app";  // a file where the folder should be: every write fails
    fs::path file = blocker / "state.json";
    std::vector<FileSaver::Outcome> outcomes;
    std::unique_ptr<FileSaver> saver = std::make_unique<FileSaver>(
        file, "state", FileMode::Shared, [this](const FileSaver::Outcome& o) { outcomes.push_back(o); });

    void block() { ASSERT_TRUE(atomicWrite(blocker, "not a folder")); }
    void unblock() { fs::remove(blocker); }
    std::string onDisk() const { return readFile(file).value_or("<none>"); }
};

}  // namespace

// Dragging a slider hands over a save per frame; the writer writes only the newest, once.
TEST(FileSaver, SavesWaitingForTheWriterAreCoalescedIntoTheNewest) {
    test::VirtualMainLoop loop;
    auto jobs = std::make_shared<std::deque<SerialQueue::Job>>();
    SerialQueue::setFactory([jobs](const std::string&) { return std::make_unique<HeldQueue>(jobs); });
    setSavesInBackground(true);
    test::TempDir temp;
    const fs::path file = temp.path() / "settings.json";
    int composed = 0;
    {
        FileSaver saver(file, "settings", FileMode::Shared, {});
        for (int i = 0; i < 60; ++i) saver.save(bytes(std::to_string(i), &composed));
        EXPECT_EQ(jobs->size(), 1u);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(saver.hasUnsaved());
        auto job = std::move(jobs->front());
        jobs->pop_front();
        job();
        EXPECT_EQ(composed, 1);
        EXPECT_EQ(readFile(file), "59");
        loop.runPending();
        EXPECT_FALSE(saver.hasUnsaved());
    }
    setSavesInBackground(false);
    SerialQueue::setFactory({});
}

// A failed save is not left waiting for the next change: it is tried again after 1, 2, 4 ... s,
// and the log hears of it once per reason.
TEST(FileSaver, AFailedSaveIsTriedAgainWithBackOffAndReportedOncePerReason) {
    SaverFixture f;
    f.block();
    f.saver->save(bytes("kept"));
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_FALSE(f.outcomes[0].ok);
    EXPECT_TRUE(f.outcomes[0].newReason);

    f.loop.advance(0.9);
    EXPECT_EQ(f.outcomes.size(), 1u) << "tried again before the back-off";
    f.loop.advance(0.2);
    ASSERT_EQ(f.outcomes.size(), 2u);
    EXPECT_FALSE(f.outcomes[1].newReason) << "the same reason is reported once";
    f.loop.advance(1.8);  // the first retry ran at 1 s
    EXPECT_EQ(f.outcomes.size(), 2u) << "the second retry waits 2 s";
    f.loop.advance(0.2);
    ASSERT_EQ(f.outcomes.size(), 3u);

    // Another reason: the folder is there, but the file's place holds a folder.
    f.unblock();
    fs::create_directories(f.file);
    f.loop.advance(4.1);
    ASSERT_EQ(f.outcomes.size(), 4u);
    EXPECT_TRUE(f.outcomes[3].newReason) << f.outcomes[3].error;

    // Space is back: the next retry writes it, and says it recovered.
    fs::remove(f.file);
    f.loop.advance(FileSaver::retryDelay(4) + 0.1);
    ASSERT_EQ(f.outcomes.size(), 5u);
    EXPECT_TRUE(f.outcomes[4].ok);
    EXPECT_TRUE(f.outcomes[4].recovered);
    EXPECT_EQ(f.onDisk(), "kept");
    f.loop.advance(120);
    EXPECT_EQ(f.outcomes.size(), 5u) << "no retry after a success";
}

TEST(FileSaver, BackOffGrowsToAMinute) {
    const double expected[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
    for (int failures = 1; failures <= 9; ++failures)
        EXPECT_EQ(FileSaver::retryDelay(failures), expected[failures - 1]) << failures;
}

// Quitting before the retry still saves what failed, once the disk allows it.
TEST(FileSaver, AFailedSaveIsTriedOnceMoreAtQuit) {
    SaverFixture f;
    f.block();
    f.saver->save(bytes("first"));
    f.saver->save(bytes("last change"));
    ASSERT_FALSE(f.outcomes.empty());
    EXPECT_FALSE(f.outcomes.back().ok);
    f.unblock();
    f.saver.reset();  // the quit: no loop turn in between
    EXPECT_EQ(f.onDisk(), "last change");
    EXPECT_TRUE(f.outcomes.back().ok);
}

// The writer composes under the file's lock from what is on disk, so another instance's save in
// between is seen; nothing to write leaves the file alone.
TEST(FileSaver, ComposeSeesTheFileAsItIsOnDisk) {
    SaverFixture f;
    fs::create_directories(f.file.parent_path());
    ASSERT_TRUE(atomicWrite(f.file, "theirs"));
    std::optional<std::string> seen;
    f.saver->save([&](const std::optional<std::string>& onDisk) {
        seen = onDisk;
        return std::optional<std::string>(*onDisk + "+mine");
    });
    EXPECT_EQ(seen, "theirs");
    EXPECT_EQ(f.onDisk(), "theirs+mine");
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_EQ(f.outcomes[0].onFile, "theirs+mine");
    f.saver->save([](const std::optional<std::string>&) { return std::optional<std::string>(); });
    EXPECT_EQ(f.onDisk(), "theirs+mine");
    EXPECT_TRUE(fs::exists(FileSaver::lockFile(f.file)));
}
