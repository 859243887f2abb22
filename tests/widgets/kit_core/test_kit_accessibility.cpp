// The names the kit gives its controls for screen readers, outside the
// program: what an add-on's own cards get for free, read through Qt's
// accessibility interface.
#include "kit/accessibility.h"
#include "kit/button.h"
#include "kit/info_bar.h"
#include "kit/setting_card.h"
#include "kit/switchbutton.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace molvi::kit;

namespace {

QString nameOf(QWidget *widget) {
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

class KitAccessibilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A button in a titled container: its text, its tooltip and the title,
    // or a pattern of the owner's.
    void buttonNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("icon, in a card") << "a.zip"
                                         << ""
                                         << "打开下载目录"
                                         << ""
                                         << "打开下载目录：a.zip";
        QTest::newRow("icon, no card") << ""
                                       << ""
                                       << "打开导航"
                                       << ""
                                       << "打开导航";
        QTest::newRow("text stays itself") << "更新"
                                           << "检查更新"
                                           << "检查程序新版本更新"
                                           << ""
                                           << "检查更新";
        QTest::newRow("text, mnemonic and ampersand") << ""
                                                      << "&Save && go"
                                                      << ""
                                                      << ""
                                                      << "Save & go";
        QTest::newRow("pattern with the title") << "你好示例"
                                                << ""
                                                << "删除插件"
                                                << "删除插件%1"
                                                << "删除插件你好示例";
        QTest::newRow("pattern with the text") << "你好示例"
                                               << "下载"
                                               << ""
                                               << "%2：%1"
                                               << "下载：你好示例";
        // A title that looks like a pattern is read as it is.
        QTest::newRow("pattern, title with %2") << "50%2off"
                                                << "x"
                                                << ""
                                                << "%2：%1"
                                                << "x：50%2off";
        QTest::newRow("pattern without a title") << ""
                                                 << "下载"
                                                 << ""
                                                 << "%2：%1"
                                                 << "下载";
    }
    void buttonNames() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(QString, format);
        QFETCH(QString, name);
        QWidget card;
        if (!title.isEmpty())
            setAccessibleTitle(&card, title);
        QAbstractButton *button = text.isEmpty()
                                      ? static_cast<QAbstractButton *>(new ToolButton(&card))
                                      : static_cast<QAbstractButton *>(new PushButton(text, &card));
        button->setToolTip(tooltip);
        if (!format.isEmpty())
            setAccessibleNameFormat(button, format);
        QCOMPARE(nameOf(button), name);
        QCOMPARE(accessibleNameOf(button), name);
        // A name set by hand always wins.
        button->setAccessibleName(QStringLiteral("自己的名字"));
        QCOMPARE(nameOf(button), QStringLiteral("自己的名字"));
    }

    // The title is read when asked for, so it follows the card's label.
    void titleFollowsItsLabel() {
        QWidget card;
        auto *label = new QLabel(QStringLiteral("旧名字"), &card);
        setAccessibleTitleLabel(&card, label);
        auto *button = new ToolButton(&card);
        button->setToolTip(QStringLiteral("删除"));
        QCOMPARE(nameOf(button), QStringLiteral("删除：旧名字"));
        label->setText(QStringLiteral("新名字"));
        QCOMPARE(nameOf(button), QStringLiteral("删除：新名字"));
        delete label; // a title label gone leaves the purpose alone
        QCOMPARE(nameOf(button), QStringLiteral("删除"));
    }

    // A switch reads what it switches: its own fixed text, else its card's
    // title; "开"/"关" is its state, reported as checked.
    void switchNames() {
        SettingCard card(QIcon(), QStringLiteral("展示托盘图标"));
        auto *plain = new SwitchButton(&card);
        auto *named = new SwitchButton(QStringLiteral("显示问候"), &card);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(plain->indicator());
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("展示托盘图标"));
        QCOMPARE(nameOf(named->indicator()), QStringLiteral("显示问候"));
        card.setTitle(QStringLiteral("新标题"));
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("新标题"));
        plain->setChecked(true);
        QVERIFY(node->state().checked);
        // Toggling through the reader changes the switch like a click.
        QSignalSpy changed(plain, &SwitchButton::checkedChanged);
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!plain->isChecked());
    }

    // An expander's header is one button with the current choice and the
    // expanded state; the keyboard opens it with Space and Enter.
    void expanderHeader() {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *expander =
            new ExpandSettingCard(QIcon(), QStringLiteral("程序主题"), QStringLiteral("修改主题"));
        layout->addWidget(expander);
        expander->addWidget(new QLabel(QStringLiteral("深色")));
        expander->viewLayout->addWidget(new QLabel(QStringLiteral("内容")));
        expander->adjustViewSize();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QAccessibleInterface *header = QAccessible::queryAccessibleInterface(expander->card);
        QCOMPARE(header->role(), QAccessible::Button);
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("程序主题，当前：深色"));
        QCOMPARE(header->text(QAccessible::Description), QStringLiteral("修改主题"));
        QVERIFY(header->state().collapsed);
        QVERIFY(expander->card->focusPolicy() & Qt::TabFocus);
        QVERIFY(!(expander->expandButton->focusPolicy() & Qt::TabFocus));
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            const bool before = expander->isExpanded();
            QTest::keyClick(expander->card, key);
            QCOMPARE(expander->isExpanded(), !before);
            QCOMPARE(bool(header->state().expanded), !before);
        }
        header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!expander->isExpanded());
        // The chevron and labels are part of the header; a control put there is not.
        QCOMPARE(header->childCount(), 0);
        auto *extra = new PushButton(QStringLiteral("操作"));
        expander->addWidget(extra);
        QCOMPARE(header->childCount(), 1);
        QCOMPARE(header->child(0)->object(), extra);
        QCOMPARE(header->indexOfChild(header->child(0)), 0);
    }

    // A bar is an alert: title as name, text as description; Esc closes it.
    void barIsAnAlert() {
        QWidget page;
        page.resize(600, 400);
        auto *inside = new PushButton(QStringLiteral("按钮"), &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *bar = InfoBar::create(InfoBarIcon::Success, QStringLiteral("提示"), QStringLiteral("已完成"),
                                    Qt::Horizontal, true, -1, InfoBarPosition::TopRight, &page);
        QSignalSpy closed(bar, &InfoBar::closedSignal);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(node->role(), QAccessible::AlertMessage);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("提示"));
        QCOMPARE(node->text(QAccessible::Description), QStringLiteral("已完成"));
        QVERIFY(!nameOf(bar->closeButton).isEmpty());
        // Esc with the focus elsewhere on the page.
        inside->setFocus();
        QTest::keyClick(inside, Qt::Key_Escape);
        QTRY_COMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(KitAccessibilityTest)
#include "test_kit_accessibility.moc"
