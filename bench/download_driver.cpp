// Downloads links the way the program does, for bench/download:
//   molvi_bench_download multi|single <url> <target file>
//   molvi_bench_download many <file of links, one a line> <target folder>
// Exit status 0 when every file is in place.
#include "molviToolLib/download_mission.h"
#include "molviToolLib/molviToolLib.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// All links at once, each into the folder under its own name.
int many(const QString &list, const QString &folder) {
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    std::vector<std::unique_ptr<molvi::MultiDownload>> tasks;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            tasks.push_back(std::make_unique<molvi::MultiDownload>(
                QString::fromUtf8(line.trimmed()), folder, false, true, QStringLiteral(".downloading")));
    }
    int failed = 0;
    for (auto &task : tasks) {
        task->file->wait();
        failed += task->result() == QLatin1String("finished") ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const bool known =
        argc == 4 && (std::strcmp(argv[1], "multi") == 0 || std::strcmp(argv[1], "single") == 0 ||
                      std::strcmp(argv[1], "many") == 0);
    if (!known) {
        std::fprintf(stderr, "usage: %s multi|single <url> <target file>\n       %s many <list> <folder>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[2]);
    const QString path = QString::fromLocal8Bit(argv[3]);
    if (std::strcmp(argv[1], "many") == 0)
        return many(url, path);
    if (std::strcmp(argv[1], "multi") == 0) {
        molvi::MultiDownload task(url, path, true, true, QStringLiteral(".downloading"));
        return task.result() == QLatin1String("finished") ? 0 : 1;
    }
    return molvi::f.singleDownload(url, path, true, true) ? 0 : 1;
}
