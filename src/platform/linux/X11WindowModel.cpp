/*
 * Turns X events into a cached window tree without blocking on each answer: handle() updates what
 * an event states outright and sends requests for the rest, and reply callbacks write the answers
 * into m_records. New windows come in through track(), whose requests lead on to the parent, so
 * ancestry fills in one reply at a time. Because replies arrive late, callbacks look the record up
 * again and compare sequence numbers or move serials before overwriting newer facts. Changes
 * gather as bits in m_pending until flushChanges() tells listeners. Nothing here takes a lock, so
 * events, replies and queries must share one thread.
 */
#include "platform/linux/X11WindowModel.h"

#include <xcb/randr.h>

#include <algorithm>
#include <memory>

namespace tevra {

namespace {

// The per-window properties kept in a record: which atom, which type and how long.
struct PropertySpec {
    X11Atom atom;  // X11Atom::Count stands for WM_CLASS, a predefined atom
    xcb_atom_t type;
    uint32_t longs;
    // Replaces the field's old value on each reply, so a property deleted later clears what an
    // earlier read stored.
    void (*apply)(X11WindowRecord&, const xcb_get_property_reply_t*);
};

// Keeps an absent value apart from a stored zero: an empty list gives nullopt, while a list
// holding 0 gives 0.
std::optional<uint32_t> first(const xcb_get_property_reply_t* r) {
    auto v = X11Connection::cardinalsOf(r);
    if (v.empty()) return std::nullopt;
    return v.front();
}

// Drives both the first read in fetchAll and the re-read after a PropertyNotify. A new row is
// enough to follow another property, unless its arrival must note something other than
// Change::Properties; then the switch in fetchProperty needs a case too.
const PropertySpec kProperties[] = {
    {X11Atom::NetWmPid, XCB_ATOM_CARDINAL, 1, [](X11WindowRecord& w, auto* r) { w.pid = first(r); }},
    {X11Atom::NetFrameExtents, XCB_ATOM_CARDINAL, 4,
     [](X11WindowRecord& w, auto* r) { w.extents = X11Connection::cardinalsOf(r); }},
    {X11Atom::NetWmWindowOpacity, XCB_ATOM_CARDINAL, 1, [](X11WindowRecord& w, auto* r) { w.opacity = first(r); }},
    {X11Atom::NetWmWindowType, XCB_ATOM_ATOM, 32,
     [](X11WindowRecord& w, auto* r) { w.types = X11Connection::cardinalsOf(r); }},
    {X11Atom::NetWmState, XCB_ATOM_ATOM, 32,
     [](X11WindowRecord& w, auto* r) { w.states = X11Connection::cardinalsOf(r); }},
    {X11Atom::NetWmDesktop, XCB_ATOM_CARDINAL, 1, [](X11WindowRecord& w, auto* r) { w.desktop = first(r); }},
    {X11Atom::NetWmStrutPartial, XCB_ATOM_CARDINAL, 12,
     [](X11WindowRecord& w, auto* r) { w.strutPartial = X11Connection::cardinalsOf(r); }},
    {X11Atom::NetWmStrut, XCB_ATOM_CARDINAL, 4,
     [](X11WindowRecord& w, auto* r) { w.strut = X11Connection::cardinalsOf(r); }},
    {X11Atom::Count, XCB_ATOM_STRING, 64, [](X11WindowRecord& w, auto* r) { w.wmClass = X11Connection::stringOf(r); }},
};

// Read once by start() and again whenever the root reports one of them changed. Each entry needs
// its own branch in fetchRoot, or its reply is dropped.
const X11Atom kRootProperties[] = {X11Atom::NetSupportingWmCheck, X11Atom::NetClientList,
                                   X11Atom::NetClientListStacking, X11Atom::NetActiveWindow,
                                   X11Atom::NetCurrentDesktop,    X11Atom::NetWorkarea};

// Structure events cover the window itself, not its children. For a child of the root the same
// map, configure or destroy also arrives through the root's substructure mask, so handle() must
// cope with two copies.
constexpr uint32_t kWindowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// Whether the event numbered `eventSeq` came after the request numbered `requestSeq` was handled
// (sequence numbers wrap at 32 bits).
bool eventIsNewer(const std::optional<uint32_t>& eventSeq, uint32_t requestSeq) {
    // An event carries the number of the last request the server had handled, so equal numbers
    // already mean the event is newer. The signed difference survives the wrap: event 5 against
    // request 0xFFFFFFFE gives 7, newer; event 10 against request 12 gives -2, older. Without an
    // event the reply counts.
    return eventSeq && int32_t(*eventSeq - requestSeq) >= 0;
}

// How deep below a frame a panel may sit (icewm: frame, container, taskbar).
constexpr int kPanelDepth = 3;

}  // namespace

X11WindowModel::X11WindowModel(std::shared_ptr<X11Connection> connection) : m_conn(std::move(connection)) {}

// With Wait::No the model is still mostly empty on return and fills as replies are dispatched. The
// callbacks capture `this`, which is why each is registered with m_lifetime.
void X11WindowModel::start(Wait wait) {
    X11Connection& c = *m_conn;
    xcb_connection_t* x = c.raw();
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                          XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure events are what report new, restacked and moved top-levels. An event mask is
    // kept per client and replaced as a whole, so this overrides any other selection made on the
    // root over the same connection.
    xcb_change_window_attributes(x, c.root(), XCB_CW_EVENT_MASK, &mask);
    if (c.hasRandr15())
        xcb_randr_select_input(x, c.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    // Events selected first, then the state read: nothing falls between the two.
    const auto tree = xcb_query_tree(x, c.root());
    c.whenReplied<xcb_query_tree_reply_t>(tree.sequence, m_lifetime, [this](const xcb_query_tree_reply_t* r) {
        if (!r) return;
        const xcb_window_t* kids = xcb_query_tree_children(r);
        for (int i = 0; i < xcb_query_tree_children_length(r); ++i) {
            // A create or reparent event handled before this reply may have added the window
            // already; a second entry would upset the order that raise() maintains. The server
            // lists children bottom to top, so appending keeps that order.
            if (std::find(m_rootChildren.begin(), m_rootChildren.end(), kids[i]) != m_rootChildren.end()) continue;
            m_rootChildren.push_back(kids[i]);
            // Setting the parent here spares the window a wait for its own tree reply before it
            // counts as a top-level.
            track(kids[i]).parent = m_conn->root();
        }
        change(Change::Stacking);
        change(Change::Struts);
    });
    for (X11Atom a : kRootProperties) fetchRoot(c.atom(a));
    xcb_flush(x);
    if (wait == Wait::Yes) collectAll();
}

void X11WindowModel::collectAll() { m_conn->awaitReplies(); }

// The order matters: outstanding replies first, since they may add records that need deselecting,
// then the masks while the ids are still known, and the clearing last. m_moves is kept, as it is
// only a growing serial for comparisons. Changes still pending are dropped without telling
// listeners.
void X11WindowModel::stop() {
    X11Connection& c = *m_conn;
    xcb_connection_t* x = c.raw();
    collectAll();  // callbacks on their way may still track windows
    const uint32_t none = 0;
    xcb_change_window_attributes(x, c.root(), XCB_CW_EVENT_MASK, &none);
    if (c.hasRandr15()) xcb_randr_select_input(x, c.root(), 0);
    // Windows gone meanwhile answer with an error, read and dropped with the events.
    for (const auto& [id, r] : m_records) xcb_change_window_attributes(x, id, XCB_CW_EVENT_MASK, &none);
    xcb_flush(x);
    m_records.clear();
    m_rootChildren.clear();
    m_probed.clear();
    m_clients.clear();
    m_clientStacking.clear();
    m_currentDesktop.reset();
    m_workArea.clear();
    m_activeWindow = 0;
    m_wmCheck = 0;
    m_ewmh = false;
    m_pending = 0;
}

void X11WindowModel::flushChanges() {
    // The flush comes before the early return because handlers and callbacks merely queue
    // requests; even a batch that changed nothing may have left some in the output buffer.
    xcb_flush(m_conn->raw());
    if (!m_pending) return;
    // Emptied before the listeners run, so that a change noted while they do is kept for the next
    // flush instead of being wiped afterwards. Clients and Stacking together arrive as 1 | 2 = 3.
    const uint32_t changes = std::exchange(m_pending, 0);
    m_changed.notify(changes);
}

const X11WindowRecord* X11WindowModel::record(xcb_window_t window) const {
    auto it = m_records.find(window);
    return it == m_records.end() ? nullptr : &it->second;
}

// Asks the server only on first sight; later calls just return the record. The reference survives
// further insertions into the map but not the window's removal, whereas iterators held across this
// call may be invalidated by a rehash.
X11WindowRecord& X11WindowModel::track(xcb_window_t window) {
    auto [it, added] = m_records.try_emplace(window);
    if (added) {
        it->second.id = window;
        fetchAll(window);
    }
    return it->second;
}

// The manager's lists are left alone and may name the window until the manager updates them, so
// readers must accept a null record(). Clearing m_probed matters because the server may hand the
// same id to a new window, which then has to be probed afresh.
void X11WindowModel::forget(xcb_window_t window) {
    m_records.erase(window);
    m_probed.erase(window);
    std::erase(m_rootChildren, window);
}

void X11WindowModel::fetchAll(xcb_window_t window) {
    X11Connection& c = *m_conn;
    xcb_connection_t* x = c.raw();
    // Selected before anything is read, so a change made after the read still produces an event.
    xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &kWindowEvents);
    const auto attrs = xcb_get_window_attributes(x, window);
    c.whenReplied<xcb_get_window_attributes_reply_t>(attrs.sequence, m_lifetime, [this, window, seq = attrs.sequence](const xcb_get_window_attributes_reply_t* r) {
        auto it = m_records.find(window);
        if (it == m_records.end()) return;
        if (!r) {
            // Gone before we could look: its DestroyNotify follows, or came already.
            forget(window);
            change(Change::Stacking);
            return;
        }
        X11WindowRecord& w = it->second;
        // Events are read before replies: a map event handled already is newer than this answer.
        if (!eventIsNewer(w.mapSeq, seq)) {
            // A window mapped inside an unmapped parent is unviewable: mapped becomes false but
            // mappedItself true. holdsStrut relies on that difference for panels inside frames.
            w.mapped = r->map_state == XCB_MAP_STATE_VIEWABLE;
            w.mappedItself = r->map_state != XCB_MAP_STATE_UNMAPPED;
        }
        w.overrideRedirect = r->override_redirect;
        w.inputOnly = r->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
        w.known = true;
        // Override-redirect frames too: i3 keeps i3bar in one, icewm its taskbar.
        if (w.mapped && w.parent == m_conn->root()) {
            probeForStruts(window, 0);
            // A rectangle already present came from a configure event and needs no request.
            // Input-only windows draw nothing and are skipped by shownTopLevels, so their place is
            // not asked for.
            if (!w.inputOnly && !w.rect) fetchTopLevelRect(window);
        }
        change(Change::Struts);
        change(Change::Clients);
        change(Change::Stacking);
    });
    for (const PropertySpec& p : kProperties)
        fetchProperty(window, p.atom == X11Atom::Count ? xcb_atom_t(XCB_ATOM_WM_CLASS) : c.atom(p.atom));
    fetchParent(window);
}

// Sends at most one request, for the row whose atom matches. A property outside the table costs no
// round trip and notes no change, which matters because clients may update unrelated properties
// often.
void X11WindowModel::fetchProperty(xcb_window_t window, xcb_atom_t property) {
    X11Connection& c = *m_conn;
    for (const PropertySpec& p : kProperties) {
        const xcb_atom_t atom = p.atom == X11Atom::Count ? xcb_atom_t(XCB_ATOM_WM_CLASS) : c.atom(p.atom);
        // An atom the connection has no id for is XCB_ATOM_NONE; without this check such rows
        // would match each other and ask for property 0.
        if (atom != property || atom == XCB_ATOM_NONE) continue;
        const auto cookie = c.requestProperty(window, atom, p.type, p.longs);
        // The table has static storage, so the pointer is still good when the reply comes, long
        // after this loop has ended.
        const PropertySpec* spec = &p;
        c.whenReplied<xcb_get_property_reply_t>(cookie.sequence, m_lifetime, [this, window, spec](const xcb_get_property_reply_t* r) {
            auto it = m_records.find(window);
            if (it == m_records.end()) return;
            spec->apply(it->second, r);
            switch (spec->atom) {
            case X11Atom::NetWmPid: change(Change::Clients); break;
            case X11Atom::NetWmStrut:
            case X11Atom::NetWmStrutPartial:
                // The strut and partial strut arrive separately and either may settle whether the
                // window's own extent is needed, so both replies make the test.
                if (needsOwnRect(it->second) && !it->second.rect) fetchOwnRect(window);
                change(Change::Struts);
                break;
            case X11Atom::NetFrameExtents:
                invalidateRect(window);
                change(Change::Geometry);
                break;
            default: change(Change::Properties); break;
            }
        });
        return;
    }
}

// Climbs one level per reply: tracking the parent runs fetchAll on it, which calls back here for
// the next level. For a client in a container in a frame this goes client, container, frame, and
// ends where the parent is the root.
void X11WindowModel::fetchParent(xcb_window_t window) {
    X11Connection& c = *m_conn;
    const auto tree = xcb_query_tree(c.raw(), window);
    c.whenReplied<xcb_query_tree_reply_t>(tree.sequence, m_lifetime, [this, window, seq = tree.sequence](const xcb_query_tree_reply_t* r) {
        auto it = m_records.find(window);
        if (it == m_records.end() || !r) return;
        // A reparent event handled already told a newer parent than this answer.
        if (!eventIsNewer(it->second.parentSeq, seq)) it->second.parent = r->parent;
        // Copied out because track() below may rehash m_records, after which the iterator must not
        // be used.
        const xcb_window_t parent = it->second.parent;
        if (needsOwnRect(it->second) && !it->second.rect) fetchOwnRect(window);
        // Frames may nest: follow the ancestry up to the root's child, watching every step. Tracked
        // like any window, so one already gone is forgotten when its attributes do not come.
        if (parent != m_conn->root() && parent != XCB_NONE) track(parent);
        invalidateRect(window);
        change(Change::Geometry);
    });
}

// Looks at up to three levels below `top`: depth 0 reads its children, depth 1 theirs and depth 2
// the last. Only windows found with a strut become tracked, so ordinary inner widgets are not
// watched. Windows already tracked are passed over along with what lies below them.
void X11WindowModel::probeForStruts(xcb_window_t top, int depth) {
    if (depth == 0 && !m_probed.insert(top).second) return;  // a frame keeps what it holds
    X11Connection& c = *m_conn;
    const auto tree = xcb_query_tree(c.raw(), top);
    c.whenReplied<xcb_query_tree_reply_t>(tree.sequence, m_lifetime, [this, depth](const xcb_query_tree_reply_t* r) {
        if (!r) return;
        X11Connection& c = *m_conn;
        const xcb_window_t* kids = xcb_query_tree_children(r);
        for (int i = 0; i < xcb_query_tree_children_length(r); ++i) {
            const xcb_window_t kid = kids[i];
            if (isTracked(kid)) continue;
            const auto partial = c.requestProperty(kid, c.atom(X11Atom::NetWmStrutPartial), XCB_ATOM_CARDINAL, 12);
            const auto plain = c.requestProperty(kid, c.atom(X11Atom::NetWmStrut), XCB_ATOM_CARDINAL, 4);
            // Either property is enough. When both are set the second track() finds the record and
            // does nothing; the parent is learned from the tree request that tracking sends.
            c.whenReplied<xcb_get_property_reply_t>(partial.sequence, m_lifetime, [this, kid](const xcb_get_property_reply_t* p) {
                if (!X11Connection::cardinalsOf(p).empty()) track(kid);
            });
            c.whenReplied<xcb_get_property_reply_t>(plain.sequence, m_lifetime, [this, kid](const xcb_get_property_reply_t* p) {
                if (!X11Connection::cardinalsOf(p).empty()) track(kid);
            });
            // The strut replies for this child are not in yet, so the search goes deeper without
            // knowing whether the child itself is a panel.
            if (depth + 1 < kPanelDepth) probeForStruts(kid, depth + 1);
        }
    });
}

// A full partial strut of 12 values states its own start and end along each edge, so the window's
// place is not needed. A framed window with strut {0, 0, 0, 30} and no partial one gives true, and
// turns false once 12 partial values arrive.
bool X11WindowModel::needsOwnRect(const X11WindowRecord& r) const {
    // A plain strut reserves along the window's own extent: inside a frame nobody reports it.
    return r.parent != XCB_NONE && r.parent != m_conn->root() && !r.strut.empty() && r.strutPartial.size() < 12;
}

// Needs two answers: the size, and where the window's origin lies on the root, since a framed
// window's own x and y are relative to its parent. The shared optional carries the size from the
// first callback to the second; if it is still empty there, no rectangle is stored.
void X11WindowModel::fetchOwnRect(xcb_window_t window) {
    X11Connection& c = *m_conn;
    const auto geometry = xcb_get_geometry(c.raw(), window);
    const auto origin = xcb_translate_coordinates(c.raw(), window, c.root(), 0, 0);
    auto size = std::make_shared<std::optional<PixelRect>>();
    c.whenReplied<xcb_get_geometry_reply_t>(geometry.sequence, m_lifetime, [size](const xcb_get_geometry_reply_t* g) {
        const int64_t b = g ? g->border_width : 0;
        // The translated origin lies inside the border, hence the negative offset. A 100 by 30
        // window with border 2 whose origin lands at (10, 700) becomes x 8, y 698, width 104,
        // height 34.
        if (g) *size = PixelRect{-b, -b, int64_t(g->width) + 2 * b, int64_t(g->height) + 2 * b};
    });
    c.whenReplied<xcb_translate_coordinates_reply_t>(origin.sequence, m_lifetime, [this, window, size](const xcb_translate_coordinates_reply_t* o) {
        auto it = m_records.find(window);
        if (it == m_records.end() || !o || !*size) return;
        PixelRect rect = **size;  // its border's corner, from the origin inside it
        rect.x += o->dst_x;
        rect.y += o->dst_y;
        it->second.rect = rect;
        it->second.readAt = m_moves;
        change(Change::Struts);
    });
}

// One request suffices here because the parent is the root, so x and y are already root pixels;
// the callback checks that this still holds. They name the border's outer corner, so only width
// and height grow by the border, unlike in fetchOwnRect.
void X11WindowModel::fetchTopLevelRect(xcb_window_t window) {
    X11Connection& c = *m_conn;
    const auto geometry = xcb_get_geometry(c.raw(), window);
    // Taken when the request is sent: a configure event handled before the reply gives movedAt a
    // higher serial, which marks this answer as the older one.
    const uint64_t moves = m_moves;
    c.whenReplied<xcb_get_geometry_reply_t>(geometry.sequence, m_lifetime, [this, window, moves](const xcb_get_geometry_reply_t* g) {
        auto it = m_records.find(window);
        if (it == m_records.end() || !g || it->second.parent != m_conn->root()) return;
        // A configure event handled meanwhile told a newer place.
        if (it->second.rect && it->second.movedAt > moves) return;
        const int64_t b = g->border_width;
        it->second.rect = PixelRect{g->x, g->y, int64_t(g->width) + 2 * b, int64_t(g->height) + 2 * b};
        if (workAreaCuts()) change(Change::Struts);
    });
}

// On a root of 1920 by 1080 at (0, 0), a work area of 1920 by 1050 at the same corner ends at 1050
// < 1080 and cuts. Without a work area the result is false, and moving top-levels then notes no
// strut change here.
bool X11WindowModel::workAreaCuts() const {
    const auto area = workArea();
    const PixelRect root = m_conn->rootRect();
    return area &&
           (area->x > root.x || area->y > root.y || area->right() < root.right() || area->bottom() < root.bottom());
}

std::vector<PixelRect> X11WindowModel::shownTopLevels() const {
    std::vector<PixelRect> out;
    for (xcb_window_t id : m_rootChildren)
        if (const X11WindowRecord* r = record(id); r && r->mapped && !r->inputOnly && r->rect) out.push_back(*r->rect);
    return out;
}

// The server returns no value when the requested type differs from the stored one, so the four
// properties that hold window ids ask for WINDOW and the other two for CARDINAL.
void X11WindowModel::fetchRoot(xcb_atom_t property) {
    X11Connection& c = *m_conn;
    const bool isWindowList = property == c.atom(X11Atom::NetClientList) ||
                              property == c.atom(X11Atom::NetClientListStacking);
    const auto cookie = c.requestProperty(c.root(), property, isWindowList || property == c.atom(X11Atom::NetActiveWindow) ||
                                                                      property == c.atom(X11Atom::NetSupportingWmCheck)
                                                                  ? XCB_ATOM_WINDOW
                                                                  : XCB_ATOM_CARDINAL);
    c.whenReplied<xcb_get_property_reply_t>(cookie.sequence, m_lifetime, [this, property](const xcb_get_property_reply_t* r) {
        X11Connection& c = *m_conn;
        auto values = X11Connection::cardinalsOf(r);
        if (property == c.atom(X11Atom::NetClientList)) {
            setClients(std::move(values));
        } else if (property == c.atom(X11Atom::NetClientListStacking)) {
            for (uint32_t id : values) track(id);
            m_clientStacking.assign(values.begin(), values.end());
            change(Change::Stacking);
        } else if (property == c.atom(X11Atom::NetActiveWindow)) {
            m_activeWindow = values.empty() ? 0 : values.front();
            change(Change::ActiveWindow);
        } else if (property == c.atom(X11Atom::NetCurrentDesktop)) {
            m_currentDesktop = values.empty() ? std::nullopt : std::optional<uint32_t>(values.front());
            change(Change::CurrentDesktop);
            change(Change::Struts);  // the work area is per desktop
        } else if (property == c.atom(X11Atom::NetWorkarea)) {
            m_workArea = std::move(values);
            change(Change::Struts);
        } else if (property == c.atom(X11Atom::NetSupportingWmCheck)) {
            m_wmCheck = values.empty() ? 0 : values.front();
            // Stays false until the second reply confirms the check window, so stacking() falls
            // back to the root's children meanwhile.
            m_ewmh = false;
            if (!m_wmCheck) {
                change(Change::Stacking);
                return;
            }
            // A stale id left by a manager that died does not point at itself.
            const xcb_window_t check = m_wmCheck;
            const auto self = c.requestProperty(check, property, XCB_ATOM_WINDOW, 1);
            c.whenReplied<xcb_get_property_reply_t>(self.sequence, m_lifetime, [this, check](const xcb_get_property_reply_t* r) {
                const auto v = X11Connection::cardinalsOf(r);
                // The first comparison discards an answer about a former check window when the
                // root property has changed since the request was sent.
                m_ewmh = check == m_wmCheck && !v.empty() && v.front() == check;
                change(Change::Stacking);
                change(Change::Clients);
            });
        }
    });
}

void X11WindowModel::setClients(std::vector<uint32_t> ids) {
    for (uint32_t id : ids) track(id);
    m_clients.assign(ids.begin(), ids.end());
    change(Change::Clients);
    // Listed clients keep their struts even while unmapped, so the list itself decides which
    // struts count. Windows that leave the list stay tracked until they are destroyed.
    change(Change::Struts);
    change(Change::Stacking);
}

void X11WindowModel::invalidateRect(xcb_window_t window) {
    if (auto it = m_records.find(window); it != m_records.end()) it->second.rect.reset();
}

// Puts the window directly over `above`, or at the bottom when that is XCB_NONE or not in the
// list. With children A, B, C, placing A over B first removes A, finds B at 0 and inserts at 1,
// giving B, A, C.
void X11WindowModel::raise(xcb_window_t window, xcb_window_t above) {
    auto it = std::find(m_rootChildren.begin(), m_rootChildren.end(), window);
    if (it == m_rootChildren.end()) return;
    // Moved without a restack (the usual case in a drag): already in its place.
    if (above == XCB_NONE ? it == m_rootChildren.begin() : it != m_rootChildren.begin() && *(it - 1) == above) return;
    const size_t before = size_t(it - m_rootChildren.begin());
    // Removed before the sibling is looked up, so the index found already fits the shortened list.
    m_rootChildren.erase(it);
    auto sibling = above == XCB_NONE ? m_rootChildren.end() : std::find(m_rootChildren.begin(), m_rootChildren.end(), above);
    size_t at = 0;  // no sibling: the bottom
    if (sibling != m_rootChildren.end()) at = size_t(sibling - m_rootChildren.begin()) + 1;
    m_rootChildren.insert(m_rootChildren.begin() + ptrdiff_t(at), window);
    if (at != before) change(Change::Stacking);
}

// Events for windows not tracked are mostly ignored, as they may trail a window already forgotten.
// No listener is called from here; the caller ends a batch with flushChanges().
void X11WindowModel::handle(const xcb_generic_event_t* e) {
    X11Connection& c = *m_conn;
    const uint8_t type = e->response_type & 0x7f;
    // The top bit marks an event sent by another client through SendEvent, and is masked off above
    // to get the real type.
    const bool synthetic = e->response_type & 0x80;
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window == c.root()) {
            for (X11Atom a : kRootProperties)
                if (p->atom == c.atom(a)) fetchRoot(p->atom);
        } else if (isTracked(p->window)) {
            fetchProperty(p->window, p->atom);
        }
        break;
    }
    case XCB_CREATE_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_create_notify_event_t*>(e);
        if (n->parent != c.root()) break;
        if (std::find(m_rootChildren.begin(), m_rootChildren.end(), n->window) == m_rootChildren.end())
            m_rootChildren.push_back(n->window);  // a new window starts on top
        track(n->window).parent = c.root();
        change(Change::Stacking);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
        // The second copy of the event, from the root's or the window's own selection, finds no
        // record and ends here.
        if (!isTracked(n->window)) break;
        forget(n->window);
        change(Change::Stacking);
        change(Change::Struts);
        change(Change::Clients);
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        const xcb_window_t w = type == XCB_MAP_NOTIFY ? reinterpret_cast<const xcb_map_notify_event_t*>(e)->window
                                                      : reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window;
        auto it = m_records.find(w);
        if (it == m_records.end()) break;
        // Lets an attributes reply still on its way see that its map state is outdated.
        it->second.mapSeq = e->full_sequence;
        it->second.mapped = it->second.mappedItself = type == XCB_MAP_NOTIFY;
        it->second.rect.reset();
        if (needsOwnRect(it->second)) fetchOwnRect(w);
        else if (it->second.mapped && it->second.known && it->second.parent == c.root()) {
            // Before the attributes are known this is left to their reply, which starts the same
            // probe and geometry read; inputOnly has no real value until then.
            probeForStruts(w, 0);
            if (!it->second.inputOnly) fetchTopLevelRect(w);
        }
        change(Change::Struts);
        change(Change::Stacking);
        change(Change::Geometry);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
        auto it = m_records.find(n->window);
        if (it == m_records.end()) {
            // A window not followed matters only when it becomes a top-level; moves between other
            // parents are ignored.
            if (n->parent != c.root()) break;
            track(n->window);
            it = m_records.find(n->window);
        }
        it->second.parent = n->parent;
        it->second.parentSeq = e->full_sequence;
        it->second.rect.reset();
        // Erasing first keeps one entry when the event arrives twice. The server puts a reparented
        // window on top of its new siblings, hence the append.
        std::erase(m_rootChildren, n->window);
        if (n->parent == c.root()) m_rootChildren.push_back(n->window);
        else if (!isTracked(n->parent)) fetchParent(n->window);
        change(Change::Stacking);
        change(Change::Geometry);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        if (n->window == c.root()) {
            c.setRootSize(n->width, n->height);
            change(Change::Screens);
            break;
        }
        auto it = m_records.find(n->window);
        if (it == m_records.end()) break;
        X11WindowRecord& w = it->second;
        if (w.parent == c.root()) {
            // A child of the root reports its place in root pixels, once to the root's listeners and
            // once to its own: the first copy is enough.
            if (n->event != c.root()) break;
            w.rect = PixelRect{n->x, n->y, int64_t(n->width) + 2 * n->border_width,
                               int64_t(n->height) + 2 * n->border_width};
            // Rectangles inside the frame are not touched; isStale compares serials instead. A
            // client read at serial 7 turns stale when its frame moves and gets 8.
            w.movedAt = ++m_moves;  // what it holds moved with it
            // above_sibling names the sibling directly beneath the window, and XCB_NONE means it
            // is at the bottom.
            raise(n->window, n->above_sibling);
            if (w.mapped && workAreaCuts()) change(Change::Struts);
        } else if (!synthetic) {
            // A manager's synthetic copy to its client tells nothing the frame's event did not.
            w.rect.reset();
            if (needsOwnRect(w)) fetchOwnRect(n->window);
        }
        change(Change::Geometry);
        break;
    }
    case XCB_CIRCULATE_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_circulate_notify_event_t*>(e);
        auto it = std::find(m_rootChildren.begin(), m_rootChildren.end(), n->window);
        if (it == m_rootChildren.end()) break;
        m_rootChildren.erase(it);
        if (n->place == XCB_PLACE_ON_TOP) m_rootChildren.push_back(n->window);
        else m_rootChildren.insert(m_rootChildren.begin(), n->window);
        change(Change::Stacking);
        break;
    }
    default:
        // The server assigns the extension's first event number at run time, so these types cannot
        // be case labels.
        if (c.hasRandr15() && (type == c.randrEventBase() + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                               type == c.randrEventBase() + XCB_RANDR_NOTIFY))
            change(Change::Screens);
        break;
    }
}

