/*
 * Settles what can be decided from the arguments and the environment before Qt starts: which text
 * to print, which options to refuse and whether an X display answers. The program's entry asks
 * `answerCommandLine` first and `unreachableDisplay` only when that returns nothing, so help and
 * version work without a display. The functions share no state, and the display probe opens a
 * connection of its own and closes it again.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

#include "extras/BuildInfo.h"
#include "platform/Files.h"

namespace tevra::app {

std::string usageText() {
    const std::string config = (DataFolders::appConfig() / "settings.json").string();
    const std::string data = DataFolders::appData().string();
    // May be empty; the text then shows "(none)" instead of a blank.
    const std::string resources = DataFolders::resources().string();
    return "Usage: tevra [--help | --version]\n"
           "\n"
           "Tevra brings winter to the X11 desktop: snow on every monitor that piles up on windows, the\n"
           "dock and the screen bottoms, with decorations, toys, an Advent calendar and a tree. A left\n"
           "click on its tray icon opens the menu; \"Settings…\" opens the settings window.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this text and exit\n"
           "  -v, --version  print the version and exit\n"
           "\n"
           "Files:\n"
           "  settings       " + config + "\n"
           "  saved state    " + (DataFolders::appData() / "state.json").string() + "\n"
           "  data folder    " + data + " (drawn wallpapers, previous desktop pictures,\n"
           "                 the pointers' backup)\n"
           "  pictures       " + (resources.empty() ? std::string("(none)") : resources) + "\n"
           "                 a picture as <name>@2x.png, a sound as <name>.wav, wallpapers in Wallpapers/;\n"
           "                 missing pictures are drawn and missing sounds synthesized\n"
           "\n"
           "Environment:\n"
           "  DISPLAY              the X display to run on (one Tevra per user and display)\n"
           "  XDG_CONFIG_HOME      folder of the settings (default ~/.config)\n"
           "  XDG_DATA_HOME        folder of the saved state (default ~/.local/share)\n"
           "  XDG_RUNTIME_DIR      folder of the lock that keeps a second Tevra from starting\n"
           "  TEVRA_RESOURCES      folder of pictures and sounds (default <prefix>/share/tevra)\n"
           "  TEVRA_DEBUG_DRAWING  1: draw the overlays' frames, tint and the tracked windows' outlines\n"
           "  TEVRA_LOG_STDERR     set: copy the log (syslog, ident tevra) to the terminal\n";
}

std::string unreachableDisplay(int argc, char** argv) {
    // Only the exact spelling `-display` counts, and its value is not looked at. DISPLAY would be
    // the wrong thing to probe when Qt is told to use another display.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "-display") return {};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "tevra: no X display (DISPLAY is not set); Tevra runs on an X11 desktop";
    // xcb_connect reports failure through an error state in the connection, not through a null
    // pointer, so a failed connection has to be disconnected too. The state is read first because
    // disconnecting frees it.
    xcb_connection_t* c = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (failed) return std::string("tevra: cannot open the X display ") + display;
    return {};
}

std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // The arguments are taken in order and the first match decides: `--help --foo` prints the help
    // and returns 0, while `--foo --help` returns 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(usageText().c_str(), out);
            return 0;
        }
        if (arg == "-v" || arg == "--version") {
            std::fprintf(out, "Tevra %s\n", versionText(&BuildInfo::info()).c_str());
            return 0;
        }
        // Qt's own options (-platform, -display, -style ...) take a single dash and pass on.
        if (arg.starts_with("--")) {
            std::fprintf(err, "tevra: unknown option %s (tevra --help lists the options)\n", argv[i]);
            return 2;
        }
    }
    return std::nullopt;
}

}  // namespace tevra::app
