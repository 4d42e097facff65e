// The desktop picture back ends of GNOME (GSettings, on its keyfile back end in a private folder)
// and Xfce (a real xfconfd on a private session bus), each read back with the desktop's own tool.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "QtTestApp.h"
#include "platform/linux/GSettingsPictures.h"
#include "platform/linux/XfconfPictures.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

using namespace tevra;
using namespace tevra::test;

namespace {

// The first line a command prints, its environment prefixed.
std::string firstLine(const std::string& command) {
    // Keeps at most 4095 characters of the line. A command that cannot start or prints nothing
    // gives an empty string, so a missing tool shows up as a failed comparison in the caller.
    std::array<char, 4096> buffer{};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out = fgets(buffer.data(), int(buffer.size()), pipe) ? buffer.data() : "";
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The file has to exist, because set() is expected to refuse a file URL that leads nowhere; its
// content is not an image. The temporary stream closes at the end of its statement, so the text is
// written before the path is returned.
std::string pictureFile(const TempDir& temp, const char* name) {
    const auto path = temp.path() / name;
    std::ofstream(path) << "picture";
    return path.string();
}

TEST(GSettingsPictures, SetsAndReadsGnomesBackground) {
    TempDir temp;
    // Both variables must be in place before make() opens the settings, or the test would work on
    // the user's own. temp is declared first and so outlives everything that points into it.
    ScopedEnv backend("GSETTINGS_BACKEND", "keyfile");
    ScopedEnv config("XDG_CONFIG_HOME", temp.path().c_str());
    auto pictures = GSettingsPictures::make();
    if (!pictures) GTEST_SKIP() << "the GNOME background schema is not installed";
    Screen any;
    any.number = 1;

    // The space in the name checks that the same URL comes back from current() and from the tool.
    const std::string file = pictureFile(temp, "snow day.png");
    ASSERT_TRUE(pictures->set(any, "k", fileURL(file), {3, true}).ok());
    const auto now = pictures->current(any, "k");
    ASSERT_TRUE(now.picture);
    EXPECT_EQ(now.picture->url, fileURL(file));
    EXPECT_EQ(now.picture->options, (DesktopPictureOptions{3, true}));
    // gsettings runs as its own process; the prefix points it at the same private keyfile that
    // set() wrote to.
    const std::string env = "GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME='" + temp.path().string() + "' ";
    EXPECT_EQ(firstLine(env + "gsettings get org.gnome.desktop.background picture-uri"), "'" + fileURL(file) + "'");
    EXPECT_EQ(firstLine(env + "gsettings get org.gnome.desktop.background picture-options"), "'zoom'");

    // Options left out stay as they are; a fitted picture is "scaled".
    ASSERT_TRUE(pictures->set(any, "k", fileURL(file), {}).ok());
    EXPECT_EQ(firstLine(env + "gsettings get org.gnome.desktop.background picture-options"), "'zoom'");
    ASSERT_TRUE(pictures->set(any, "k", fileURL(file), {3, false}).ok());
    EXPECT_EQ(pictures->current(any, "k").picture->options, (DesktopPictureOptions{3, false}));

    // A picture that is not a local file and a local file that does not exist are both refused.
    EXPECT_FALSE(pictures->set(any, "k", "https://example.org/a.png", {}).ok());
    EXPECT_FALSE(pictures->set(any, "k", fileURL((temp.path() / "gone.png").string()), {}).ok());
}

// A private session bus whose address the daemon writes to our pipe.
class PrivateBus {
public:
    // When the pipe cannot be made or the daemon prints nothing, address stays empty, and that is
    // what the test checks.
    PrivateBus() {
        int fds[2];
        if (pipe(fds) != 0) return;
        // --print-address=3 names a descriptor of the child, so the pipe's write end has to arrive
        // there as number 3.
        m_daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=3"}, "", fds[1]);
        // With our copy of the write end closed, a daemon that dies ends the read at once instead
        // of after the timeout.
        close(fds[1]);
        // The five seconds are allowed for each byte, not for the whole address.
        pollfd p{fds[0], POLLIN, 0};
        std::string text;
        char c;
        while (poll(&p, 1, 5000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') text += c;
        close(fds[0]);
        address = text;
    }
    std::string address;

private:
    std::unique_ptr<ChildProcess> m_daemon;
};

TEST(XfconfPictures, SetsAndReadsAMonitorsBackdrop) {
    if (!XvfbServer::has("dbus-daemon") || !XvfbServer::has("xfconf-query")) GTEST_SKIP() << "needs dbus-daemon and xfconf";
    qtTestApp();
    TempDir temp;
    // xfconfd, started by the bus, keeps its channels here.
    ScopedEnv config("XDG_CONFIG_HOME", temp.path().c_str());
    // Started after XDG_CONFIG_HOME is set, so that the daemon and the xfconfd it launches inherit
    // the private folder.
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "the private bus did not start";
    {
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "xfconf-test");
        ASSERT_TRUE(XfconfPictures::answers(connection));
        XfconfPictures pictures(connection);
        Screen left;
        left.number = 1;
        // The name, not the number, picks the entry: it returns as monitorHDMI-1 in the property
        // path queried below.
        left.name = "HDMI-1";

        EXPECT_FALSE(pictures.current(left, "k").picture);  // nothing set yet
        const std::string file = pictureFile(temp, "lake.png");
        ASSERT_TRUE(pictures.set(left, "k", fileURL(file), {3, true}).ok());
        const auto now = pictures.current(left, "k");
        ASSERT_TRUE(now.picture);
        EXPECT_EQ(now.picture->url, fileURL(file));
        EXPECT_EQ(now.picture->options, (DesktopPictureOptions{3, true}));
        const std::string query = "DBUS_SESSION_BUS_ADDRESS='" + bus.address +
                                  "' xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitorHDMI-1/workspace0/";
        // Xfce stores a plain path where GNOME stores a URL, hence file and not fileURL(file).
        EXPECT_EQ(firstLine(query + "last-image"), file);
        EXPECT_EQ(firstLine(query + "image-style"), "5");

        // Another monitor is its own entry.
        Screen right = left;
        right.name = "HDMI-2";
        EXPECT_FALSE(pictures.current(right, "k").picture);
        EXPECT_FALSE(pictures.set(right, "k", "file:///nowhere/x.png", {}).ok());
    }
    // Qt keeps a bus connection open while a QDBusConnection still refers to it, so the block
    // above ends first and drops both holders.
    QDBusConnection::disconnectFromBus("xfconf-test");
}

}  // namespace
