#include "molviToolLib/file.h"

namespace molvi {

QString File::fileSizeAddUnit(double) {
    return {};
}
QString File::formatPathString(const QString &path) {
    return path::format(path, nativePathStyle());
}
QString File::joinPath(const QStringList &parts) {
    return path::join(parts, nativePathStyle());
}
std::optional<QString> File::splitPath(const QString &path, int mode) {
    return path::split(path, mode, nativePathStyle());
}
std::optional<QString> File::splitPath(const QString &path, const QString &mode) {
    return splitPath(path, mode.toInt());
}
bool File::isSamePath(const QString &, const QString &) {
    return false;
}
bool File::existPath(const QString &) {
    return false;
}
bool File::isFile(const QString &) {
    return false;
}
bool File::isDir(const QString &) {
    return false;
}
bool File::renamePath(const QString &, const QString &) {
    return false;
}
void File::deleteFile(const QString &, bool, bool) {}
bool File::deleteDir(const QString &, bool, bool) {
    return false;
}
void File::deletePath(const QString &, bool, bool) {}
void File::createDir(const QString &) {}
std::optional<qint64> File::fileSize(const QString &) {
    return std::nullopt;
}
std::optional<QString> File::fileHash(const QString &, const QString &) {
    return std::nullopt;
}
QStringList File::walkFile(const QString &, int) {
    return {};
}
QStringList File::walkDir(const QString &, int) {
    return {};
}
QStringList File::walkPath(const QString &, int) {
    return {};
}
void File::setOnlyRead(const QString &, bool) {}
QString File::addRepeatSuffix(const QString &path) {
    return path;
}
QString File::_dirPathToSelfPath(const QString &, const QString &newPath) {
    return newPath;
}
std::optional<QString> File::copyPath(const QString &, const QString &, bool) {
    return std::nullopt;
}
std::optional<QString> File::movePath(const QString &, const QString &, bool) {
    return std::nullopt;
}
void File::clearDir(const QString &) {}
void File::showFile(const QString &) {}
void File::extractZip(const QString &, const QString &, bool) {}

} // namespace molvi
