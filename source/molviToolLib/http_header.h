#pragma once

#include <QMap>
#include <QString>

namespace molvi {

// Header name -> value, as sent with a request.
using HeaderMap = QMap<QString, QString>;

} // namespace molvi
