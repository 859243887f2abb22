// A page built from the templates and cards, grabbed in light and dark.
// Set MOLVI_SHOT_DIR to keep the pictures (widgetlib-light.png, widgetlib-dark.png).
#include "fixtures/animations.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QtTest>

using namespace molvi;

namespace {

// Builds a page that holds the cards of the library side by side with sample content. The widgets
// are put together in the constructor, and the order of the vBoxLayout->addWidget calls, not of
// creation, decides where they appear.
class ExamplePage : public BasicPage {
public:
    static inline const PageType type{QStringLiteral("示例"),
                                      QStringLiteral("由页面模板和卡片组成的示例页面")};

    explicit ExamplePage(QWidget *parent = nullptr)
        : BasicPage(type, parent) {
        // The picture is found through an environment variable. When it is unset the text is empty
        // and the path begins with "/source", so the variable has to point at the source tree for
        // the pictures to load.
        const QString icon =
            qEnvironmentVariable("MOLVI_SOURCE_DIR") + QStringLiteral("/source/img/program.png");

        auto *gray = new GrayCard(QStringLiteral("插件管理"), view);
        gray->addWidget(new kit::PrimaryPushButton(QStringLiteral("刷新"), gray), 8);
        gray->addWidget(new kit::PushButton(QStringLiteral("打开插件目录"), gray), 8);
        gray->addWidget(new CopyTextButton(QStringLiteral("molvi"), QStringLiteral("名称"), gray));
        vBoxLayout->addWidget(gray);

        // The group is filled here but added to the page only at the end of the constructor.
        auto *group = new CardGroup(QStringLiteral("插件列表"), view);
        for (int i = 0; i < 2; ++i) {
            auto *card = new SmallInfoCard;
            card->setImg(icon);
            card->setTitle(QStringLiteral("示例插件%1").arg(i + 1));
            card->setInfo(QStringLiteral("作者：molvi"), 0);
            card->setInfo(QStringLiteral("版本：1.0.%1").arg(i), 1);
            card->setInfo(QStringLiteral("2026-12-20"), 2);
            card->setInfo(QStringLiteral("已安装"), 3);
            card->mainButton->setText(QStringLiteral("更新"));
            group->addWidget(card);
        }

        auto *big = new BigInfoCard(view);
        big->setImg(icon);
        big->setTitle(QStringLiteral("molvi小程序"));
        big->mainButton->setText(QStringLiteral("检查更新"));
        big->addUrl(QStringLiteral("网站"), QStringLiteral("https://molvi.example.org/"),
                    kit::FluentIcon(kit::FluentIcon::Link));
        big->addUrl(QStringLiteral("源代码"), QStringLiteral("https://github.example.com/molvi"),
                    kit::FluentIcon(kit::FluentIcon::Github));
        big->addData(QStringLiteral("版本"), QStringLiteral("5.1.0"));
        big->addData(QStringLiteral("插件"), 12);
        big->setInfo(QStringLiteral("一个承载可下载插件的桌面程序，带有分段下载管理器。"));
        big->addTag(QStringLiteral("工具"));
        big->addTag(QStringLiteral("下载"));
        vBoxLayout->addWidget(big);

        // The three tiles share one container widget, so the page's vertical layout handles them
        // as a single row.
        auto *tiles = new QWidget(view);
        auto *row = new QHBoxLayout(tiles);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *display = new DisplayCard(tiles);
        // The card exposes its content through a more general pointer. The cast is not checked at
        // run time and relies on a DisplayCard holding an Image.
        static_cast<Image *>(display->widget)->setImg(icon);
        display->setText(QStringLiteral("展示卡片"));
        auto *intro = new IntroductionCard(tiles);
        intro->setImg(icon);
        intro->setTitle(QStringLiteral("介绍卡片"));
        intro->setText(QStringLiteral("图片、标题和一段会自动换行的说明文字。"));
        row->addWidget(display, 0, Qt::AlignTop);
        row->addWidget(new LoadingCard(tiles), 0, Qt::AlignTop);
        row->addWidget(intro, 0, Qt::AlignTop);
        // The stretch takes the width left over, so the tiles stay together at the left. Their top
        // alignment lets each keep its own height.
        row->addStretch(1);
        vBoxLayout->addWidget(tiles);
        // Last, as on the program's pages: a card group takes the height left over.
        vBoxLayout->addWidget(group);
    }
};

// Stands in for the main window's surface behind the transparent page.
class Surface : public QWidget {
public:
    Surface() { setAutoFillBackground(true); }
    // Reads the theme at the moment of the call and does not follow later changes, so it has to
    // run after kit::setTheme.
    void applyTheme() {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window,
                         kit::isDarkTheme() ? QColor(0x20, 0x20, 0x20) : QColor(0xF3, 0xF3, 0xF3));
        setPalette(palette);
    }
};

} // namespace

class TestScreenshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grabBothThemes();
};

void TestScreenshot::grabBothThemes() {
    // Index 0 is the light picture and index 1 the dark one, in step with `themes` and with the
    // file names below.
    QImage shots[2];
    const kit::Theme themes[2] = {kit::Theme::LIGHT, kit::Theme::DARK};
    for (int i = 0; i < 2; ++i) {
        // The theme is set before the surface and the page exist, so both are built under it. They
        // are new in each pass and go away together at its end, the page as a child of the
        // surface.
        kit::setTheme(themes[i]);
        Surface surface;
        surface.applyTheme();
        surface.resize(820, 1060);
        auto *layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new ExamplePage;
        layout->addWidget(page);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        // A picture taken while a card is still sliding in would depend on timing.
        QVERIFY(test::waitForAnimations(&surface)); // every slide-in has ended
        shots[i] = surface.grab().toImage();
        QVERIFY(!shots[i].isNull());
        // The pictures are written only when the variable names a folder. Otherwise they are just
        // compared in memory.
        if (const QString dir = qEnvironmentVariable("MOLVI_SHOT_DIR"); !dir.isEmpty())
            QVERIFY(shots[i].save(QDir(dir).filePath(i == 0 ? QStringLiteral("widgetlib-light.png")
                                                            : QStringLiteral("widgetlib-dark.png"))));
    }
    // The theme is global to the process, so it is put back for whatever runs after this.
    kit::setTheme(kit::Theme::LIGHT);
    // The page follows the theme: a pixel of the surface behind it differs.
    QVERIFY(shots[0].pixelColor(5, 400) != shots[1].pixelColor(5, 400));
}

QTEST_MAIN(TestScreenshot)
#include "test_screenshot.moc"
