#pragma once

// Bounded picture decoding for pictures that come from the network; the
// host's add-on list uses it beside the image label.

#include "molviWidgetLib/export.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace molvi {

// The largest picture, per side, that is decoded at all: a few bytes can
// declare a picture of gigabytes.
constexpr int kMaxPictureSide = 4096;

// The picture in the file at `path`, decoded no larger than `target` (in
// device pixels, aspect kept; an invalid size: as large as it declares
// itself). Its declared size is read first: a file that is no picture, or
// one declaring more than kMaxPictureSide on a side, gives a null image
// without being decoded, with the reason in `why`. Safe on any thread.
MOLVI_WIDGET_EXPORT QImage readPicture(const QString &path, const QSize &target = QSize(),
                                       QString *why = nullptr);

} // namespace molvi
