#pragma once

#include "molviToolLib/web.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Small helpers shared by the HTTP calls and the download engine. Internal to
// the tool library; no HTTP client types leak through here.
namespace molvi::http {

// Readies the HTTP client once per process; safe from any thread.
void initClient();

// Gives a libcurl handle (CURL *) about to fetch `url` the system's network
// settings: its proxy where the environment names none, and on Windows its
// certificate store.
void useSystemSettings(void *handle, const QByteArray &url);

// "Name: value" lines of a header map, in map order.
QList<QByteArray> headerLines(const HeaderMap &header);

// The link with "http://" put in front when it has neither http:// nor https://.
QString withScheme(const QString &url);

// Whether a file name taken from a link names one entry inside a folder: not
// empty, not "." or "..", and on Windows without a drive colon. Other names
// would place the download beside or above the folder.
bool isPlainFileName(const QString &name);

} // namespace molvi::http
