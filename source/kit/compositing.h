#pragma once

#include "kit/export.h"

class QRegion;
class QRectF;

namespace molvi::kit {

// Whether the desktop blends translucent top-level windows (a compositor runs).
// Without one, their transparent pixels show black, so popups draw themselves
// opaque with a shaped window instead of a soft shadow margin. Windows always
// composites; the offscreen platform never does.
MOLVI_KIT_EXPORT bool translucentWindowsComposited();

// A window shape for a rounded surface filling `rect`.
MOLVI_KIT_EXPORT QRegion roundedRegion(const QRectF &rect, double radius);

} // namespace molvi::kit
