#include "molviToolLib/system.h"

#include "molviToolLib/log.h"
#include "platform/platform.h"

#include <QProcess>

namespace molvi {

std::optional<QString> System::easyCmd(const QString &command, bool pause) {
    const auto argv = platform::commandInterpreter(command.toStdString());
    const QString program = QString::fromStdString(argv.front());
    QStringList arguments;
    for (size_t i = 1; i < argv.size(); ++i)
        arguments << QString::fromStdString(argv[i]);

    QProcess process;
#ifdef Q_OS_WIN
    // cmd.exe reads its command line as typed: the command goes there verbatim,
    // not quoted by the C runtime's rules ("a b" would arrive as \"a b\").
    arguments.clear();
    process.setNativeArguments(
        QString::fromStdString(platform::commandInterpreterNativeArguments(command.toStdString())));
#endif
    process.setStandardInputFile(QProcess::nullDevice());
    if (!pause) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setProgram(program);
        process.setArguments(arguments);
        if (!process.startDetached())
            log.warning(
                QStringLiteral("执行Cmd命令%1失败，错误信息：%2。").arg(command, process.errorString()));
        log.info(QStringLiteral("执行Cmd命令%1。").arg(command));
        return std::nullopt;
    }

    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments, QIODevice::ReadOnly);
    QByteArray output;
    // The exit status is not examined; the output is collected while waiting.
    if (process.waitForStarted(-1)) {
        process.waitForFinished(-1);
        output = process.readAllStandardOutput();
    } else {
        log.warning(QStringLiteral("执行Cmd命令%1失败，错误信息：%2。").arg(command, process.errorString()));
    }
    const QString text = QString::fromLocal8Bit(output);
    log.info(QStringLiteral("执行Cmd命令%1的返回值为%2。").arg(command, text));
    return text;
}

} // namespace molvi
