/*
 * Replaces named pointers on the X server with given pictures and keeps held names replaced.
 * registerCursor builds one cursor from the pictures, sends it by name and keeps its id and first
 * frame in m_registered; remove drops that entry and sends a cursor font pointer where the name
 * has one. hold asks for cursor notices, which reach processEvents through the socket notifier or
 * a zero timer; handleCursorNotify then compares the shown picture with the kept frame and sends
 * ours again if they differ. All of it shares the Xlib connection opened in the constructor, and
 * requests about cursors are made only once m_available is set.
 */
#include "platform/linux/X11CursorRegistry.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Log.h"

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace tevra {

namespace {

// Requests of ours that fail (a cursor too large, a name gone) must not end the program, which is
// what Xlib's default handler does. Installed around our own requests only.
int g_failedRequests = 0;
// Xlib ignores the returned value; the count is what tells ok() of a failure.
int countError(Display*, XErrorEvent*) {
    ++g_failedRequests;
    return 0;
}

// Xlib has one error handler for the whole process, so the earlier one is put back when the scope
// ends.
class TrapErrors {
public:
    explicit TrapErrors(Display* d) : m_display(d), m_before(g_failedRequests) {
        m_previous = XSetErrorHandler(countError);
    }
    // Waits for the server's answer to everything sent so far; true when none failed.
    bool ok() {
        // Errors arrive asynchronously: without this wait the count would be compared before the
        // server had judged the requests.
        XSync(m_display, False);
        return g_failedRequests == m_before;
    }
    ~TrapErrors() {
        // Requests sent after ok(), such as freeing a cursor, can still fail; their errors must
        // come in before the earlier handler returns.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }

private:
    Display* m_display;
    int m_before;
    XErrorHandler m_previous;
};

// Points to device pixels, at least 1: 16 points at scale 1.5 give 24, while 0.2 points at scale 1
// round to 0 and give 1.
int pixels(double points, double scale) { return std::max(1, int(std::lround(points * scale))); }

// The picture nearest `height` pixels tall, at exactly width × height.
Image sizedFrame(const std::vector<Image>& images, int width, int height) {
    const Image* best = nullptr;
    for (const Image& image : images) {
        if (image.isNull()) continue;
        // The strict comparison keeps the earlier picture on a tie: for height 48, pictures of 32
        // and 64 are both 16 off, and the first one listed stays.
        if (!best || std::abs(image.pixelHeight() - height) < std::abs(best->pixelHeight() - height)) best = &image;
    }
    if (!best) return {};
    if (best->pixelWidth() == width && best->pixelHeight() == height) return *best;
    return best->scaledTo(width, height);
}

void copyPixels(const Image& image, XcursorImage* out) {
    for (int y = 0; y < image.pixelHeight(); ++y) {
        // Goes row by row because the source advances by bytesPerRow, which may exceed width × 4,
        // while the target is packed. `out` must have the image's exact size.
        std::memcpy(out->pixels + size_t(y) * image.pixelWidth(), image.bytes() + size_t(y) * image.bytesPerRow(),
                    size_t(image.pixelWidth()) * 4);
    }
}

}  // namespace

// Each early return leaves m_available false, so the object stays usable but inert. A connection
// opened by then is closed in the destructor.
X11CursorRegistry::X11CursorRegistry(const char* display, double scale) : m_scale(scale > 0 ? scale : 1) {
    m_display = XOpenDisplay(display);
    if (!m_display) {
        Log::info("Tevra: seasonal pointers are off: the X display cannot be opened for them");
        return;
    }
    int errorBase = 0, major = 0, minor = 0;
    if (!XFixesQueryExtension(m_display, &m_fixesEvent, &errorBase) || !XFixesQueryVersion(m_display, &major, &minor) ||
        major < 2) {
        Log::info("Tevra: seasonal pointers are off: the X server lacks XFixes 2");
        return;
    }
    if (!XcursorSupportsARGB(m_display)) {
        Log::info("Tevra: seasonal pointers are off: the X server takes no colour pointers (RENDER)");
        return;
    }
    m_available = true;
    // Without a Qt application there is no loop to watch the socket, and processEvents runs only
    // when called directly.
    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { processEvents(); });
    }
}

X11CursorRegistry::~X11CursorRegistry() {
    // The notifier watches the connection's socket and is the context of the timers from
    // drainSoon, so it goes before the connection closes.
    m_notifier.reset();
    if (m_display) XCloseDisplay(m_display);
}

