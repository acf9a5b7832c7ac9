#include "platform/desktop/window_manager.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace desktop {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The window named by the EWMH check property on `window`, or none.
xcb_window_t checkWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t check) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= int(sizeof(xcb_window_t)))
        found = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return found;
}

}  // namespace

bool windowManagerRunning() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return true;  // not X11: the platform takes care of it
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return true;
    // A running manager names a child window that names itself again; a stale value does not.
    const xcb_window_t child = checkWindow(c, screen->root, check);
    return child != XCB_WINDOW_NONE && checkWindow(c, child, check) == child;
}

}  // namespace desktop
