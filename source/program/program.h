#pragma once

#include <QString>
#include <QStringList>

class QThreadPool;

namespace molvi {

// The program record: what the program is called, where it was started from,
// where it keeps its data and how it ends. `program` is built once at start-up
// (build) and never changes after that.
class Program {
public:
    // Identity and server configuration.
    QString NAME;
    QString VERSION;
    QString TITLE;
    QString URL;
    QString LICENSE;
    QString UPDATE_URL;
    QString UPDATE_INSTALLER_URL;
    QString ADDON_URL;
    QString UNINSTALL_FILE;
    QString AUTHOR_NAME;
    QString AUTHOR_URL;
    QString GITHUB_URL;

    // Process and paths.
    QString MAIN_FILE_PATH;
    QString MAIN_FILE_NAME;
    QString INSTALL_PATH;
    QString SOURCE_PATH;
    qint64 PROGRAM_PID = 0;
    QString DATA_PATH;
    QString SETTING_FILE_PATH;
    QString LOGGING_FILE_PATH;
    QString ADDON_PATH;
    QStringList STARTUP_ARGUMENT;
    QThreadPool *THREAD_POOL = nullptr;

    // Fills the record from the command line (program path first). Called once.
    void build(const QStringList &commandLine);

    QString ICON() const;
    bool isStartup() const;
    bool isExe() const;
    QString source(const QString &name) const;
    QString cache(const QString &name) const;
    [[noreturn]] void close();
    [[noreturn]] void restart();

    // --- add-on records and catalogue (program/addon.cpp) ---
    // --- end of add-on records ---
};

extern Program program;

} // namespace molvi
