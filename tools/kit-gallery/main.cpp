// kit-gallery [--dark] [--screenshot DIR]
// Without --screenshot it opens the gallery window; with it, it writes a PNG
// per section and theme into DIR (works on the offscreen platform) and exits.
#include "gallery.h"

#include "kit/theme.h"
#include "kit/translator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    // The program's texts are Chinese; show the kit's own texts in Chinese too.
    molvi::kit::installTranslator(&app, QLocale(QLocale::Chinese, QLocale::China));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption shot(QStringLiteral("screenshot"),
                                  QStringLiteral("Write PNGs into DIR and exit."), QStringLiteral("DIR"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Start in the dark theme."));
    parser.addOption(shot);
    parser.addOption(dark);
    parser.process(app);

    molvi::kit::setTheme(parser.isSet(dark) ? molvi::kit::Theme::DARK : molvi::kit::Theme::LIGHT);
    gallery::Gallery window;
    window.resize(1100, 760);
    if (parser.isSet(shot)) {
        const QStringList written = window.screenshot(parser.value(shot));
        QTextStream out(stdout);
        for (const QString &path : written)
            out << path << '\n';
        return written.isEmpty() ? 1 : 0;
    }
    window.show();
    return app.exec();
}
