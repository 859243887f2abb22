// Follow-system theme over a real D-Bus session bus: a private dbus-daemon and
// a settings portal that answers org.freedesktop.appearance color-scheme.
#include "kit/theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>

namespace {

// A generous deadline for starting a bus daemon and for calls over it: the
// suite runs beside many others, and under sanitizers.
constexpr int kBusMs = 30000;

// The portal's Settings interface, serving one value.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> scheme{1};

public Q_SLOTS:
    // Answers like the portal's Read: the value nested in a second variant.
    QDBusVariant Read(const QString &ns, const QString &key) {
        if (ns == "org.freedesktop.appearance" && key == "color-scheme") {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme.load())));
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(0u)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

// Runs the portal on its own thread, so it answers while the GUI thread waits.
class PortalThread : public QThread {
public:
    explicit PortalThread(const QString &address)
        : m_address(address) {}
    FakePortal *portal = nullptr;
    std::atomic<bool> ready{false};

    void announce(uint scheme) {
        portal->scheme = scheme;
        QMetaObject::invokeMethod(portal, [this, scheme] {
            Q_EMIT portal->SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(scheme));
        });
    }

protected:
    void run() override {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "fake-portal");
        FakePortal fake;
        portal = &fake;
        bus.registerObject("/org/freedesktop/portal/desktop", &fake,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        bus.registerService("org.freedesktop.portal.Desktop");
        ready = true;
        exec();
        bus.unregisterService("org.freedesktop.portal.Desktop");
        QDBusConnection::disconnectFromBus("fake-portal");
        portal = nullptr;
    }

private:
    QString m_address;
};

// Hears the portal's announcements on the program's own bus connection: the
// theme's watcher is told of each one in the same delivery.
class Listener : public QObject {
    Q_OBJECT
public:
    int heard = 0;

public Q_SLOTS:
    void onSettingChanged(const QString &, const QString &, const QDBusVariant &) { ++heard; }
};

} // namespace

class ThemePortalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(kBusMs)) {
            QSKIP("dbus-daemon is not available");
        }
        QVERIFY(m_daemon.waitForReadyRead(kBusMs));
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        m_thread = new PortalThread(address);
        m_thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_thread->ready.load(), kBusMs);
    }

    void cleanupTestCase() {
        if (m_thread) {
            m_thread->quit();
            m_thread->wait();
            delete m_thread;
        }
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }

    void followsTheDesktopScheme() {
        using namespace molvi::kit;
        QVERIFY(ThemeManager::systemIsDark());
        setTheme(Theme::AUTO);
        QVERIFY(isDarkTheme());

        // The desktop switches to light: the theme follows and tells the cards.
        QSignalSpy changed(&themeManager(), &ThemeManager::themeChanged);
        m_thread->announce(2);
        QTRY_VERIFY_WITH_TIMEOUT(!isDarkTheme(), kBusMs);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(theme(), Theme::AUTO);

        // A fixed choice ignores the desktop: looked at once the announcement has come.
        Listener listener;
        QVERIFY(QDBusConnection::sessionBus().connect(
            "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings", "SettingChanged", &listener,
            SLOT(onSettingChanged(QString, QString, QDBusVariant))));
        setTheme(Theme::DARK);
        changed.clear();
        m_thread->announce(2);
        QTRY_VERIFY_WITH_TIMEOUT(listener.heard >= 1, kBusMs);
        QCoreApplication::processEvents();
        QVERIFY(isDarkTheme());
        QCOMPARE(changed.count(), 0);

        // "No preference" falls back to the palette (light on the offscreen platform).
        m_thread->portal->scheme = 0;
        QVERIFY(!ThemeManager::systemIsDark());
    }

private:
    QProcess m_daemon;
    PortalThread *m_thread = nullptr;
};

QTEST_MAIN(ThemePortalTest)
#include "test_theme_portal.moc"
