#pragma once

// Private accessibility helpers of the kit's widgets.

class QWidget;

namespace molvi::kit::detail {

// Puts the kit's accessible interfaces in place, once. Called by the kit's
// widgets as they are built, so it runs after the application installed its own
// (the last installed is asked first).
void useAccessibility();

// What a widget of the kit without a public class is to assistive technology.
enum class AccessibleKind { Switch, ExpanderHeader };
void setAccessibleKind(QWidget *widget, AccessibleKind kind);

} // namespace molvi::kit::detail
