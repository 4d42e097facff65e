// The named pointers of a real X server (Xvfb) with the Adwaita cursor theme: a client shows a
// pointer it loaded by name, as toolkits do, and the test reads back the picture the server shows.
// Skips when Xvfb or the theme is missing.

#include <gtest/gtest.h>

#include "QtTestApp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/X11CursorRegistry.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace tevra {
namespace {

struct Shown {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    friend bool operator==(const Shown&, const Shown&) = default;
};

class X11CursorRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtTestApp();
        std::string why;
        m_server = test::XvfbServer::start("640x480x24", &why);
        if (!m_server) GTEST_SKIP() << "the cursor registry needs an X server: " << why;
        m_client = XOpenDisplay(m_server->display().c_str());
        ASSERT_TRUE(m_client);
        m_registry = std::make_unique<X11CursorRegistry>(m_server->display().c_str());
        ASSERT_TRUE(m_registry->available()) << "Xvfb has XFixes and RENDER";
        if (!m_registry->copy("left_ptr")) GTEST_SKIP() << "no cursor theme with left_ptr (adwaita-icon-theme)";
    }
    void TearDown() override {
        m_registry.reset();
        if (m_client) XCloseDisplay(m_client);
    }

    // A window over the whole screen with a pointer the client loads from the theme by name, and
    // the pointer inside it: what a program does when it shows its own pointer.
    Window showClientCursor(const char* name) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        const Window root = DefaultRootWindow(m_client);
        const Window w = XCreateWindow(m_client, root, 0, 0, 640, 480, 0, CopyFromParent, InputOnly, CopyFromParent,
                                       CWOverrideRedirect, &a);
        XDefineCursor(m_client, w, XcursorLibraryLoadCursor(m_client, name));
        XMapRaised(m_client, w);
        XWarpPointer(m_client, None, w, 0, 0, 0, 0, 10 + m_windows, 10);
        ++m_windows;
        XSync(m_client, False);
        return w;
    }
    Shown shown() {
        XSync(m_client, False);
        XFixesCursorImage* image = XFixesGetCursorImage(m_client);
        if (!image) return {};
        Shown s{image->name ? image->name : "", image->width, image->height, {}};
        for (int i = 0; i < image->width * image->height; ++i) s.pixels.push_back(uint32_t(image->pixels[i]));
        XFree(image);
        return s;
    }
    // Lets the notices of the client's changes reach the registry's connection.
    // The client's requests are handled, then the registry's round trip puts every notice they
    // caused in its queue: no wait on the clock, also on a busy machine.
    int settle() {
        XSync(m_client, False);
        m_registry->sync();
        const int resent = m_registry->processEvents();
        // What it sent again travels on its own connection: let the server take it before the
        // client looks at the pointer.
        m_registry->sync();
        return resent;
    }
    static CursorPictures solid(int side, uint32_t argb) {
        std::vector<uint32_t> pixels(size_t(side) * side, argb);
        return {double(side), double(side), 1, 1, 1, 1, {Image::fromPixels(side, side, pixels.data())}};
    }
    static Shown solidShown(const std::string& name, int side, uint32_t argb) {
        return {name, side, side, std::vector<uint32_t>(size_t(side) * side, argb)};
    }

    test::ScopedEnv m_theme{"XCURSOR_THEME", "Adwaita"};
    test::ScopedEnv m_size{"XCURSOR_SIZE", "24"};
    std::unique_ptr<test::XvfbServer> m_server;
    Display* m_client = nullptr;
    std::unique_ptr<X11CursorRegistry> m_registry;
    int m_windows = 0;
};

