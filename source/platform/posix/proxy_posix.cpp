// freedesktop: the proxy the settings portal's resolver chooses (the desktop's
// network settings, PAC scripts included, resolved by the portal).
#include "platform/platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace molvi::platform {

std::optional<std::string> systemProxy(const std::string &url) {
    // Only a bus the session names: without one libdbus would try to autolaunch a daemon.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    // A bus without the portal may try to activate it on every call: after one
    // unanswered call the portal is left alone for a minute.
    using Clock = std::chrono::steady_clock;
    static std::atomic<Clock::rep> quietUntil{0};
    if (Clock::now().time_since_epoch().count() < quietUntil.load())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.ProxyResolver", "Lookup");
    call << QString::fromStdString(url);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        quietUntil = (Clock::now() + std::chrono::minutes(1)).time_since_epoch().count();
        return std::nullopt;
    }
    // The first entry libcurl can use, in the resolver's order.
    for (const QString &proxy : reply.arguments().constFirst().toStringList()) {
        if (proxy == QLatin1String("direct://"))
            return std::string();
        const QString scheme = proxy.section(QStringLiteral("://"), 0, 0).toLower();
        if (scheme == QLatin1String("socks"))
            return "socks5://" + proxy.section(QStringLiteral("://"), 1).toStdString();
        if (QStringList{"http", "https", "socks4", "socks4a", "socks5", "socks5h"}.contains(scheme))
            return proxy.toStdString();
    }
    return std::nullopt;
}

} // namespace molvi::platform
