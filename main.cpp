// The entry point: the start-up sequence, nothing else.
#include "kit/theme.h"
#include "kit/translator.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "molvi_config.h"
#include "platform/platform.h"
#include "program/program.h"
#include "program/setting.h"
#include "window/window.h"

#include <QApplication>
#include <QTimer>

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

} // namespace

int main(int argc, char *argv[]) {
    // <cmath> (through the JSON headers) declares ::log as well.
    using molvi::log;

    // Test builds only: end right after start-up through close or restart.
    // Taken out of the environment before any thread runs, so a restarted
    // program does not inherit it and restart again.
#if MOLVI_TEST_HOOKS
    const QString exitAfterStart = qEnvironmentVariable("MOLVI_EXIT_AFTER_START");
    qunsetenv("MOLVI_EXIT_AFTER_START");
#else
    const QString exitAfterStart;
#endif

    // 1. the logger with its console sink (created on first use)
    log.flush();

    // 2. the tool library
    readyToolLib();

    // 3. the widget library
    initWidgetLib();

    // 4. the program record
    QStringList commandLine;
    for (const std::string &argument : platform::commandLineArguments(argc, argv))
        commandLine << QString::fromStdString(argument);
    program.build(commandLine);
    setWorkerPool(program.THREAD_POOL); // pictures requested without a pool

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
    // The system's request to end (an installer, a logout) takes the normal way out.
    if (const platform::Status watched = platform::watchQuitRequests([](int signal) {
            log.info(QStringLiteral("程序收到系统的退出请求（信号%1）！").arg(signal));
            program.close();
        });
        !watched)
        log.warning(QStringLiteral("无法接收系统的退出请求，错误信息：%1。")
                        .arg(QString::fromStdString(watched.error)));

    // 9. the widget kit's translator: the program speaks Chinese whatever the
    // system language, and so do the kit's texts in add-ons
    kit::installTranslator(&app, QLocale(QLocale::Chinese, QLocale::China));

    // 10. the arguments line
    log.info(QStringLiteral("程序启动参数%1!").arg(argumentList(program.STARTUP_ARGUMENT)));

    // 11. the single-instance guard: ends this process when another instance runs
    program.detectRepeatRun();

    // 12.-14. Compiled types need no readying; the lines mark the steps in the
    // log as every start writes them.
    log.info(QStringLiteral("程序动态数据api初始化成功！"));
    log.info(QStringLiteral("程序页面类初始化成功！"));
    log.debug(QStringLiteral("程序主窗口类初始化成功！"));

    // 15. the main window with its pages, timer and installed add-ons; it lives
    // until the process ends
    auto *window = new Window;

    // 16. hidden when autostart started the program and "autoHide" asks for it
    const Json autoHide = setting.read(QStringLiteral("autoHide"));
    if (program.isStartup() && autoHide.is_boolean() && autoHide.get<bool>()) {
        window->hide();
        log.info(QStringLiteral("程序主窗口隐藏！"));
    } else {
        window->show();
        log.info(QStringLiteral("程序主窗口展示！"));
    }

    // 17. the stored theme, applied to every widget at once; other values apply none
    const Json themeValue = setting.read(QStringLiteral("theme"));
    if (themeValue.is_string())
        if (const auto theme = kit::themeFromName(json::toQString(themeValue.get<std::string>())))
            kit::setTheme(*theme);

    if (exitAfterStart == QLatin1String("close"))
        QTimer::singleShot(0, [] { program.close(); });
    else if (exitAfterStart == QLatin1String("restart"))
        QTimer::singleShot(0, [] { program.restart(); });

    app.exec();
    // Nothing ends the event loop in normal operation; never wait for the workers.
    log.flush();
    platform::endProcess(0);
}
