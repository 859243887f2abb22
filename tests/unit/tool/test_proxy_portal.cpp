// The desktop's proxy through the settings portal, over a private D-Bus
// session bus with a resolver that answers per address.
#include "platform/platform.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// A generous deadline for starting a bus daemon and for calls over it: the
// suite runs beside many others, and under sanitizers.
constexpr int kBusMs = 30000;

// The portal's ProxyResolver interface.
class FakeResolver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ProxyResolver")
public Q_SLOTS:
    // The checks run top to bottom and the first matching substring decides. An address that
    // matches none, such as files.example.com, falls through to the HTTP proxy followed by a
    // direct entry.
    QStringList Lookup(const QString &uri) {
        if (uri.contains("intra"))
            return {"direct://"};
        if (uri.contains("socks"))
            return {"socks://127.0.0.1:1080", "direct://"};
        if (uri.contains("odd"))
            return {"ftp://nowhere:21", "http://fallback.example:8080"};
        if (uri.contains("unusable"))
            return {"ftp://nowhere:21"};
        return {"http://proxy.example:3128", "direct://"};
    }
};

// Serves the resolver from its own thread and event loop, so lookups can be answered while the
// test's thread is blocked inside systemProxy.
class ResolverThread : public QThread {
public:
    explicit ResolverThread(const QString &address)
        : m_address(address) {}
    // Set by this thread and polled by the test's thread, hence atomic.
    std::atomic<bool> ready{false};

protected:
    void run() override {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "fake-resolver");
        // Created inside run() so that the object belongs to this thread; its slot is then called
        // from the exec() loop below.
        FakeResolver resolver;
        bus.registerObject("/org/freedesktop/portal/desktop", &resolver, QDBusConnection::ExportAllSlots);
        bus.registerService("org.freedesktop.portal.Desktop");
        // Raised only after the object and the service name have been registered, so the test
        // makes no lookup before the name is requested.
        ready = true;
        exec();
        bus.unregisterService("org.freedesktop.portal.Desktop");
        QDBusConnection::disconnectFromBus("fake-resolver");
    }

private:
    QString m_address;
};

} // namespace

class ProxyPortalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutSessionBus() {
        // Without a bus address there is no portal to ask, and the result is nullopt. That differs
        // from an empty string, which the rows below use for a direct connection.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!molvi::platform::systemProxy("https://files.example.com/a.zip").has_value());
    }

    void fromTheResolver() {
        QProcess daemon;
        // --nofork keeps the daemon as this very child process, so terminate() reaches it, and
        // --print-address=1 writes the bus address to standard output, where readLine() picks it
        // up.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(kBusMs))
            QSKIP("dbus-daemon is not available");
        QVERIFY(daemon.waitForReadyRead(kBusMs));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        // systemProxy takes only a URL, so the private bus has to be announced through the
        // environment before the first lookup.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ResolverThread thread(address);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(thread.ready.load(), kBusMs);

        const struct {
            const char *url;
            std::optional<std::string> proxy;
        } rows[] = {
            {"https://files.example.com/a.zip", "http://proxy.example:3128"},
            {"http://build.intra.example/", ""},
            {"https://socks.example.com/", "socks5://127.0.0.1:1080"},
            {"https://odd.example.com/", "http://fallback.example:8080"},
            {"https://unusable.example.com/", std::nullopt},
        };
        for (const auto &row : rows)
            QVERIFY2(molvi::platform::systemProxy(row.url) == row.proxy, row.url);

        // The thread is stopped before the daemon, so that giving up the service name and
        // disconnecting happen while the bus is still running.
        thread.quit();
        thread.wait();
        daemon.terminate();
        daemon.waitForFinished(5000);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
};

QTEST_GUILESS_MAIN(ProxyPortalTest)
#include "test_proxy_portal.moc"
