// The add-on list page against a catalogue of many add-ons (records and icons)
// on a file server on 127.0.0.1. Prints one line of figures per pass:
//   pass=cold|warm entries=N end_ms=... icons_ms=... max_stall_ms=... peak_rss_mb=...
// end_ms: page construction (cold) or refresh click (warm) to the end of the pass;
// icons_ms: to every card showing its icon; max_stall_ms: the largest lateness of
// a 10 ms timer on the GUI thread during the pass.
#include "fixtures/test_server.h"
#include "interface/main.h"
#include "kit/button.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/hook.h"
#include "program/program.h"
#include "program/setting.h"
#include "window/window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace molvi;

namespace {

void writeJson(const QString &path, const Json &value) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(value.dump(2)));
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Runs the event loop until `done` holds, measuring the timer's lateness.
struct Watch {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 maxStall = 0;
    qint64 maxStallAt = 0; // ms from the start of the pass
    QTimer timer;

    Watch() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (now - last - 10'000'000 > maxStall) {
                maxStall = now - last - 10'000'000;
                maxStallAt = now / 1'000'000;
            }
            last = now;
        });
    }
    void start() {
        clock.start();
        last = 0;
        maxStall = 0;
        maxStallAt = 0;
        timer.start();
    }
    template <typename F> qint64 until(F &&done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return clock.elapsed();
    }
};

} // namespace

int main(int argc, char *argv[]) {
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");

    const QString tree = home.path() + "/server";
    QDir().mkpath(tree + "/Code/addon");
    test::TestServer server(tree);
    Json catalogue = Json::object();
    for (int i = 0; i < entries; ++i) {
        const QString id = QStringLiteral("addon%1").arg(i, 4, 10, QLatin1Char('0'));
        QImage icon(64, 64, QImage::Format_ARGB32);
        icon.fill(QColor::fromHsv(i % 360, 200, 220));
        QDir().mkpath(tree + "/icons/" + id);
        icon.save(tree + "/icons/" + id + "/icon.png");
        const Json record = {
            {"id", id.toStdString()},
            {"name", QStringLiteral("插件%1").arg(i).toStdString()},
            {"version", "1.0." + std::to_string(i)},
            {"author", "bench"},
            {"description", "一个用来测量的插件。"},
            {"history",
             {{"1.0." + std::to_string(i), {{"time", "2026-12-20 10:00"}, {"log", "首个版本。"}}}}},
            {"icon", server.url("icons/" + id + "/icon.png").toStdString()},
            {"file", server.url("Code/addon/" + id + "/" + id + ".zip").toStdString()}};
        writeJson(tree + "/Code/addon/" + id + "/addon.json", record);
        catalogue[id.toStdString()] = server.url("Code/addon/" + id + "/addon.json").toStdString();
    }
    writeJson(tree + "/Code/addon/addon.json", catalogue);
    qputenv("MOLVI_SERVER_URL", server.url().toUtf8());

    QDir().mkpath(home.path() + "/app");
    program.build({home.path() + "/app/molviProgram"});
    molvi::log.attachFile(program.LOGGING_FILE_PATH);
    if (!qEnvironmentVariableIsSet("BENCH_LOG"))
        molvi::log.detachConsole(); // the figures alone on the console
    setting.build();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();

    Watch watch;
    auto iconsShown = [](MainPage *page) {
        int shown = 0;
        for (const auto &card : page->cardIdDict)
            shown += card && !card->image->pixmap(Qt::ReturnByValue).isNull();
        return shown;
    };
    auto report = [&](const char *pass, qint64 end, qint64 icons) {
        std::printf("pass=%s entries=%d end_ms=%lld icons_ms=%lld max_stall_ms=%.1f max_stall_at_ms=%lld "
                    "peak_rss_mb=%.1f\n",
                    pass, entries, static_cast<long long>(end), static_cast<long long>(icons),
                    watch.maxStall / 1e6, static_cast<long long>(watch.maxStallAt), peakRssMb());
        std::fflush(stdout);
    };

    watch.start();
    auto *window = new Window;
    window->resize(1000, 760);
    window->show();
    MainPage *page = window->mainPage;
    const qint64 built = watch.clock.elapsed();
    // The window's own construction is not part of the pass: the first tick
    // after it is measured from here.
    watch.maxStall = 0;
    watch.last = watch.clock.nsecsElapsed();
    const qint64 end = watch.until([&] { return !page->loading(); });
    const qint64 icons = watch.until([&] { return iconsShown(page) == entries; });
    std::printf("window_construction_ms=%lld\n", static_cast<long long>(built));
    report("cold", end, icons);
    if (qEnvironmentVariableIsSet("BENCH_COUNT_OBJECTS")) {
        QMap<QString, int> kinds;
        const auto all = page->cardIdDict.first()->findChildren<QObject *>();
        for (QObject *o : all)
            kinds[QString::fromLatin1(o->metaObject()->className())]++;
        for (auto it = kinds.begin(); it != kinds.end(); ++it)
            std::printf("%s=%d\n", qPrintable(it.key()), it.value());
    }

    // The same list again: records fetched anew, icons from the cache.
    watch.start();
    page->reloadButton->click();
    const qint64 warmEnd = watch.until([&] { return !page->loading(); });
    const qint64 warmIcons = watch.until([&] { return iconsShown(page) == entries; });
    report("warm", warmEnd, warmIcons);
    home.remove();
    ::_exit(0); // workers and windows are not torn down, as in the program
}
