/*
 * Tells whether translucent windows get blended, and builds a rounded shape for windows that need
 * one. The platform name settles the answer except on xcb in builds with MOLVI_KIT_XCB, where the
 * X server is asked on a new connection at each call.
 */
#include "kit/compositing.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>

#if defined(MOLVI_KIT_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#endif

namespace molvi::kit {

namespace {

#if defined(MOLVI_KIT_XCB)
// An X compositing manager owns the selection _NET_WM_CM_S<screen>. Asked on a
// connection of our own, so no private Qt interface is needed.
bool x11CompositorRunning() {
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    // xcb_connect reports failure through an error connection, which still has to be disconnected.
    // Failure counts as no compositor.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    bool running = false;
    // The 1 means only if it exists: the atom is looked up, not created. On screen 0 the name is
    // _NET_WM_CM_S0.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        running = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return running;
}
#endif

} // namespace

bool translucentWindowsComposited() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
        platform == QLatin1String("vnc") || platform == QLatin1String("linuxfb"))
        return false;
#if defined(MOLVI_KIT_XCB)
    if (platform == QLatin1String("xcb"))
        return x11CompositorRunning();
#endif
    // Windows (DWM), macOS and Wayland always compose.
    return true;
}

QRegion roundedRegion(const QRectF &rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    // toPolygon rounds to whole pixels, so the shape has hard, unsmoothed corners.
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace molvi::kit
