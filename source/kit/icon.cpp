#include "kit/icon.h"

#include "kit/colors.h"
#include "kit/theme.h"

#include "molviToolLib/log.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace molvi::kit {

namespace {

const char *fileName(FluentIcon::Type type) {
    switch (type) {
    case FluentIcon::Home:
        return "home_20_regular";
    case FluentIcon::Download:
        return "arrow_download_20_regular";
    case FluentIcon::Setting:
        return "settings_20_regular";
    case FluentIcon::Info:
        return "info_20_regular";
    case FluentIcon::Sync:
        return "arrow_sync_20_regular";
    case FluentIcon::Update:
        return "arrow_sync_circle_20_regular";
    case FluentIcon::Search:
        return "search_20_regular";
    case FluentIcon::Delete:
        return "delete_20_regular";
    case FluentIcon::Folder:
        return "folder_20_regular";
    case FluentIcon::FolderAdd:
        return "folder_add_20_regular";
    case FluentIcon::Close:
        return "dismiss_20_regular";
    case FluentIcon::CloseSmall:
        return "dismiss_16_regular";
    case FluentIcon::Link:
        return "link_20_regular";
    case FluentIcon::Help:
        return "question_circle_20_regular";
    case FluentIcon::Broom:
        return "broom_20_regular";
    case FluentIcon::Album:
        return "album_24_regular";
    case FluentIcon::Options:
        return "options_20_regular";
    case FluentIcon::Brush:
        return "paint_brush_20_regular";
    case FluentIcon::Palette:
        return "color_20_regular";
    case FluentIcon::Transparent:
        return "transparency_square_20_regular";
    case FluentIcon::PowerButton:
        return "power_20_regular";
    case FluentIcon::Zoom:
        return "zoom_in_20_regular";
    case FluentIcon::Pin:
        return "pin_20_regular";
    case FluentIcon::Embed:
        return "window_new_20_regular";
    case FluentIcon::Return:
        return "arrow_left_20_regular";
    case FluentIcon::Send:
        return "send_20_regular";
    case FluentIcon::Github:
        return "code_20_regular";
    case FluentIcon::Branch:
        return "branch_fork_20_regular";
    case FluentIcon::Copy:
        return "copy_20_regular";
    case FluentIcon::Accept:
        return "checkmark_20_regular";
    case FluentIcon::ChevronDown:
        return "chevron_down_16_regular";
    case FluentIcon::ChevronUp:
        return "chevron_up_16_regular";
    case FluentIcon::ChevronRight:
        return "chevron_right_16_regular";
    case FluentIcon::Error:
        return "error_circle_20_regular";
    case FluentIcon::Warning:
        return "warning_20_regular";
    case FluentIcon::Success:
        return "checkmark_circle_20_regular";
    case FluentIcon::More:
        return "more_horizontal_20_regular";
    case FluentIcon::InfoFilled:
        return "info_20_filled";
    case FluentIcon::ErrorFilled:
        return "error_circle_20_filled";
    case FluentIcon::WarningFilled:
        return "warning_20_filled";
    case FluentIcon::SuccessFilled:
        return "checkmark_circle_20_filled";
    }
    return "info_20_regular";
}

// Glyphs this small or smaller are drawn from the set's 16 px design: the
// larger designs scaled down put their strokes on half pixels and look grey.
constexpr qreal kSmallDesignLimit = 17.5;

// Whether a design drawn `pixels` device pixels wide puts each of its own
// pixels on a whole number of device pixels.
bool fitsPixels(int design, qreal pixels) {
    const qreal times = pixels / design;
    return times >= 1 && std::abs(times - std::round(times)) < 0.01;
}

// The design drawn at `size` logical and `pixels` device pixels: the 16 px one
// when the glyph is that small and its file is in the resources, else the
// icon's own. A small glyph at a scale where the icon's own design fits the
// pixels and the 16 px one does not (16 px at 125 % is the 20 px design
// exactly) keeps its own design.
QString designPath(FluentIcon::Type type, qreal size, qreal pixels) {
    const QString path = FluentIcon(type).path();
    const int own = path.contains(QLatin1String("_24_"))   ? 24
                    : path.contains(QLatin1String("_16_")) ? 16
                                                           : 20;
    if (size > kSmallDesignLimit || (fitsPixels(own, pixels) && !fitsPixels(16, pixels))) {
        return path;
    }
    static QHash<int, QString> small;
    auto found = small.find(int(type));
    if (found == small.end()) {
        QString candidate = path;
        candidate.replace(QLatin1String("_20_"), QLatin1String("_16_"))
            .replace(QLatin1String("_24_"), QLatin1String("_16_"));
        found = small.insert(int(type), QFile::exists(candidate) ? candidate : path);
    }
    return *found;
}

// The SVG with its root fill set to the colour, parsed once per file and colour.
QSvgRenderer *renderer(const QString &path, const QColor &color) {
    static QHash<QString, QByteArray> sources;
    // Owned by the cache, so they go with it when the process ends.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    const QString key = path + QLatin1Char('|') + QString::number(color.rgba(), 16);
    if (QSvgRenderer *cached = renderers.value(key).get()) {
        return cached;
    }
    auto source = sources.find(path);
    if (source == sources.end()) {
        QFile file(path);
        QByteArray data;
        if (file.open(QIODevice::ReadOnly)) {
            data = file.readAll();
        } else {
            log.warning(QStringLiteral("图标文件%1读取失败！").arg(path));
        }
        source = sources.insert(path, data);
    }
    QByteArray svg = *source;
    const QByteArray fill = QStringLiteral(" fill=\"%1\" fill-opacity=\"%2\"")
                                .arg(color.name(QColor::HexRgb))
                                .arg(QString::number(color.alphaF(), 'f', 3))
                                .toLatin1();
    const int root = svg.indexOf("<svg");
    if (root >= 0) {
        svg.insert(root + 4, fill);
    }
    auto created = std::make_shared<QSvgRenderer>(svg);
    renderers.insert(key, created);
    return created.get();
}

void renderDesign(QPainter *painter, const QRectF &rect, const QString &path, const QColor &color) {
    QSvgRenderer *svg = renderer(path, color);
    if (!svg->isValid()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    svg->render(painter, rect);
    painter->restore();
}

// Draws the glyph in a colour chosen at paint time: fixed, or the theme's text colour.
class FluentIconEngine : public QIconEngine {
public:
    FluentIconEngine(FluentIcon::Type type, std::optional<QColor> fixed)
        : m_type(type)
        , m_fixed(fixed) {}

    QColor colorFor(QIcon::Mode mode) const {
        if (m_fixed) {
            QColor c = *m_fixed;
            if (mode == QIcon::Disabled) {
                c.setAlphaF(c.alphaF() * 0.36);
            }
            return c;
        }
        return color(mode == QIcon::Disabled ? ColorRole::TextDisabled : ColorRole::TextPrimary);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        FluentIcon(m_type).render(painter, rect, colorFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        const QColor c = colorFor(mode);
        // Asked for device pixels: the design follows the size on screen.
        const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        const int pixels = std::max(size.width(), size.height());
        const QString design = designPath(m_type, pixels / ratio, pixels);
        const QString key = QStringLiteral("molvi-icon-%1-%2-%3x%4")
                                .arg(design)
                                .arg(c.rgba(), 0, 16)
                                .arg(size.width())
                                .arg(size.height());
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap)) {
            return pixmap;
        }
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            renderDesign(&painter, QRectF(QPointF(0, 0), QSizeF(size)), design, c);
        }
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new FluentIconEngine(m_type, m_fixed); }
    QString key() const override { return QStringLiteral("molvi-fluent"); }
    // Themed glyphs carry their type in the name, so controls can redraw them in
    // their own text colour (for example on an accent fill).
    QString iconName() const override {
        return m_fixed ? QString() : QStringLiteral("molvi-fluent:%1").arg(int(m_type));
    }

private:
    FluentIcon::Type m_type;
    std::optional<QColor> m_fixed;
};

} // namespace

