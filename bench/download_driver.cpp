// Downloads one link the way the program does, for bench/download:
//   molvi_bench_download multi|single <url> <target file>
// Exit status 0 when the file is in place.
#include "molviToolLib/molviToolLib.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 4 || (std::strcmp(argv[1], "multi") != 0 && std::strcmp(argv[1], "single") != 0)) {
        std::fprintf(stderr, "usage: %s multi|single <url> <target file>\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[2]);
    const QString path = QString::fromLocal8Bit(argv[3]);
    if (std::strcmp(argv[1], "multi") == 0) {
        molvi::MultiDownload task(url, path, true, true, QStringLiteral(".downloading"));
        return task.result() == QLatin1String("finished") ? 0 : 1;
    }
    return molvi::f.singleDownload(url, path, true, true) ? 0 : 1;
}
