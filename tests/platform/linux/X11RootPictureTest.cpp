// The root picture back end on a private X server split into two monitors, with a previous root
// picture set by hsetroot as a light desktop would.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Image.h"
#include "platform/linux/X11RootPicture.h"
#include "support/TempDir.h"
#include "support/XClient.h"
#include "support/XvfbServer.h"

using namespace tevra;
using namespace tevra::test;

namespace {

class X11RootPictureTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        m_server = XvfbServer::start("640x240x24", &why, 60);
        if (!m_server) GTEST_SKIP() << "needs an X server: " << why;
        if (!XvfbServer::has("xrandr") || !XvfbServer::has("hsetroot")) GTEST_SKIP() << "needs xrandr and hsetroot";
        ASSERT_TRUE(m_server->run({"xrandr", "--setmonitor", "*Left", "320/100x240/75+0+0", "screen"}));
        ASSERT_TRUE(m_server->run({"xrandr", "--setmonitor", "Right", "320/100x240/75+320+0", "none"}));
        c = xcb_connect(m_server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        left.number = internAtom(c, "Left");
        right.number = internAtom(c, "Right");
        pictures = std::make_unique<X11RootPicture>(m_server->display(), temp.path() / "PreviousDesktop");
    }
    void TearDown() override {
        if (c) xcb_disconnect(c);
    }

    uint32_t rootPixmap(const char* property = "_XROOTPMAP_ID") {
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, internAtom(c, property), XCB_ATOM_PIXMAP, 0, 1), nullptr);
        uint32_t id = r && xcb_get_property_value_length(r) == 4 ? *static_cast<uint32_t*>(xcb_get_property_value(r)) : 0;
        std::free(r);
        return id;
    }
    // The root picture's pixels, 0xRRGGBB, rows from the top.
    std::vector<uint32_t> rootPixels() {
        const uint32_t pixmap = rootPixmap();
        auto* r = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, 640, 240, ~0u), nullptr);
        std::vector<uint32_t> out;
        if (!r) return out;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
        for (int i = 0; i < 640 * 240; ++i) out.push_back(data[i] & 0xffffff);
        std::free(r);
        return out;
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px.at(size_t(y) * 640 + size_t(x)); }
    std::string solidPicture(const char* name, uint32_t rgb, int w, int h) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xff000000u | rgb);
        const auto path = temp.path() / name;
        EXPECT_TRUE(Image::fromPixels(w, h, pixels.data()).writePNG(path.string()));
        return fileURL(path.string());
    }
    bool pixmapExists(uint32_t id) {
        auto* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        std::free(r);
        return r != nullptr;
    }

    std::unique_ptr<XvfbServer> m_server;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    TempDir temp;
    Screen left, right;
    std::unique_ptr<X11RootPicture> pictures;
};

TEST_F(X11RootPictureTest, SetsOneMonitorRemembersItAndRestoresThePreviousPixelForPixel) {
    // No root picture yet: nothing to remember.
    EXPECT_FALSE(pictures->current(left, "display-L").picture);

    ASSERT_TRUE(m_server->run({"hsetroot", "-add", "#204060", "-add", "#c0e0ff", "-gradient", "30"}));
    const uint32_t theirs = rootPixmap();
    ASSERT_NE(theirs, 0u);
    const auto before = rootPixels();
    ASSERT_EQ(before.size(), 640u * 240u);

    // Their picture is read back as a copy of the monitor's region.
    const auto previous = pictures->current(left, "display-L");
    ASSERT_TRUE(previous.error.empty()) << previous.error;
    ASSERT_TRUE(previous.picture);
    const auto copyPath = pathOfFileURL(previous.picture->url);
    ASSERT_TRUE(copyPath);
    EXPECT_EQ(*copyPath, (temp.path() / "PreviousDesktop" / "display-L.png").string());

    // A 4:3 picture zoomed to fill the 320 × 240 monitor: only the left monitor changes.
    const std::string ours = solidPicture("ours.png", 0xd04020, 400, 300);
    const auto set = pictures->set(left, "display-L", ours, {3, true});
    ASSERT_TRUE(set.ok()) << set.error;
    const uint32_t mine = rootPixmap();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(rootPixmap("ESETROOT_PMAP_ID"), mine);
    const auto after = rootPixels();
    EXPECT_EQ(at(after, 10, 10), 0xd04020u);
    EXPECT_EQ(at(after, 319, 239), 0xd04020u);
    for (int y : {0, 120, 239})
        for (int x : {320, 500, 639}) EXPECT_EQ(at(after, x, y), at(before, x, y)) << x << "," << y;

    // Our own picture is known by its file; the other monitor still shows theirs.
    const auto now = pictures->current(left, "display-L");
    ASSERT_TRUE(now.picture);
    EXPECT_EQ(now.picture->url, ours);
    EXPECT_EQ(now.picture->options, (DesktopPictureOptions{3, true}));
    const auto other = pictures->current(right, "display-R");
    ASSERT_TRUE(other.picture);
    EXPECT_NE(other.picture->url, ours);

    // Restoring the copy brings the left monitor back exactly; our earlier pixmap is freed.
    ASSERT_TRUE(pictures->set(left, "display-L", previous.picture->url, {}).ok());
    EXPECT_FALSE(pixmapExists(mine));
    EXPECT_EQ(rootPixels(), before);
}

