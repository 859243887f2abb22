// Keyboard focus visual, popups without a compositor, navigation display modes
// and the kit's texts under a non-Chinese locale.
#include "kit/button.h"
#include "kit/checkbox.h"
#include "kit/colors.h"
#include "kit/focus_visual.h"
#include "kit/switchbutton.h"
#include "kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

using namespace molvi::kit;

namespace {

// A surface in the window colour, as the kit's windows paint it.
class Surface : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), color(ColorRole::WindowBackground));
    }
};

} // namespace

class KitPolishTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusVisualFollowsKeyboardOnly_data();
    void focusVisualFollowsKeyboardOnly();
};

void KitPolishTest::focusVisualFollowsKeyboardOnly_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void KitPolishTest::focusVisualFollowsKeyboardOnly() {
    QFETCH(bool, dark);
    setTheme(dark ? Theme::DARK : Theme::LIGHT);

    Surface window;
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *plain = new PushButton(QStringLiteral("按钮"));
    auto *accent = new PrimaryPushButton(QStringLiteral("主按钮"));
    auto *tool = new ToolButton(FluentIcon(FluentIcon::Setting));
    auto *pill = new PillPushButton(QStringLiteral("标签"));
    auto *check = new CheckBox(QStringLiteral("复选"));
    auto *radio = new RadioButton(QStringLiteral("单选"));
    auto *toggle = new SwitchButton();
    const QList<QWidget *> stops = {plain, accent, tool, pill, check, radio, toggle->indicator()};
    for (QWidget *w :
         {static_cast<QWidget *>(plain), static_cast<QWidget *>(accent), static_cast<QWidget *>(tool),
          static_cast<QWidget *>(pill), static_cast<QWidget *>(check), static_cast<QWidget *>(radio),
          static_cast<QWidget *>(toggle)})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // A mouse click focuses without a ring.
    QTest::mouseClick(plain, Qt::LeftButton);
    QTRY_VERIFY(plain->hasFocus());
    QTest::qWait(20);
    QVERIFY(!currentFocusVisual());

    for (int i = 0; i < stops.size(); ++i) {
        QWidget *target = stops[i];
        if (i == 0) {
            QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier); // leave and come back by keyboard
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTRY_VERIFY2(target->hasFocus(), qPrintable(QStringLiteral("stop %1").arg(i)));
        const QRect box(target->mapTo(&window, QPoint(0, 0)), target->size());
        QTRY_VERIFY(currentFocusVisual() &&
                    QRect(currentFocusVisual()->mapTo(&window, QPoint(0, 0)), currentFocusVisual()->size())
                        .contains(box));
        const QImage shot = window.grab().toImage();
        const int y = box.center().y();
        const int outer = qGray(shot.pixel(box.left() - 2, y));
        const int inner = qGray(shot.pixel(box.left() - 1, y));
        const QByteArray what = QByteArray::number(i) + (dark ? " dark" : " light") + " outer " +
                                QByteArray::number(outer) + " inner " + QByteArray::number(inner);
        if (dark) {
            QVERIFY2(outer > 200 && inner < 60, what.constData());
        } else {
            QVERIFY2(outer < 60 && inner > 200, what.constData());
        }
    }

    // A press anywhere ends the keyboard mode.
    QTest::mouseClick(plain, Qt::LeftButton);
    QTRY_VERIFY(!currentFocusVisual());
}

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    KitPolishTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_kit_polish.moc"
