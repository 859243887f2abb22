// The entry point: the start-up sequence, nothing else.
#include "molviToolLib/molviToolLib.h"
#include "program/program.h"
#include "program/setting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

using namespace molvi;

// Python-style list of quoted texts: ['a', 'b'] or [].
QString argumentList(const QStringList &arguments) {
    QStringList quoted;
    for (QString argument : arguments) {
        argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        quoted << QLatin1Char('\'') + argument + QLatin1Char('\'');
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Stands in for the main window until it exists: closing it ends the program.
class StandInWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override {
        event->ignore();
        program.close();
    }
};

} // namespace

int main(int argc, char *argv[]) {
    // <cmath> (through the JSON headers) declares ::log as well.
    using molvi::log;

    // 1. the logger with its console sink (created on first use)
    log.flush();

    // 2. the tool library
    readyToolLib();

    // 3. the widget library
    // (the widget library's start-up call goes here)

    // 4. the program record
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    program.build(commandLine);

    // 5. the log file, emptied once it has reached its size limit
    log.attachFile(program.LOGGING_FILE_PATH);

    // 6. the settings store and its file watcher
    setting.build();

    // 7. high-DPI options, before the application object exists
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    // 8. the application object
    QApplication app(argc, argv);

    // 9. the widget kit's translator
    // (the kit's translator is installed here)

    // 10. the arguments line
    log.info(QStringLiteral("程序启动参数%1!").arg(argumentList(program.STARTUP_ARGUMENT)));

    // 11. the single-instance guard
    // (program.detectRepeatRun() runs here)

    // 12.
    log.info(QStringLiteral("程序动态数据api初始化成功！"));

    // main window
    StandInWindow window;
    window.setWindowTitle(program.TITLE);
    window.setWindowIcon(QIcon(program.ICON()));
    window.resize(960, 640);
    window.show();
    // end of main window

    // Developer hook: end right after start-up through close or restart.
    const QString exitAfterStart = qEnvironmentVariable("MOLVI_EXIT_AFTER_START");
    if (exitAfterStart == QLatin1String("close"))
        QTimer::singleShot(0, [] { program.close(); });
    else if (exitAfterStart == QLatin1String("restart"))
        QTimer::singleShot(0, [] { program.restart(); });

    app.exec();
    // Nothing ends the event loop in normal operation; never wait for the workers.
    log.flush();
    ::_exit(0);
}