bool X11CursorRegistry::registerCursor(const std::string& name, const CursorPictures& pictures) {
    if (!m_available || name.empty() || pictures.images.empty()) return false;
    const int width = pixels(pictures.width, m_scale), height = pixels(pictures.height, m_scale);
    // An animation needs a picture for each frame. With frames 8 but only 3 pictures, the pictures
    // count as sizes of one still pointer.
    const bool animated = pictures.frames > 1 && int(pictures.images.size()) >= pictures.frames;
    const int count = animated ? pictures.frames : 1;
    XcursorImages* images = XcursorImagesCreate(count);
    if (!images) return false;
    Registered kept;
    for (int i = 0; i < count; ++i) {
        const Image frame = animated ? sizedFrame({pictures.images[size_t(i)]}, width, height)
                                     : sizedFrame(pictures.images, width, height);
        XcursorImage* image = frame.isNull() ? nullptr : XcursorImageCreate(width, height);
        if (!image) {
            // Also frees the frames added so far, as nimage counts them.
            XcursorImagesDestroy(images);
            return false;
        }
        copyPixels(frame, image);
        // The hotspot must lie inside the picture or the server refuses the cursor: 16 points at
        // scale 1.5 give 24, which a 24 pixel width limits to 23.
        image->xhot = XcursorDim(std::clamp(std::lround(pictures.hotspotX * m_scale), 0L, long(width - 1)));
        image->yhot = XcursorDim(std::clamp(std::lround(pictures.hotspotY * m_scale), 0L, long(height - 1)));
        // Seconds to milliseconds: 0.1 becomes 100, and a negative duration becomes 0.
        image->delay = XcursorUInt(std::max(0.0, pictures.frameDuration) * 1000);
        images->images[images->nimage++] = image;
        // Kept exactly as sent, since handleCursorNotify compares it pixel by pixel with what the
        // server shows.
        if (i == 0) {
            kept.argb.assign(image->pixels, image->pixels + size_t(width) * height);
            kept.width = width;
            kept.height = height;
        }
    }
    TrapErrors trap(m_display);
    const Cursor cursor = XcursorImagesLoadCursor(m_display, images);
    XcursorImagesDestroy(images);
    if (!cursor) return false;
    // Named like the ones it replaces, so that a later change of the name reaches it too.
    XFixesSetCursorName(m_display, cursor, name.c_str());
    XFixesChangeCursorByName(m_display, cursor, name.c_str());
    if (!trap.ok()) {
        XFreeCursor(m_display, cursor);
        return false;
    }
    // Only now does the earlier cursor go, so a failure above leaves the earlier registration in
    // m_registered.
    forget(name);
    kept.cursor = cursor;
    m_registered[name] = std::move(kept);
    // Cursors looked at under the earlier picture must be compared again with the new one.
    m_checkedSerials.clear();
    if (!m_held.empty()) drainSoon();
    return true;
}

// Reads the theme through libXcursor, not m_registered, so a replaced name still gives its
// original. Sizes become points: 48 pixels at scale 2 are 24.
std::optional<CursorPictures> X11CursorRegistry::copy(const std::string& name) {
    if (!m_available || name.empty()) return std::nullopt;
    XcursorImages* images =
        XcursorLibraryLoadImages(name.c_str(), XcursorGetTheme(m_display), XcursorGetDefaultSize(m_display));
    if (!images) return std::nullopt;
    CursorPictures result;
    if (images->nimage > 0) {
        const XcursorImage* first = images->images[0];
        result.width = first->width / m_scale;
        result.height = first->height / m_scale;
        result.hotspotX = first->xhot / m_scale;
        result.hotspotY = first->yhot / m_scale;
        result.frames = images->nimage;
        // Milliseconds to seconds: 100 becomes 0.1. A still pointer gets 1.0 whatever its delay.
        result.frameDuration = images->nimage > 1 ? first->delay / 1000.0 : 1.0;
        for (int i = 0; i < images->nimage; ++i) {
            const XcursorImage* frame = images->images[i];
            result.images.push_back(Image::fromPixels(int(frame->width), int(frame->height), frame->pixels, m_scale));
        }
    }
    XcursorImagesDestroy(images);
    // One unusable frame rejects the whole copy, so a caller never gets an animation with gaps.
    const bool complete = !result.images.empty() &&
                          std::none_of(result.images.begin(), result.images.end(), [](const Image& i) { return i.isNull(); });
    if (!complete) return std::nullopt;
    return result;
}

