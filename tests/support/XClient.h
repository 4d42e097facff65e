#pragma once
// Requests a pretend X client makes in the backend tests: atoms, a round trip to be sure the
// server has seen what went before, and the client messages a pager sends to the window manager.
// Header-only on xcb: only the tests that link xcb include it.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tevra::test {

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

inline void syncWith(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// A message about `window` to the root, where the window manager listens.
inline void sendRootMessage(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, const char* type,
                            const std::vector<uint32_t>& data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = internAtom(c, type);
    for (size_t i = 0; i < data.size() && i < 5; ++i) ev.data.data32[i] = data[i];
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    syncWith(c);
}

}  // namespace tevra::test
