// Starts many downloads at once on the download page and watches the GUI
// event loop, for bench/download_page:
//   molvi_bench_download_page <link> <count>
// The link gets "?n=<i>" so every card is its own download. Prints the
// lateness of a 10 ms timer and the GUI thread's CPU time, idle and while the
// downloads run. Exit status 0 when every download reported success.
#include "interface/download.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/hook.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "program/program.h"
#include "program/setting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Lateness of a 10 ms timer: how much later than 10 ms each tick came.
struct Probe {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    std::vector<double> lateMs;

    Probe() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const double late = std::max(0.0, double(now - last) / 1e6 - 10.0);
            if (late > 50 && qEnvironmentVariableIsSet("BENCH_PROFILE"))
                std::printf("late %.1f ms at %.0f ms\n", late, double(now) / 1e6);
            lateMs.push_back(late);
            last = now;
        });
    }
    void start() {
        lateMs.clear();
        clock.start();
        last = 0;
        timer.start();
    }
    double quantile(double q) const {
        if (lateMs.empty())
            return 0;
        std::vector<double> sorted = lateMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
    }
    long over(double ms) const {
        return std::count_if(lateMs.begin(), lateMs.end(), [ms](double v) { return v > ms; });
    }
};

void report(const char *phase, const Probe &probe, double wallMs, double cpuMs) {
    std::printf("%-10s wall %8.0f ms  ticks %6zu  late p50 %5.2f p99 %6.2f max %6.2f ms  >50 ms %ld  "
                "GUI CPU %7.1f ms (%.2f %% of a core)\n",
                phase, wallMs, probe.lateMs.size(), probe.quantile(0.5), probe.quantile(0.99),
                probe.quantile(1.0), probe.over(50), cpuMs, 100.0 * cpuMs / wallMs);
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <link> <count>\n", argv[0]);
        return 2;
    }
    const QString link = QString::fromLocal8Bit(argv[1]);
    const int count = std::max(1, atoi(argv[2]));
    const QString home = QDir::homePath();
    QDir().mkpath(home + QStringLiteral("/app"));
    QDir().mkpath(home + QStringLiteral("/out"));
    molvi::program.build({home + QStringLiteral("/app/molviProgram")});
    molvi::setting.build();
    QApplication app(argc, argv);
    molvi::installNotificationBarBehaviour();

    molvi::DownloadPage page;
    page.resize(1000, 800);
    page.show();

    Probe probe;
    QElapsedTimer wall;

    // Idle baseline: the page shown, nothing running.
    probe.start();
    wall.start();
    double cpu = threadCpuMs();
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    app.exec();
    report("idle", probe, double(wall.elapsed()), threadCpuMs() - cpu);

    int ended = 0;
    int succeeded = 0;
    QElapsedTimer startClock;
    startClock.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        const QString url = link + QStringLiteral("?n=%1").arg(i);
        auto *card = page.startDownload(url, home + QStringLiteral("/out/file%1.bin").arg(i), true);
        QObject::connect(card, &molvi::DownloadInfoCard::downloadSignal, &app, [&, count](bool ok) {
            ++ended;
            succeeded += ok ? 1 : 0;
            if (ended == count)
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
        });
        if (qEnvironmentVariableIsSet("BENCH_PROFILE"))
            std::printf("card %d: %.2f ms\n", i, double(one.nsecsElapsed()) / 1e6);
    }
    const double startMs = double(startClock.nsecsElapsed()) / 1e6;
    std::printf("start      %d cards in one handler: %.1f ms (%.2f ms a card)\n", count, startMs,
                startMs / count);
    // From the last start to the last outcome: polling, progress and end states.
    probe.start();
    wall.start();
    cpu = threadCpuMs();
    app.exec();
    report("running", probe, double(wall.elapsed()), threadCpuMs() - cpu);
    std::printf("%d of %d succeeded\n", succeeded, count);
    molvi::log.flush();
    std::fflush(stdout);
    return succeeded == count ? 0 : 1;
}
