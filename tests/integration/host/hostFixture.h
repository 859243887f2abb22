#pragma once

// Start-up of the host's parts for a test process: the program record for a
// program file in $HOME/app, the log file and the settings store, as the
// program's own start-up builds them.
#include "interface/main.h"
#include "kit/icon.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include "fixtures/log_capture.h"
#include "fixtures/test_server.h"
#include "kit/info_bar.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/hook.h"
#include "program/program.h"
#include "program/setting.h"
#include "support/files.h"
#include "window/window.h"
#include <QLabel>

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace hosttest {

using molvi::test::home;

// What the program logged since startProgram attached its log file. A test
// that looks at one step takes its own molvi::test::LogCapture of
// program.LOGGING_FILE_PATH instead.
inline const molvi::test::LogCapture &programLog() {
    static const molvi::test::LogCapture sinceStart(molvi::program.LOGGING_FILE_PATH);
    return sinceStart;
}

// Before the QApplication exists. `settingsText`, when given, is written as
// the settings file first.
inline void startProgram(const QByteArray &settingsText = QByteArray()) {
    QDir().mkpath(home() + QStringLiteral("/app"));
    if (!settingsText.isNull()) {
        QDir().mkpath(home() + QStringLiteral("/molvi"));
        QFile file(home() + QStringLiteral("/molvi/settings.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(settingsText);
    }
    molvi::program.build({home() + QStringLiteral("/app/molviProgram")});
    // The main page fetches the catalogue as the window is built: without a
    // server of its own a test gets an empty catalogue from 127.0.0.1, so the
    // page adds no bar of its own.
    if (qEnvironmentVariableIsEmpty("MOLVI_SERVER_URL")) {
        const QString root = home() + QStringLiteral("/emptyServer");
        QDir().mkpath(root + QStringLiteral("/Code/addon"));
        QFile catalogue(root + QStringLiteral("/Code/addon/addon.json"));
        if (catalogue.open(QIODevice::WriteOnly))
            catalogue.write("{}");
        static molvi::test::TestServer server(root);
        molvi::program.ADDON_URL = server.url(QStringLiteral("Code/addon/addon.json"));
    }
    molvi::log.attachFile(molvi::program.LOGGING_FILE_PATH);
    (void)programLog();
    molvi::setting.build();
}

// The notification bars on the main page, oldest first.
inline QList<molvi::kit::InfoBar *> bars(const molvi::Window &window) {
    return window.mainPage->findChildren<molvi::kit::InfoBar *>(QString(), Qt::FindDirectChildrenOnly);
}

inline QString barText(const molvi::kit::InfoBar *bar) {
    return bar ? bar->contentLabel->text() : QString();
}

} // namespace hosttest
