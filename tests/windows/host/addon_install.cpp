// Installs the add-on of a catalogue record as the add-on page does, and then
// again over the installed copy (a reinstall or an update):
//   molvi_windows_addon <record file> <times>
// Exit status 0 when every install succeeded and the module is in place.
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "program/program.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <record file> <times>\n", argv[0]);
        return 2;
    }
    // Read first: the program record moves into the install folder.
    const molvi::Json record = molvi::json::readFile(QString::fromLocal8Bit(argv[1]));
    molvi::program.build(QCoreApplication::arguments());
    const int times = QString::fromLocal8Bit(argv[2]).toInt();
    for (int round = 1; round <= times; ++round) {
        if (!molvi::program.downloadAddonFromInfo(record)) {
            std::fprintf(stderr, "install %d of %d failed\n", round, times);
            return 1;
        }
    }
    const QString id = molvi::json::toQString(record.at("id").get<std::string>());
    const QString module =
        molvi::program.ADDON_PATH + QLatin1Char('\\') + id + QLatin1Char('\\') + id + QStringLiteral(".dll");
    if (!QFileInfo(module).isFile()) {
        std::fprintf(stderr, "%s is missing\n", qPrintable(module));
        return 1;
    }
    std::printf("installed %s %d times\n", qPrintable(id), times);
    molvi::log.flush();
    return 0;
}