std::vector<xcb_window_t> X11WindowModel::stacking() const {
    if (!m_ewmh) return m_rootChildren;
    return m_clientStacking.empty() ? m_clients : m_clientStacking;  // some managers keep only one
}

// Stops early at an untracked window or one whose parent is unknown, so while ancestry is still
// being read the result may not be a child of the root; callers for whom that matters check its
// parent. The limit of 16 steps guarantees an end even if stale parents form a loop.
xcb_window_t X11WindowModel::topLevelOf(xcb_window_t window) const {
    xcb_window_t w = window;
    for (int depth = 0; depth < 16; ++depth) {
        auto it = m_records.find(w);
        if (it == m_records.end() || it->second.parent == m_conn->root() || it->second.parent == XCB_NONE) return w;
        w = it->second.parent;
    }
    return w;
}

// Climbs from each tracked window in turn, so the cost grows with the number of records.
bool X11WindowModel::holdsAnything(xcb_window_t top) const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [&](const auto& kv) { return kv.first != top && topLevelOf(kv.first) == top; });
}

bool X11WindowModel::holdsStrut(const X11WindowRecord& r) const {
    if (r.parent == m_conn->root() && r.mapped) return true;
    if (std::find(m_clients.begin(), m_clients.end(), r.id) != m_clients.end()) return true;
    // A panel in a frame of the manager's own: while it and the frame are shown.
    if (r.parent == XCB_NONE || !r.mappedItself) return false;
    const X11WindowRecord* top = record(topLevelOf(r.id));
    // The address comparison tells whether the climb got anywhere, so `r` must be the record
    // inside m_records and not a copy.
    return top && top != &r && top->parent == m_conn->root() && top->mapped;
}

