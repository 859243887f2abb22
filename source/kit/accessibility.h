#pragma once

#include "kit/export.h"

#include <QString>

class QLabel;
class QWidget;

namespace molvi::kit {

// What assistive technology (screen readers, UI automation) reads for the
// kit's controls. A control with no name of its own is named after what it
// does (its tooltip) and, inside a titled container such as a card, for what:
// an icon button with the tooltip "打开下载目录" in a card titled "big64.bin"
// reads "打开下载目录：big64.bin". Switches read the title of their card,
// expanders their title and the current choice.

// Marks a container (a card) whose title names the controls inside it. Cards
// of the kit and the widget library set it themselves and keep it current.
MOLVI_KIT_EXPORT void setAccessibleTitle(QWidget *container, const QString &title);
// The same, with the title read from the label each time (for a card whose
// title label is set directly).
MOLVI_KIT_EXPORT void setAccessibleTitleLabel(QWidget *container, const QLabel *label);

// The title of the nearest marked container above the widget, or empty.
MOLVI_KIT_EXPORT QString accessibleTitle(const QWidget *widget);

// Names a control inside a titled container by a pattern, re-read whenever it
// is asked for: %1 stands for the container's title, %2 for the control's own
// text (or its tooltip). "删除插件%1" in a card titled "你好示例" reads
// "删除插件你好示例". Without a title the control reads its own text.
MOLVI_KIT_EXPORT void setAccessibleNameFormat(QWidget *control, const QString &format);

// The name a kit control is read by: its accessible name when set, else the
// name made by the rules above.
MOLVI_KIT_EXPORT QString accessibleNameOf(const QWidget *control);

// Tells assistive technology that a message appeared, so it is announced.
MOLVI_KIT_EXPORT void announce(QWidget *message);

} // namespace molvi::kit