TEST_F(X11CursorRegistryTest, RegisterReplacesThePointerInUseAndTheCopiedOriginalPutsItBack) {
    showClientCursor("left_ptr");
    const Shown before = shown();
    ASSERT_EQ(before.name, "left_ptr");
    const auto original = m_registry->copy("left_ptr");
    ASSERT_TRUE(original);
    EXPECT_EQ(original->frames, 1);
    ASSERT_EQ(original->images.size(), 1u);
    EXPECT_EQ(original->images[0].pixelWidth(), before.width);
    EXPECT_FALSE(m_registry->copy("no-such-pointer"));

    // The picture nearest the wanted size is chosen, then scaled to it.
    CursorPictures red = solid(16, 0xffff0000);
    red.images.insert(red.images.begin(), solid(64, 0xff00ff00).images[0]);
    ASSERT_TRUE(m_registry->registerCursor("left_ptr", red));
    EXPECT_EQ(shown(), solidShown("left_ptr", 16, 0xffff0000));

    ASSERT_TRUE(m_registry->registerCursor("left_ptr", *original));
    EXPECT_EQ(shown(), before);
}

TEST_F(X11CursorRegistryTest, HeldNamesReachPointersMadeLaterWithOneResendEach) {
    ASSERT_TRUE(m_registry->registerCursor("left_ptr", solid(16, 0xff0000ff)));
    m_registry->hold({"left_ptr"});
    settle();
    // A program that loads its pointer after the change gets the theme's, until the registry
    // sends the change again.
    showClientCursor("left_ptr");
    EXPECT_EQ(settle(), 1);
    EXPECT_EQ(shown(), solidShown("left_ptr", 16, 0xff0000ff));
    EXPECT_EQ(settle(), 0) << "our own pointer showing is no reason to send it again";

    // A name not held is left alone.
    showClientCursor("xterm");
    EXPECT_EQ(settle(), 0);
    EXPECT_EQ(shown().name, "xterm");

    m_registry->hold({});
    showClientCursor("left_ptr");
    EXPECT_EQ(settle(), 0);
    EXPECT_NE(shown(), solidShown("left_ptr", 16, 0xff0000ff));
}

// The registry reads a notice only after the pointer has moved on to another window and back:
// the pointer it missed must still be sent again when it shows once more.
TEST_F(X11CursorRegistryTest, AHeldPointerSeenOnlyAfterThePointerMovedOnIsSentAgainWhenBack) {
    ASSERT_TRUE(m_registry->registerCursor("left_ptr", solid(16, 0xff0000ff)));
    m_registry->hold({"left_ptr"});
    settle();
    showClientCursor("left_ptr");
    const Window over = showClientCursor("xterm");
    EXPECT_EQ(settle(), 0);
    EXPECT_EQ(shown().name, "xterm");
    XUnmapWindow(m_client, over);
    EXPECT_EQ(settle(), 1);
    EXPECT_EQ(shown(), solidShown("left_ptr", 16, 0xff0000ff));
}

TEST_F(X11CursorRegistryTest, RemoveTakesACursorFontNameBackToTheServersOwnPointer) {
    showClientCursor("xterm");
    const Shown before = shown();
    ASSERT_TRUE(m_registry->registerCursor("xterm", solid(12, 0xffffff00)));
    ASSERT_EQ(shown(), solidShown("xterm", 12, 0xffffff00));
    m_registry->remove("xterm");
    EXPECT_EQ(shown(), before) << "the font cursor, drawn from the theme";
    // A name that is no cursor-font name has nothing to go back to: it stays as it is.
    showClientCursor("pointer");
    ASSERT_TRUE(m_registry->registerCursor("pointer", solid(12, 0xffffff00)));
    m_registry->remove("pointer");
    EXPECT_EQ(shown(), solidShown("pointer", 12, 0xffffff00));
}

TEST_F(X11CursorRegistryTest, PicturesTheServerCannotTakeAreRefused) {
    EXPECT_FALSE(m_registry->registerCursor("left_ptr", CursorPictures{}));
    EXPECT_FALSE(m_registry->registerCursor("", solid(8, 0xff000000)));
}

}  // namespace
}  // namespace tevra