std::optional<FluentIcon> FluentIcon::fromIcon(const QIcon &icon) {
    const QString name = icon.name();
    if (!name.startsWith(QLatin1String("molvi-fluent:"))) {
        return std::nullopt;
    }
    bool ok = false;
    const int type = name.mid(13).toInt(&ok);
    if (!ok || type < Home || type > SuccessFilled) {
        return std::nullopt;
    }
    return FluentIcon(static_cast<Type>(type));
}

QString FluentIcon::path() const {
    return QStringLiteral(":/molvi/kit/icons/%1.svg").arg(QString::fromLatin1(fileName(m_type)));
}

QIcon FluentIcon::icon() const {
    return QIcon(new FluentIconEngine(m_type, std::nullopt));
}

QIcon FluentIcon::icon(const QColor &color) const {
    return QIcon(new FluentIconEngine(m_type, color));
}

void FluentIcon::render(QPainter *painter, const QRectF &rect, const QColor &color) const {
    if (!painter || rect.isEmpty()) {
        return;
    }
    // The size on screen in logical pixels: the rect as the painter's own
    // scale (not the device's pixel ratio) draws it.
    const QTransform &transform = painter->worldTransform();
    const qreal size = std::max(rect.width(), rect.height()) * std::hypot(transform.m11(), transform.m12());
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    renderDesign(painter, rect, designPath(m_type, size, size * ratio), color);
}

} // namespace molvi::kit