TEST_F(X11RootPictureTest, RefusesWhatItCannotShow) {
    ASSERT_TRUE(m_server->run({"hsetroot", "-solid", "#335577"}));
    const uint32_t theirs = rootPixmap();
    // Not a local file, and a file that is no picture.
    EXPECT_FALSE(pictures->set(left, "display-L", "http://example.org/a.png", {}).ok());
    EXPECT_FALSE(pictures->set(left, "display-L", fileURL((temp.path() / "missing.png").string()), {}).ok());
    // A monitor that is gone.
    Screen gone;
    gone.number = internAtom(c, "Nowhere");
    EXPECT_EQ(pictures->set(gone, "display-N", solidPicture("a.png", 0xff0000, 8, 8), {}).error,
              "The screen is not connected.");
    EXPECT_EQ(pictures->current(gone, "display-N").error, "The screen is not connected.");

    // A desktop window (a file manager's desktop) covering the monitor hides the root.
    const xcb_window_t desk = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, desk, root, 0, 0, 320, 240, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t type = internAtom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, desk, internAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, internAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1, &desk);
    syncWith(c);
    EXPECT_EQ(pictures->set(left, "display-L", solidPicture("b.png", 0xff0000, 8, 8), {}).error,
              "This desktop draws its own background, so Tevra cannot change it.");
    EXPECT_EQ(rootPixmap(), theirs);
    // The right monitor is not covered.
    EXPECT_TRUE(pictures->set(right, "display-R", solidPicture("c.png", 0x00ff00, 8, 8), {}).ok());

    // No copy can be kept (a file where the folder should be): no picture and an error.
    X11RootPicture blocked(m_server->display(), temp.path() / "b.png" / "PreviousDesktop");
    const auto current = blocked.current(left, "display-L");
    EXPECT_FALSE(current.picture);
    EXPECT_FALSE(current.error.empty());
}

// A root that showed no picture, only its background colour: our pictures on both monitors come off
// in one change (the root never holds a picture with one monitor put back and the other not), and
// one monitor alone gets the colour back while the other keeps ours.
TEST_F(X11RootPictureTest, ARootWithoutPictureGetsItsColourBackOnEveryMonitorAtOnce) {
    const uint32_t colour = 0x35506e;
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    syncWith(c);
    const std::vector<DesktopPictures::Target> both{{left, "display-L"}, {right, "display-R"}};
    auto applyBoth = [&] {
        ASSERT_TRUE(pictures->set(left, "display-L", solidPicture("l.png", 0xd04020, 8, 8), {}).ok());
        ASSERT_TRUE(pictures->set(right, "display-R", solidPicture("r.png", 0x20d040, 8, 8), {}).ok());
        ASSERT_NE(rootPixmap(), 0u);
    };
    applyBoth();

    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
    syncWith(c);
    ASSERT_TRUE(pictures->clearEach(both).ok());
    syncWith(c);
    const xcb_atom_t rootPicture = internAtom(c, "_XROOTPMAP_ID");
    int newPictures = 0, deleted = 0;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->atom == rootPicture) ++(p->state == XCB_PROPERTY_NEW_VALUE ? newPictures : deleted);
        }
        std::free(e);
    }
    EXPECT_EQ(newPictures, 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(rootPixmap(), 0u);
    auto* shown = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 640, 240, ~0u), nullptr);
    ASSERT_TRUE(shown);
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(shown));
    for (int x : {10, 319, 320, 630}) EXPECT_EQ(px[120 * 640 + x] & 0xffffff, colour) << x;
    std::free(shown);

    applyBoth();
    ASSERT_TRUE(pictures->clearEach({{left, "display-L"}}).ok());
    const auto partly = rootPixels();
    EXPECT_EQ(at(partly, 10, 10), colour);
    EXPECT_EQ(at(partly, 319, 239), colour);
    EXPECT_EQ(at(partly, 320, 0), 0x20d040u);
    EXPECT_EQ(at(partly, 639, 239), 0x20d040u);
}

}  // namespace
