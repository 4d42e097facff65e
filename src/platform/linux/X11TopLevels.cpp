/*
 * Lists the root's children that are viewable and can show pixels, and pairs each frame with the
 * client window inside it. Requests go out in batches and replies are gathered afterwards, so the
 * number of round trips follows the number of stages, not of windows. A first pass filters the
 * windows and takes clients remembered from the last read; a level-by-level search finds the
 * others; a last pass reads type and strut properties from the clients. The frame-to-client map is
 * the state kept between reads, and each complete read replaces it.
 */
#include "platform/linux/X11TopLevels.h"

#include <algorithm>

namespace tevra {

namespace {

// How deep below a frame a client may sit (icewm: frame, container, client).
constexpr int kClientDepth = 3;

// Only the presence of a value counts. The call also collects the reply, so it has to run once for
// each cookie.
bool hasWmState(X11Connection& c, xcb_get_property_cookie_t cookie) { return !c.cardinals(cookie).empty(); }

}  // namespace

std::vector<X11TopLevel> X11TopLevels::read(X11Connection& c) {
    xcb_connection_t* x = c.raw();
    std::vector<X11TopLevel> out;
    auto tree = xcbReply(xcb_query_tree_reply, x, xcb_query_tree(x, c.root()));
    // A failed query returns an empty list and leaves the remembered clients as they were.
    if (!tree) return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_atom_t wmState = c.atom(X11Atom::WmState);

    struct Asked {
        xcb_window_t id;
        xcb_get_window_attributes_cookie_t attrs;
        xcb_get_geometry_cookie_t geometry;
        std::optional<xcb_get_property_cookie_t> state;  // unless its client is known
    };
    std::vector<Asked> asked;
    asked.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Asked a{kids[i], xcb_get_window_attributes(x, kids[i]), xcb_get_geometry(x, kids[i]), std::nullopt};
        if (!m_clientOf.count(kids[i])) a.state = c.requestProperty(kids[i], wmState, XCB_GET_PROPERTY_TYPE_ANY, 2);
        asked.push_back(a);
    }
    std::unordered_map<xcb_window_t, xcb_window_t> known;
    std::vector<size_t> searching;  // indices into `out` whose client is not found yet
    for (Asked& a : asked) {
        auto attrs = xcbReply(xcb_get_window_attributes_reply, x, a.attrs);
        auto geo = xcbReply(xcb_get_geometry_reply, x, a.geometry);
        // Collected before the window can be skipped below: xcb would otherwise keep the unread
        // reply queued.
        const bool managed = a.state && hasWmState(c, *a.state);
        // A window destroyed since the tree was read has null replies and drops out here.
        if (!attrs || !geo || attrs->map_state != XCB_MAP_STATE_VIEWABLE || attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        X11TopLevel t;
        t.frame = t.client = a.id;
        const int64_t b = geo->border_width;
        // X gives width and height without the border, while x and y are the border's outer
        // corner: 100 wide with a border of 2 becomes 104.
        t.rect = {geo->x, geo->y, int64_t(geo->width) + 2 * b, int64_t(geo->height) + 2 * b};
        t.overrideRedirect = attrs->override_redirect;
        // A root child that carries WM_STATE itself stays its own client. The index is taken
        // before the push_back below, so it is this window's.
        if (auto it = m_clientOf.find(a.id); it != m_clientOf.end()) t.client = it->second;
        else if (!managed) searching.push_back(out.size());
        if (t.client != t.frame) known[t.frame] = t.client;
        out.push_back(std::move(t));
    }

    // Down through the frames, a level at a time, to the first window carrying WM_STATE.
    std::vector<std::pair<size_t, xcb_window_t>> level;
    for (size_t i : searching) level.push_back({i, out[i].frame});
    for (int depth = 0; depth < kClientDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (auto& [i, w] : level) trees.push_back(xcb_query_tree(x, w));
        std::vector<std::pair<size_t, xcb_window_t>> children;
        for (size_t k = 0; k < level.size(); ++k) {
            auto t = xcbReply(xcb_query_tree_reply, x, trees[k]);
            if (!t) continue;
            const xcb_window_t* ks = xcb_query_tree_children(t.get());
            for (int j = 0; j < xcb_query_tree_children_length(t.get()); ++j) children.push_back({level[k].first, ks[j]});
        }
        std::vector<xcb_get_property_cookie_t> states;
        for (auto& [i, w] : children) states.push_back(c.requestProperty(w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 2));
        std::vector<bool> found(out.size(), false);
        for (size_t k = 0; k < children.size(); ++k) {
            const size_t i = children[k].first;
            // The property is tested first so that its reply is collected even when the frame
            // already has a client. The first match in tree order wins.
            if (!hasWmState(c, states[k]) || found[i]) continue;
            found[i] = true;
            out[i].client = children[k].second;
            known[out[i].frame] = out[i].client;
        }
        level.clear();
        // Frames with a client leave the search along with their other children. With frame,
        // container, client, the first pass tries the container and the second finds the client.
        for (auto& child : children)
            if (!found[child.first]) level.push_back(child);
    }
    // Only frames that are still shown; one where nothing was found is searched again next time
    // (its client may not have been reparented into it yet).
    m_clientOf = std::move(known);

    struct Props {
        xcb_get_property_cookie_t type, partial, plain;
    };
    std::vector<Props> props;
    props.reserve(out.size());
    for (const X11TopLevel& t : out)
        props.push_back({c.requestProperty(t.client, c.atom(X11Atom::NetWmWindowType), XCB_ATOM_ATOM, 32),
                         c.requestProperty(t.client, c.atom(X11Atom::NetWmStrutPartial), XCB_ATOM_CARDINAL, 12),
                         c.requestProperty(t.client, c.atom(X11Atom::NetWmStrut), XCB_ATOM_CARDINAL, 4)});
    for (size_t i = 0; i < out.size(); ++i) {
        X11TopLevel& t = out[i];
        // The type property is a list of atoms, so the whole list is searched, not just its first
        // entry.
        const auto types = c.cardinals(props[i].type);
        t.typedDock = std::find(types.begin(), types.end(), c.atom(X11Atom::TypeDock)) != types.end();
        t.typedDesktop = std::find(types.begin(), types.end(), c.atom(X11Atom::TypeDesktop)) != types.end();
        t.strutPartial = c.cardinals(props[i].partial);
        t.strut = c.cardinals(props[i].plain);
    }
    return out;
}

std::optional<PixelRect> readWorkArea(X11Connection& c) {
    auto areaCookie = c.requestProperty(c.root(), c.atom(X11Atom::NetWorkarea), XCB_ATOM_CARDINAL);
    auto desktopCookie = c.requestProperty(c.root(), c.atom(X11Atom::NetCurrentDesktop), XCB_ATOM_CARDINAL, 1);
    const auto area = c.cardinals(areaCookie);
    // Both requests are already sent, so the two replies cost one wait. A missing desktop number
    // counts as desktop 0.
    const auto desktop = c.cardinal(desktopCookie);
    return workAreaOf(area, desktop.value_or(0));
}

}  // namespace tevra
