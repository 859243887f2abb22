#pragma once

// The one common include of the widget library, the program's pages and
// add-ons: the Qt classes every page uses, the Fluent kit with its icon set,
// and the tool library with the shared tool object `f` (defined once, in the
// tool library). Any other Qt class is included where it is used.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/button.h"
#include "kit/card.h"
#include "kit/flowlayout.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/info_bar.h"
#include "kit/label.h"
#include "kit/pivot.h"
#include "kit/progress.h"
#include "kit/scrollarea.h"
#include "kit/separator.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/tooltip.h"

#include "molviToolLib/molviToolLib.h"

// molvi::f, the shared MolviToolLib, is declared by molviToolLib.h above.
