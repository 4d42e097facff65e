// Replies asked for without waiting reach their callback only while the callback's owner lives: an
// owner destroyed with requests on their way (the window model at quit, the screens after a
// monitor change) is never called back, and the replies are still read. Skips without Xvfb.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11WindowModel.h"
#include "support/XvfbServer.h"

namespace tevra {
namespace {

using test::XvfbServer;

class X11PendingRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        m_server = XvfbServer::start("1280x800x24", &why, 60);
        if (!m_server) GTEST_SKIP() << "the real desktop backend needs an X server: " << why;
        m_conn = X11Connection::open(m_server->display().c_str());
        ASSERT_TRUE(m_conn);
    }

    // A few windows on the root, so that a model has per-window reads on their way.
    void makeWindows(int count) {
        xcb_connection_t* x = m_conn->raw();
        for (int i = 0; i < count; ++i) {
            const xcb_window_t w = xcb_generate_id(x);
            xcb_create_window(x, XCB_COPY_FROM_PARENT, w, m_conn->root(), int16_t(10 * i), 10, 50, 50, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(x, w);
        }
        std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    }

    std::unique_ptr<XvfbServer> m_server;
    std::shared_ptr<X11Connection> m_conn;
};

// An object that asks the server and counts its answers outside itself, so that an answer
// reaching it after its end shows without ASan.
struct Asker {
    explicit Asker(int& answers) : answers(&answers) {}
    void ask(X11Connection& c) {
        const auto geometry = xcb_get_geometry(c.raw(), c.root());
        c.whenReplied<xcb_get_geometry_reply_t>(geometry.sequence, lifetime,
                                                [this, a = answers](const xcb_get_geometry_reply_t*) { ++*a, ++own; });
        c.requestMonitors(lifetime, [this, a = answers](std::vector<X11Monitor> monitors) {
            ++*a, ++own;
            EXPECT_FALSE(monitors.empty());
        });
        xcb_flush(c.raw());
    }
    int* answers;
    int own = 0;
    Lifetime lifetime;
};

TEST_F(X11PendingRepliesTest, OnlyTheOwnersStillAliveHearTheirAnswers) {
    int keptAnswers = 0, goneAnswers = 0;
    auto kept = std::make_unique<Asker>(keptAnswers);
    auto gone = std::make_unique<Asker>(goneAnswers);
    // Interleaved, so that the dropped callbacks sit between delivered ones.
    kept->ask(*m_conn);
    gone->ask(*m_conn);
    kept->ask(*m_conn);
    gone.reset();
    m_conn->awaitReplies();
    EXPECT_EQ(keptAnswers, 4);
    EXPECT_EQ(kept->own, 4);
    EXPECT_EQ(goneAnswers, 0) << "a callback reached an owner destroyed before its reply came";
    EXPECT_FALSE(m_conn->hasPendingReplies()) << "the dropped callbacks' replies must still be read";
}

TEST_F(X11PendingRepliesTest, AWindowModelDestroyedWithReadsOnTheirWayIsNotCalledBack) {
    makeWindows(6);
    auto model = std::make_unique<X11WindowModel>(m_conn);
    model->start(X11WindowModel::Wait::No);  // the root's tree and properties: on their way
    ASSERT_TRUE(m_conn->hasPendingReplies());
    model.reset();  // a bare `this` in those callbacks would now point at freed memory (ASan)
    m_conn->awaitReplies();
    EXPECT_FALSE(m_conn->hasPendingReplies());

    // The connection goes on serving a model made afterwards.
    X11WindowModel next(m_conn);
    next.start(X11WindowModel::Wait::Yes);
    EXPECT_GE(next.rootChildren().size(), 6u);
}

}  // namespace
}  // namespace tevra
