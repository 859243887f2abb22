// freedesktop: the colour scheme the settings portal reports, and its
// announcements of a change.
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace molvi::platform {

namespace {

void (*themeChanged)() = nullptr;

// Receives the portal's SettingChanged on the GUI thread.
class PortalListener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &) {
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme") &&
            themeChanged != nullptr)
            themeChanged();
    }
};

PortalListener *listener = nullptr;

} // namespace

std::optional<bool> prefersDarkTheme() {
    // Only a bus the session names: asking without one would make libdbus try
    // to autolaunch a daemon.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", "Read");
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // Older portals nest the value in a second variant.
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok); // 1 prefers dark, 2 prefers light, 0 no preference
    if (!ok || (scheme != 1 && scheme != 2)) {
        return std::nullopt;
    }
    return scheme == 1;
}

Status watchThemeChanges(void (*changed)()) {
    themeChanged = changed;
    if (listener != nullptr || QCoreApplication::instance() == nullptr)
        return Status::success();
    listener = new PortalListener(QCoreApplication::instance());
    // Only a bus the session names, as above.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return Status::success();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                    "org.freedesktop.portal.Settings", "SettingChanged", listener,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    return Status::success();
}

} // namespace molvi::platform

#include "theme_posix.moc"
