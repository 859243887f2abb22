// Behaviour of the kit's core: theme and lazy restyle, colour roles, icons,
// translator, switch, check box, cards, pivot, flow layout, scroll area, tooltip.
#include "fixtures/animations.h"
#include "kit/button.h"
#include "kit/card.h"
#include "kit/checkbox.h"
#include "kit/colors.h"
#include "kit/flowlayout.h"
#include "kit/icon.h"
#include "kit/label.h"
#include "kit/pivot.h"
#include "kit/progress.h"
#include "kit/scrollarea.h"
#include "kit/style.h"
#include "kit/switchbutton.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "kit/translator.h"

#include "molviToolLib/error.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace molvi::kit;
using molvi::test::kSettleMs;

namespace {

// Counts the pixels of an image that are not fully transparent, and their mean lightness.
struct Ink {
    int pixels = 0;
    double lightness = 0;
};

Ink inkOf(const QImage &image) {
    Ink ink;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 64) {
                ++ink.pixels;
                sum += c.lightness();
            }
        }
    }
    ink.lightness = ink.pixels ? sum / ink.pixels : 0;
    return ink;
}

// A parent that takes every press, like a page or a card that handles clicks.
class PressTaker : public QWidget {
protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

class KitCoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        setTheme(Theme::LIGHT);
        setThemeColor(QColor(kDefaultThemeColor));
    }

    void themeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("theme"); // -1: not a theme name
        QTest::newRow("light") << "Theme.LIGHT" << int(Theme::LIGHT);
        QTest::newRow("dark") << "Theme.DARK" << int(Theme::DARK);
        QTest::newRow("auto") << "Theme.AUTO" << int(Theme::AUTO);
        QTest::newRow("case differs") << "Theme.Light" << -1;
        QTest::newRow("blank after") << "Theme.DARK " << -1;
        QTest::newRow("bare word") << "DARK" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void themeNames() {
        QFETCH(QString, name);
        QFETCH(int, theme);
        const std::optional<Theme> parsed = themeFromName(name);
        if (theme < 0) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            QCOMPARE(int(*parsed), theme);
            QCOMPARE(themeName(*parsed), name);
        }
    }

    // A card that follows the theme-changed notification, as the cards of the widget library do.
    void themeChangeReachesConnectedCard() {
        CardWidget card;
        auto *label = new QLabel(QStringLiteral("文字"), &card);
        auto applyRule = [&card] {
            card.setStyleSheet(isDarkTheme() ? "QLabel {background-color: transparent; color: white}"
                                             : "QLabel {background-color: transparent; color: black}");
        };
        applyRule();
        QObject::connect(&themeManager(), &ThemeManager::themeChanged, &card, applyRule);
        QSignalSpy changed(&themeManager(), &ThemeManager::themeChanged);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(label->palette().color(QPalette::WindowText).lightness() < 128, true);

        setTheme(Theme::DARK);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<Theme>(), Theme::DARK);
        QVERIFY(isDarkTheme());
        QVERIFY(card.styleSheet().contains("white"));
        label->ensurePolished();
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));

        setTheme(Theme::LIGHT, true);
        QCOMPARE(changed.count(), 2);
        QVERIFY(card.styleSheet().contains("black"));
    }

    // A label's own text colour wins over the label rule of the card around it,
    // in both themes; plain Qt labels take the setter too.
    void labelTextColourBeatsCardRule() {
        CardWidget card;
        card.setStyleSheet("QLabel {background-color: transparent; color: black}");
        auto *caption = new CaptionLabel(QStringLiteral("版本"), &card);
        caption->setTextColor(QColor("#606060"), QColor("#d2d2d2"));
        auto *plain = new QLabel(QStringLiteral("路径"), &card);
        setTextColor(plain, QColor(96, 96, 96), QColor(206, 206, 206));
        auto *body = new BodyLabel(QStringLiteral("正文"), &card);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto text = [](QLabel *label) {
            label->ensurePolished();
            return label->palette().color(QPalette::WindowText);
        };
        QCOMPARE(text(caption), QColor("#606060"));
        QCOMPARE(text(plain), QColor(96, 96, 96));
        QCOMPARE(text(body), QColor(Qt::black)); // no colour of its own: the card's rule
        setTheme(Theme::DARK);
        QCOMPARE(text(caption), QColor("#d2d2d2"));
        QCOMPARE(text(plain), QColor(206, 206, 206));
    }

    // Lazy: a visible widget restyles at once, a hidden one when it is next shown.
    void lazyRestyleWaitsForShow() {
        QWidget window;
        auto *visible = new BodyLabel(QStringLiteral("可见"), &window);
        auto *hidden = new QWidget(&window);
        setCustomStyleSheet(hidden, "QWidget { color: black; }", "QWidget { color: white; }");
        hidden->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor lightText = visible->palette().color(QPalette::WindowText);

        setTheme(Theme::DARK, true);
        QVERIFY(visible->palette().color(QPalette::WindowText) != lightText);
        QCOMPARE(hidden->styleSheet(), QStringLiteral("QWidget { color: black; }"));
        QVERIFY(pendingRestyleCount() >= 1);

        hidden->show();
        QCOMPARE(hidden->styleSheet(), QStringLiteral("QWidget { color: white; }"));

        // Not lazy: hidden widgets restyle at once too.
        hidden->hide();
        setTheme(Theme::LIGHT, false);
        QCOMPARE(hidden->styleSheet(), QStringLiteral("QWidget { color: black; }"));
    }

    // A parent's style sheet re-applied on a theme change re-polishes its
    // labels; they must still end in the new theme's text colour, whatever
    // order the restyle takes and whether it waited for a show.
    void labelsUnderThemedParentFollowTheme() {
        QWidget window;
        auto *group = new QFrame(&window);
        setThemedStyleSheet(group, "QFrame { background-color: {{CardBackground}}; }");
        QList<BodyLabel *> labels;
        for (int i = 0; i < 20; ++i) {
            labels.append(new BodyLabel(QString::number(i), group));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto allIn = [&labels](const QColor &expected) {
            for (BodyLabel *label : labels) {
                if (label->palette().color(QPalette::WindowText) != expected) {
                    return false;
                }
            }
            return true;
        };

        setTheme(Theme::DARK);
        QVERIFY(allIn(color(ColorRole::TextPrimary)));

        group->hide();
        setTheme(Theme::LIGHT, true);
        group->show();
        QVERIFY(allIn(color(ColorRole::TextPrimary)));
    }

    // Restyling after a registered widget is gone must not touch it.
    void restyleForgetsDeletedWidgets() {
        auto *widget = new QWidget;
        int calls = 0;
        registerThemed(widget, [&calls](QWidget *) { ++calls; });
        QCOMPARE(calls, 1);
        delete widget;
        setTheme(Theme::DARK);
        setTheme(Theme::LIGHT, true);
        QCOMPARE(calls, 1);
        QCOMPARE(pendingRestyleCount(), 0);
    }

    void styleSheetTemplate() {
        const QString light = themedStyleSheet("QLabel { color: {{TextPrimary}}; border: {{Nope}}; }");
        QCOMPARE(light, QStringLiteral("QLabel { color: %1; border: {{Nope}}; }")
                            .arg(cssColor(QColor::fromRgba(0xE4000000))));
        setTheme(Theme::DARK);
        QCOMPARE(themedStyleSheet("{{TextPrimary}}|{{ThemeColor}}"),
                 cssColor(QColor(Qt::white)) + "|" + cssColor(QColor(kDefaultThemeColor)));
        QCOMPARE(themedStyleSheet("{{ThemeColorDark1}} {{ThemeColorLight3}}"),
                 cssColor(QColor("#0067C0")) + " " + cssColor(QColor("#99EBFF")));
    }

    // Every role has its own entry in the table, reachable from templates by name.
    void everyRoleHasAnEntry() {
        QSet<QString> names;
        for (int i = 0; i <= int(ColorRole::ErrorIcon); ++i) {
            const auto role = ColorRole(i);
            const QString name = colorRoleName(role);
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            QCOMPARE(themedStyleSheet("{{" + name + "}}"), cssColor(color(role)));
        }
    }

    void accentShades() {
        // The default colour uses the exact Fluent steps.
        QCOMPARE(themeManager().themeColor(AccentShade::Dark1), QColor("#0067C0"));
        QCOMPARE(themeManager().themeColor(AccentShade::Light2), QColor("#4CC2FF"));
        QCOMPARE(color(ColorRole::AccentFill, false), QColor("#0067C0"));
        QCOMPARE(color(ColorRole::AccentFill, true), QColor("#4CC2FF"));
        QCOMPARE(color(ColorRole::Link, false), QColor("#003E92"));

        // A custom colour: the steps run from light to dark and the roles follow it.
        QSignalSpy changed(&themeManager(), &ThemeManager::themeColorChanged);
        setThemeColor(QColor("#C42B1C"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(themeManager().themeColor(AccentShade::Base), QColor("#C42B1C"));
        int previous = 256;
        for (AccentShade shade :
             {AccentShade::Light3, AccentShade::Light2, AccentShade::Light1, AccentShade::Base,
              AccentShade::Dark1, AccentShade::Dark2, AccentShade::Dark3}) {
            const int lightness = themeManager().themeColor(shade).lightness();
            QVERIFY2(lightness <= previous, qPrintable(QString::number(int(shade))));
            previous = lightness;
        }
        QCOMPARE(color(ColorRole::AccentFill, false), themeManager().themeColor(AccentShade::Dark1));

        // An invalid colour is refused and the theme colour stays.
        setThemeColor(QColor());
        QCOMPARE(themeColor(), QColor("#C42B1C"));
        QCOMPARE(changed.count(), 1);
    }

    // Every icon of the set has its file, draws something, and follows the theme.
    void iconsRenderForTheme() {
        for (int i = FluentIcon::Home; i <= FluentIcon::SuccessFilled; ++i) {
            const FluentIcon icon(static_cast<FluentIcon::Type>(i));
            QVERIFY2(QFile::exists(icon.path()), qPrintable(icon.path()));
            const QImage image = icon.icon().pixmap(QSize(20, 20)).toImage();
            QVERIFY2(inkOf(image).pixels > 0, qPrintable(icon.path()));
        }
        const QIcon home = FluentIcon(FluentIcon::Home).icon();
        const Ink light = inkOf(home.pixmap(QSize(40, 40)).toImage());
        QVERIFY(light.lightness < 60);
        setTheme(Theme::DARK);
        const Ink dark = inkOf(home.pixmap(QSize(40, 40)).toImage());
        QVERIFY(dark.lightness > 200);
        // The disabled glyph is fainter than the normal one.
        const QImage disabled = home.pixmap(QSize(40, 40), QIcon::Disabled).toImage();
        QVERIFY(inkOf(disabled).pixels < dark.pixels);
        // Rendered at the requested device size, so it stays crisp at fractional scales.
        QCOMPARE(home.pixmap(QSize(30, 30)).size(), QSize(30, 30));
    }

    // A themed icon handed over as a plain QIcon is still drawn in the control's
    // text colour: white on the accent fill of a primary button in the light theme.
    void iconOnAccentButton() {
        const QIcon plain = FluentIcon(FluentIcon::Download).icon();
        QCOMPARE(FluentIcon::fromIcon(plain), std::optional<FluentIcon>(FluentIcon::Download));
        QVERIFY(!FluentIcon::fromIcon(FluentIcon(FluentIcon::Download).icon(Qt::red)));
        QVERIFY(!FluentIcon::fromIcon(QIcon()));

        PrimaryPushButton button;
        button.setIcon(plain);
        button.resize(40, 32);
        QImage image = button.grab().toImage();
        // The glyph's pixels are those far from the accent fill.
        const QColor fill = color(ColorRole::AccentFill);
        int light = 0, dark = 0;
        for (int y = 8; y < 24; ++y) {
            for (int x = 12; x < 28; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.lightness() - fill.lightness()) > 60) {
                    (c.lightness() > fill.lightness() ? light : dark)++;
                }
            }
        }
        QVERIFY(light > 10);
        QCOMPARE(dark, 0);
    }

    // The icons the program draws at 16 px come in the set's 16 px design, whose
    // strokes sit on whole pixels; larger glyphs keep the icon's main design.
    void smallIconsUseTheSixteenPixelDesign_data() {
        QTest::addColumn<int>("type");
        for (FluentIcon::Type type :
             {FluentIcon::Home,          FluentIcon::Download,     FluentIcon::Setting,
              FluentIcon::Info,          FluentIcon::Return,       FluentIcon::FolderAdd,
              FluentIcon::Folder,        FluentIcon::Broom,        FluentIcon::Sync,
              FluentIcon::Update,        FluentIcon::Close,        FluentIcon::Delete,
              FluentIcon::Send,          FluentIcon::Link,         FluentIcon::Github,
              FluentIcon::Search,        FluentIcon::Warning,      FluentIcon::Copy,
              FluentIcon::Accept,        FluentIcon::InfoFilled,   FluentIcon::ErrorFilled,
              FluentIcon::WarningFilled, FluentIcon::SuccessFilled})
            QTest::newRow(qPrintable(FluentIcon(type).path().section('/', -1))) << int(type);
    }
    void smallIconsUseTheSixteenPixelDesign() {
        QFETCH(int, type);
        const FluentIcon icon(static_cast<FluentIcon::Type>(type));
        const QString small = QString(icon.path()).replace("_20_", "_16_");
        QVERIFY2(QFile::exists(small), qPrintable(small));
        // The file as it is (black), and the icon drawn black through each path a control uses.
        auto file = [](const QString &path, int size) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            QSvgRenderer(path).render(&painter, QRectF(0, 0, size, size));
            return image;
        };
        auto rendered = [&](int size, bool throughPixmap) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            if (throughPixmap)
                painter.drawPixmap(0, 0, icon.icon(Qt::black).pixmap(size, size));
            else
                icon.render(&painter, QRectF(0, 0, size, size), Qt::black);
            return image;
        };
        for (const bool throughPixmap : {false, true}) {
            QCOMPARE(rendered(16, throughPixmap), file(small, 16));
            QCOMPARE(rendered(32, throughPixmap), file(icon.path(), 32));
        }
        // A painter scaled up draws the main design even into a 16 px rect.
        QImage scaled(32, 32, QImage::Format_ARGB32_Premultiplied);
        scaled.fill(Qt::transparent);
        {
            QPainter painter(&scaled);
            painter.scale(2, 2);
            icon.render(&painter, QRectF(0, 0, 16, 16), Qt::black);
        }
        QCOMPARE(scaled, file(icon.path(), 32));
        // On a high-density device a 16 px glyph is drawn from the design that
        // fills the device pixels exactly: the 16 px one at 200 %, the 20 px one
        // at 125 %.
        for (const auto &[ratio, design] : {std::pair{2.0, small}, std::pair{1.25, icon.path()}}) {
            const int pixels = qRound(16 * ratio);
            QImage dense(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            dense.fill(Qt::transparent);
            dense.setDevicePixelRatio(ratio);
            {
                QPainter painter(&dense);
                icon.render(&painter, QRectF(0, 0, 16, 16), Qt::black);
            }
            dense.setDevicePixelRatio(1);
            QVERIFY2(dense == file(design, pixels), qPrintable(QString::number(ratio)));
        }
    }

    // A button's 16 px glyph lands on whole pixels in the text colour of each
    // theme, not in greys around half pixels.
    void buttonGlyphIsCrisp() {
        for (const Theme theme : {Theme::LIGHT, Theme::DARK}) {
            setTheme(theme);
            PushButton button(FluentIcon::Home, QString());
            button.resize(button.sizeHint());
            const QImage image = button.grab().toImage();
            const int fill = image.pixelColor(image.width() / 2, 3).lightness();
            const QColor ink = color(ColorRole::TextPrimary);
            // The text colour laid over the fill, and how much of it each pixel shows.
            const double solid = ink.lightness() * ink.alphaF() + fill * (1 - ink.alphaF());
            int inked = 0, full = 0;
            for (int y = 4; y < image.height() - 4; ++y)
                for (int x = 4; x < image.width() - 4; ++x) {
                    const double coverage = (image.pixelColor(x, y).lightness() - fill) / (solid - fill);
                    inked += coverage > 0.1;
                    full += coverage > 0.85;
                }
            QVERIFY2(full * 3 >= inked, qPrintable(QStringLiteral("%1 of %2").arg(full).arg(inked)));
        }
        setTheme(Theme::LIGHT);
    }

    void translatorGivesChineseTexts() {
        auto *translator = installTranslator(qApp, QLocale(QLocale::Chinese, QLocale::China));
        QVERIFY(translator);
        QVERIFY(translator->isLoaded());
        {
            SwitchButton button;
            QCOMPARE(button.text(), QStringLiteral("关"));
            button.setChecked(true);
            QCOMPARE(button.text(), QStringLiteral("开"));
        }
        qApp->removeTranslator(translator);
        delete translator;

        FluentTranslator english(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(!english.isLoaded());
        SwitchButton button;
        QCOMPARE(button.text(), QStringLiteral("Off"));
    }

    void switchSignals() {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *left = new SwitchButton(QStringLiteral("左"), &window);
        auto *right = new SwitchButton(QStringLiteral("右"), &window, IndicatorPosition::RIGHT);
        layout->addWidget(left);
        layout->addWidget(right);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QSignalSpy spy(left, &SwitchButton::checkedChanged);
        QTest::mouseClick(left->indicator(), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(left->isChecked());

        // The text part toggles as well; setting the same state again is no change.
        QTest::mouseClick(left, Qt::LeftButton, {}, QPoint(left->width() - 2, left->height() / 2));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        left->setChecked(false);
        QCOMPARE(spy.count(), 2);
        left->setChecked(true);
        QCOMPARE(spy.count(), 3);

        // Disabled: clicks change nothing.
        left->setEnabled(false);
        QTest::mouseClick(left->indicator(), Qt::LeftButton);
        QCOMPARE(spy.count(), 3);

        // Indicator on the requested side of the text.
        const QPoint rightIndicator = right->indicator()->mapTo(right, QPoint(0, 0));
        QVERIFY(rightIndicator.x() > right->width() / 2);
        QCOMPARE(left->indicator()->mapTo(left, QPoint(0, 0)).x(), 0);
    }

    void checkBoxAndRadioSignals() {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new CheckBox(QStringLiteral("开机自启动"), &window);
        auto *radio1 = new RadioButton(QStringLiteral("浅色"), &window);
        auto *radio2 = new RadioButton(QStringLiteral("深色"), &window);
        layout->addWidget(box);
        layout->addWidget(radio1);
        layout->addWidget(radio2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(box->height() >= 32);

        QSignalSpy clicked(box, &QCheckBox::clicked);
        QSignalSpy state(box, &QCheckBox::stateChanged);
        // A click on the text ticks the box too.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toBool(), true);
        QCOMPARE(state.count(), 1);
        QVERIFY(box->isChecked());
        // Set from code: state changes, no click.
        box->setChecked(false);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(state.count(), 2);

        QTest::mouseClick(radio1, Qt::LeftButton);
        QTest::mouseClick(radio2, Qt::LeftButton);
        QVERIFY(radio2->isChecked());
        QVERIFY(!radio1->isChecked()); // auto-exclusive siblings
    }

    void cardClicks() {
        CardWidget card;
        card.resize(200, 80);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QSignalSpy clicked(&card, &CardWidget::clicked);
        QTest::mouseClick(&card, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // Released outside: no click.
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(300, 10));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!card.isPressed());
        card.setClickEnabled(false);
        QTest::mouseClick(&card, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // Hover lifts the card with a shadow that goes away when it settles; an
    // effect someone else put on the card (a fade-in) is never replaced.
    void elevatedCardLifts() {
        ElevatedCardWidget card;
        card.resize(168, 176);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QEvent enter(QEvent::Enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&card, &enter);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QGraphicsDropShadowEffect *>(card.graphicsEffect()), kSettleMs);
        QApplication::sendEvent(&card, &leave);
        QTRY_VERIFY_WITH_TIMEOUT(card.graphicsEffect() == nullptr, kSettleMs);

        auto *fade = new QGraphicsOpacityEffect(&card);
        card.setGraphicsEffect(fade);
        QApplication::sendEvent(&card, &enter);
        QVERIFY(molvi::test::waitForAnimations(&card)); // the whole lift
        QCOMPARE(card.graphicsEffect(), fade);
        // Replaced while lifted: the card keeps working with the new effect.
        QApplication::sendEvent(&card, &leave);
        card.setGraphicsEffect(nullptr);
        QApplication::sendEvent(&card, &enter);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QGraphicsDropShadowEffect *>(card.graphicsEffect()), kSettleMs);
        card.setGraphicsEffect(new QGraphicsOpacityEffect(&card));
        QApplication::sendEvent(&card, &leave);
        QVERIFY(molvi::test::waitForAnimations(&card)); // the whole settle
        QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(card.graphicsEffect()));
    }

    // A press on a control's text stays with the control even when a parent
    // takes presses, so the release completes the click where it began.
    void clicksStayWithTheControl() {
        PressTaker page;
        auto *card = new CardWidget(&page);
        card->setGeometry(10, 10, 300, 80);
        auto *toggle = new SwitchButton(QStringLiteral("托盘图标"), card);
        toggle->setGeometry(10, 10, 200, 32);
        page.resize(340, 120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy toggled(toggle, &SwitchButton::checkedChanged);
        QSignalSpy cardClicked(card, &CardWidget::clicked);

        const QPoint onText = toggle->mapTo(&page, QPoint(toggle->width() - 10, 16));
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, onText);
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(cardClicked.count(), 0);

        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, card->mapTo(&page, QPoint(280, 60)));
        QCOMPARE(cardClicked.count(), 1);
        QCOMPARE(toggled.count(), 1);
    }

    // The bar runs 0 to 100; the ring spins only while it can be seen.
    void progressIndicators() {
        ProgressBar bar;
        QCOMPARE(bar.minimum(), 0);
        QCOMPARE(bar.maximum(), 100);
        bar.setValue(42);
        QCOMPARE(bar.value(), 42);

        QWidget host;
        auto *ring = new IndeterminateProgressRing(&host);
        QVERIFY(!ring->isSpinning());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(ring->isSpinning());
        host.hide();
        QVERIFY(!ring->isSpinning());
        host.show();
        QVERIFY(ring->isSpinning());
        ring->stop();
        host.hide();
        host.show();
        QVERIFY(!ring->isSpinning()); // stopped by its owner stays stopped
        ring->start();
        QVERIFY(ring->isSpinning());
    }

    void pivotSelection() {
        Pivot pivot;
        int clicksA = 0;
        pivot.addItem("A", "页面A", [&clicksA] { ++clicksA; });
        pivot.addItem("B", "页面B");
        pivot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pivot));
        QSignalSpy changed(&pivot, &Pivot::currentItemChanged);

        pivot.setCurrentItem("A");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(pivot.currentRouteKey(), QStringLiteral("A"));
        QVERIFY(pivot.item("A")->isSelected());
        pivot.setCurrentItem("A");
        QCOMPARE(changed.count(), 1);

        QTest::mouseClick(pivot.item("B"), Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("B"));
        QVERIFY(pivot.item("B")->isSelected());
        QVERIFY(!pivot.item("A")->isSelected());
        // The indicator settles under the selected item.
        const QRect b = pivot.item("B")->geometry();
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(pivot.indicatorRect().center().x() - b.center().x()) <= 1.0,
                                 kSettleMs);
        // Given more height than it needs, it keeps the indicator right under the text.
        pivot.resize(pivot.width() + 100, 200);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(pivot.indicatorRect().bottom() - pivot.item("B")->geometry().bottom()) <= 1.0,
            kSettleMs);

        QTest::mouseClick(pivot.item("A"), Qt::LeftButton);
        QCOMPARE(clicksA, 1);
        QCOMPARE(pivot.currentRouteKey(), QStringLiteral("A"));

        // Unknown key: nothing changes; a duplicate key is refused.
        pivot.setCurrentItem("C");
        QCOMPARE(pivot.currentRouteKey(), QStringLiteral("A"));
        QCOMPARE(changed.count(), 3);
        QVERIFY_EXCEPTION_THROWN(pivot.addItem("A", "again"), molvi::Error);
        QCOMPARE(pivot.routeKeys(), QStringList({"A", "B"}));

        pivot.removeItem("A");
        QVERIFY(pivot.currentRouteKey().isEmpty());
        QCOMPARE(pivot.routeKeys(), QStringList({"B"}));
    }

    void flowLayoutWraps_data() {
        QTest::addColumn<bool>("animated");
        QTest::newRow("plain") << false;
        QTest::newRow("animated") << true;
    }

    void flowLayoutWraps() {
        QFETCH(bool, animated);
        QWidget host;
        auto *layout = new FlowLayout(&host, animated);
        layout->setAnimation(animated ? 60 : 0);
        layout->setHorizontalSpacing(10);
        layout->setVerticalSpacing(10);
        QList<QWidget *> items;
        for (int i = 0; i < 5; ++i) {
            auto *item = new QWidget;
            item->setFixedSize(100, 30);
            layout->addWidget(item);
            items.append(item);
        }
        // Three fit in 330 (100 + 10 + 100 + 10 + 100), so two rows.
        QCOMPARE(layout->heightForWidth(330), 70);
        QCOMPARE(layout->heightForWidth(320), 70);
        QCOMPARE(layout->heightForWidth(319), 110);
        QCOMPARE(layout->heightForWidth(50), 5 * 30 + 4 * 10);

        host.resize(330, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE_WITH_TIMEOUT(items[3]->geometry(), QRect(0, 40, 100, 30), kSettleMs);
        host.resize(220, 200);
        QTRY_COMPARE_WITH_TIMEOUT(items[2]->geometry(), QRect(0, 40, 100, 30), kSettleMs);
        QTRY_COMPARE_WITH_TIMEOUT(items[4]->geometry(), QRect(0, 80, 100, 30), kSettleMs);

        layout->takeAllWidgets();
        QCOMPARE(layout->count(), 0);
        QVERIFY(!items[0]->isHidden()); // widgets stay, only taken out
    }

    void smoothScroll_data() {
        QTest::addColumn<int>("duration");
        QTest::newRow("animated") << 120;
        QTest::newRow("at once") << 0;
    }

    void smoothScroll() {
        QFETCH(int, duration);
        SmoothScrollArea area;
        area.setScrollAnimation(Qt::Vertical, duration);
        auto *content = new QWidget;
        content->setFixedSize(200, 2000);
        area.setWidget(content);
        area.resize(220, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar *bar = area.verticalScrollBar();
        QCOMPARE(bar->value(), 0);

        QWheelEvent down(QPointF(50, 50), area.mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, -240),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &down);
        if (duration == 0) {
            QCOMPARE(bar->value(), 240);
        } else {
            QVERIFY(bar->value() < 240);
            QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 240, kSettleMs);
        }
        // Scrolling past the end stops at the end.
        QWheelEvent far(QPointF(50, 50), area.mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, -100000),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &far);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), kSettleMs);
    }

    // At its end an area leaves the wheel event unaccepted, so Qt hands it to
    // the enclosing area; before that it takes it.
    void wheelPassesOnAtEnd() {
        SmoothScrollArea area;
        area.setScrollAnimation(Qt::Vertical, 0);
        auto *content = new QWidget;
        content->setFixedSize(200, 400);
        area.setWidget(content);
        area.resize(220, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto wheel = [&area](int dy) {
            QWheelEvent event(QPointF(20, 20), area.viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                              QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area.viewport(), &event);
            return event.isAccepted();
        };
        QVERIFY(!wheel(120)); // at the top, scrolling up
        QVERIFY(wheel(-120));
        QVERIFY(wheel(-1000)); // to the end
        QCOMPARE(area.verticalScrollBar()->value(), area.verticalScrollBar()->maximum());
        QVERIFY(!wheel(-120));
        QVERIFY(wheel(120));
    }

    // Widgets floating over an area, such as an info bar's button, are in the
    // accessibility tree next to the area's contents.
    void floatingChildrenAccessible() {
        SmoothScrollArea area;
        area.setWidget(new PushButton(QStringLiteral("内容")));
        new PushButton(QStringLiteral("立刻更新"), &area);
        area.resize(220, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QStringList names;
        std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
            if (!node || depth > 16)
                return;
            names << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(&area), 0);
        QVERIFY2(names.contains(QStringLiteral("内容")), qPrintable(names.join(QLatin1Char(','))));
        QVERIFY2(names.contains(QStringLiteral("立刻更新")), qPrintable(names.join(QLatin1Char(','))));
    }

    void toolTipAfterDelay() {
        QWidget window;
        auto *button = new PushButton(QStringLiteral("重启"), &window);
        button->setToolTip(QStringLiteral("重启程序"));
        auto *filter = new ToolTipFilter(button, 150);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        QVERIFY(!filter->isToolTipVisible());
        // Shown by a one-shot timer of the delay, not at once.
        const auto *delay = filter->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(delay);
        QVERIFY(delay->isActive());
        QVERIFY(delay->isSingleShot());
        QCOMPARE(delay->interval(), 150);
        QTRY_VERIFY_WITH_TIMEOUT(filter->isToolTipVisible(), kSettleMs);
        QVERIFY(!delay->isActive());
        QCOMPARE(filter->toolTip()->text(), QStringLiteral("重启程序"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        QVERIFY(!filter->isToolTipVisible());

        // The widget owns its filter (and the filter its tooltip).
        QPointer<ToolTipFilter> guard(filter);
        delete button;
        QVERIFY(guard.isNull());
    }

    void hyperlinkUrls() {
        HyperlinkButton web("https://molvi.example.org/", "程序官网", nullptr, FluentIcon::Link);
        QCOMPARE(web.url(), QUrl("https://molvi.example.org/"));
        QVERIFY(!web.icon().isNull());
        HyperlinkButton folder("/opt/molvi", "程序安装路径");
        QCOMPARE(folder.url(), QUrl::fromLocalFile("/opt/molvi"));
        HyperlinkButton none(QString(), "清理程序缓存");
        QVERIFY(none.url().isEmpty());
    }

    // A button is as wide as its whole text: Latin text whose width has a
    // fraction of a pixel is not elided at the size the button asks for.
    void buttonTextFitsItsSizeHint_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("link, Latin, icon") << "GitHub" << true << true;
        QTest::newRow("link, Latin") << "Fluent Design" << true << false;
        QTest::newRow("link, mixed, icon") << "Wi-Fi 设置" << true << true;
        QTest::newRow("link, Chinese, icon") << "程序官网" << true << true;
        QTest::newRow("push, Latin") << "GitHub" << false << false;
    }
    void buttonTextFitsItsSizeHint() {
        QFETCH(QString, text);
        QFETCH(bool, link);
        QFETCH(bool, withIcon);
        std::unique_ptr<PushButton> button;
        if (link)
            button = std::make_unique<HyperlinkButton>(QString(), text);
        else
            button = std::make_unique<PushButton>(text);
        if (withIcon)
            button->setIcon(FluentIcon(FluentIcon::Github));
        // What is drawn inside the border, cut to its ink.
        auto content = [&](int width) {
            button->resize(width, button->sizeHint().height());
            const QImage image = button->grab().toImage();
            const QColor background = image.pixelColor(width / 2, 2);
            QRect ink;
            for (int y = 4; y < image.height() - 4; ++y)
                for (int x = 4; x < image.width() - 4; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.lightness() - background.lightness()) > 40)
                        ink |= QRect(x, y, 1, 1);
                }
            return image.copy(ink);
        };
        const QImage atHint = content(button->sizeHint().width());
        QVERIFY(!atHint.isNull());
        QCOMPARE(atHint, content(button->sizeHint().width() + 60));
    }
};

QTEST_MAIN(KitCoreTest)
#include "test_kit_core.moc"