void X11CursorRegistry::remove(const std::string& name) {
    if (!m_available) return;
    forget(name);
    // Only the cursor font's names have a pointer of the server's own to go back to (drawn from
    // the theme when there is one, as any program's font cursor is).
    const int shape = XcursorLibraryShape(name.c_str());
    if (shape < 0) return;
    TrapErrors trap(m_display);
    const Cursor cursor = XCreateFontCursor(m_display, unsigned(shape));
    if (!cursor) return;
    XFixesSetCursorName(m_display, cursor, name.c_str());
    XFixesChangeCursorByName(m_display, cursor, name.c_str());
    // Gives up only our id; the server keeps the cursor for as long as windows use it.
    XFreeCursor(m_display, cursor);
}

// The new names replace the earlier set; they are not added to it.
void X11CursorRegistry::hold(std::vector<std::string> names) {
    if (!m_available) return;
    const bool wasWatching = !m_held.empty();
    m_held = std::set<std::string>(names.begin(), names.end());
    m_checkedSerials.clear();
    // The server is told only when watching starts or stops: going from one non-empty set to
    // another needs no request.
    if (m_held.empty() == !wasWatching) return;
    XFixesSelectCursorInput(m_display, DefaultRootWindow(m_display),
                            m_held.empty() ? 0 : XFixesDisplayCursorNotifyMask);
    XFlush(m_display);
    drainSoon();
}

void X11CursorRegistry::sync() {
    if (m_display) XSync(m_display, False);
}

int X11CursorRegistry::processEvents() {
    if (!m_display) return 0;
    const int before = m_resent;
    // Runs until Xlib's own queue is empty, because notices already read from the socket would not
    // wake the notifier again.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != m_fixesEvent + XFixesCursorNotify) continue;
        const auto& notice = reinterpret_cast<const XFixesCursorNotifyEvent&>(event);
        handleCursorNotify(notice.cursor_name, notice.cursor_serial);
    }
    return m_resent - before;
}

void X11CursorRegistry::handleCursorNotify(unsigned long nameAtom, unsigned long serial) {
    if (m_held.empty() || nameAtom == 0) return;
    // Each shown cursor is looked at once: sending ours again shows ours, which is then let be.
    if (m_checkedSerials.contains(serial)) return;
    // An atom's name is fixed while the server runs, so one round trip for each atom is enough. A
    // failed lookup is stored as an empty name, which registerCursor refuses, so it matches no
    // registration.
    auto atomName = m_atomNames.find(nameAtom);
    if (atomName == m_atomNames.end()) {
        char* text = XGetAtomName(m_display, nameAtom);
        atomName = m_atomNames.emplace(nameAtom, text ? text : "").first;
        if (text) XFree(text);
    }
    const std::string& name = atomName->second;
    const auto registered = m_registered.find(name);
    if (!m_held.contains(name) || registered == m_registered.end()) return;
    XFixesCursorImage* shown = XFixesGetCursorImage(m_display);
    if (!shown) return;
    if (shown->cursor_serial != serial) {
        // Moved on already: its own notice follows, and this one comes again when shown again,
        // so it is not marked as looked at.
        XFree(shown);
        return;
    }
    m_checkedSerials.insert(serial);
    const Registered& ours = registered->second;
    bool same = false;
    // The size check comes first because std::equal reads as many pixels from `shown` as ours has.
    // XFixes gives each pixel in an unsigned long, of which the low 32 bits count.
    if (shown->width == ours.width && shown->height == ours.height) {
        same = std::equal(ours.argb.begin(), ours.argb.end(), shown->pixels,
                          [](uint32_t a, unsigned long b) { return a == uint32_t(b); });
    }
    XFree(shown);
    if (same) return;
    XFixesChangeCursorByName(m_display, Cursor(ours.cursor), name.c_str());
    XFlush(m_display);
    ++m_resent;
}

// The timer runs from the event loop, not inside the caller.
void X11CursorRegistry::drainSoon() {
    // Replies read while waiting may have queued notices that the socket will not announce again.
    if (m_notifier) QTimer::singleShot(0, m_notifier.get(), [this] { processEvents(); });
}

// Frees the cursor and drops its entry; an unknown name changes nothing.
void X11CursorRegistry::forget(const std::string& name) {
    const auto it = m_registered.find(name);
    if (it == m_registered.end()) return;
    XFreeCursor(m_display, Cursor(it->second.cursor));
    m_registered.erase(it);
}

}  // namespace tevra