std::vector<Strut> X11WindowModel::struts(PixelRect root) const {
    std::vector<Strut> out;
    for (const auto& [id, r] : m_records) {
        if (r.strut.empty() && r.strutPartial.empty()) continue;
        if (!holdsStrut(r)) continue;
        // Inside a frame a plain strut waits for the window's own extent, not the whole root's.
        if (needsOwnRect(r) && !r.rect) continue;
        // Without a known rectangle the whole root stands in as the extent. The result follows the
        // map's order, which is unspecified.
        if (auto s = reservedStrut(r.strutPartial, r.strut, r.rect.value_or(root), root)) out.push_back(*s);
    }
    return out;
}

int32_t X11WindowModel::pidOf(const X11WindowRecord& r) {
    // Values above 0x7fffffff would turn negative in the cast; 4294967295 gives 0 instead of -1.
    return r.pid && *r.pid > 0 && *r.pid <= 0x7fffffff ? int32_t(*r.pid) : 0;
}

bool X11WindowModel::isStale(const X11WindowRecord& r) const {
    if (!r.rect) return true;
    // A top-level's rectangle is rewritten by its own configure events, so having one is enough. A
    // framed window gets no event when its frame moves and needs the serial check below.
    if (r.parent == m_conn->root()) return false;
    const X11WindowRecord* top = record(topLevelOf(r.id));
    return top && top != &r && top->movedAt > r.readAt;
}

std::vector<xcb_window_t> X11WindowModel::staleRects(const std::vector<xcb_window_t>& among) const {
    std::vector<xcb_window_t> out;
    for (xcb_window_t id : among)
        if (auto* r = record(id); !r || isStale(*r)) out.push_back(id);
    return out;
}

void X11WindowModel::setRect(xcb_window_t window, std::optional<PixelRect> rect) {
    if (auto it = m_records.find(window); it != m_records.end()) {
        it->second.rect = rect;
        // Stamps the rectangle with the latest move handled, so only a later move of the top-level
        // makes it stale. Passing nullopt leaves the window stale at once.
        it->second.readAt = m_moves;
    }
}

}  // namespace tevra
