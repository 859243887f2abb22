#pragma once

// The one common include of the widget library, the program's pages and
// add-ons: Qt (core, GUI, widgets), the Fluent kit with its icon set, and the
// tool library with the shared tool object `f` (defined once, in the tool library).

#include <QtCore>
#include <QtGui>
#include <QtWidgets>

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
