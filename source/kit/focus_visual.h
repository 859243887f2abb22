#pragma once

#include "kit/export.h"

#include <QWidget>

namespace molvi::kit {

// The keyboard focus visual: two strokes just outside the focused control
// (outer 2 px in FocusStrokeOuter, inner 1 px in FocusStrokeInner), drawn only
// after the focus moved by keyboard and hidden again at the next mouse press.
// It follows every focusable button of the application once a QApplication
// exists; other widgets opt in with setFocusVisual.

// Opts a widget in (radius >= 0: the control's corner radius) or out (radius < 0).
// `inset` shrinks the outlined area when the widget paints inside its margins.
MOLVI_KIT_EXPORT void setFocusVisual(QWidget *widget, qreal radius, const QMargins &inset = QMargins());

// The ring currently shown, or null (for tests).
MOLVI_KIT_EXPORT QWidget *currentFocusVisual();

} // namespace molvi::kit
