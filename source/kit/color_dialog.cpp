/*
 * Builds a colour picker from a hue and saturation field, a brightness slider, a preview and a hex
 * entry, and keeps them in step. Each input leads to ColorDialog::setColor, which stores the
 * colour and writes it back to all the parts. This cannot loop, since the parts' setters emit
 * nothing and the hex field is followed through textEdited, which setText does not raise. The hue
 * is stored beside the colour because a grey has none. The moc include at the end serves the two
 * widget classes declared in this file with Q_OBJECT.
 */
#include "kit/color_dialog.h"

#include "kit/accessibility.h"
#include "kit/button.h"
#include "kit/colors.h"
#include "kit/label.h"
#include "kit/style.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace molvi::kit {

namespace {

// The white ring covers radii 7 to 9 and the faint dark one 9 to 10, so the marker stands out on
// light and dark colours alike. Its outer radius of 10 is also the slider's side inset.
void drawMarker(QPainter &painter, const QPointF &centre, const QColor &fill) {
    painter.setPen(QPen(QColor(255, 255, 255), 2));
    painter.setBrush(fill);
    painter.drawEllipse(centre, 8, 8);
    painter.setPen(QPen(QColor(0, 0, 0, 80), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 9.5, 9.5);
}

} // namespace

// The hue (left to right) and saturation (top high, bottom low) field.
class HuePanel : public QWidget {
    Q_OBJECT
public:
    explicit HuePanel(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(288, 176);
        setCursor(Qt::CrossCursor);
    }
    void setHueSat(int hue, int sat) {
        m_hue = hue;
        m_sat = sat;
        update();
    }

Q_SIGNALS:
    void picked(int hue, int sat);

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        painter.setClipPath(clip);
        QLinearGradient hues(0, 0, width(), 0);
        // Seven stops lie 60 degrees apart; the modulo turns the last, 360, back into 0, so the
        // field ends in red as it began.
        for (int i = 0; i <= 6; ++i)
            hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
        painter.fillRect(rect(), hues);
        // At full brightness, blending towards white is the same as lowering the saturation, so
        // one white overlay supplies the vertical axis.
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(255, 255, 255, 0));
        fade.setColorAt(1, QColor(255, 255, 255, 255));
        painter.fillRect(rect(), fade);
        // Clipping ends before the marker is drawn, so the rounded corners do not cut into it.
        painter.setClipping(false);
        // Inverse of pick: saturation 255 lies at the top row and 0 at the bottom one, and hue 359
        // at the last column.
        const QPointF at(m_hue / 359.0 * (width() - 1), (255 - m_sat) / 255.0 * (height() - 1));
        drawMarker(painter, at, QColor::fromHsv(m_hue, m_sat, 255));
    }
    void mousePressEvent(QMouseEvent *event) override { pick(event->pos()); }
    // Mouse tracking is off by default, so moves arrive only while a button is held, which makes
    // this a drag.
    void mouseMoveEvent(QMouseEvent *event) override { pick(event->pos()); }

private:
    void pick(const QPoint &pos) {
        // A drag can leave the widget, so both results are clamped. With a width of 288, x = 287
        // gives 359, x = 400 gives 500 and is cut to 359, and a negative x gives 0. The qMax
        // guards against division by zero.
        const int hue = qBound(0, int(pos.x() * 359.0 / qMax(1, width() - 1)), 359);
        const int sat = qBound(0, 255 - int(pos.y() * 255.0 / qMax(1, height() - 1)), 255);
        setHueSat(hue, sat);
        Q_EMIT picked(hue, sat);
    }

    int m_hue = 0;
    int m_sat = 0;
};

// Brightness of the chosen hue and saturation, dark at the left.
class ValueSlider : public QWidget {
    Q_OBJECT
public:
    explicit ValueSlider(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(288, 20);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(int hue, int sat, int value) {
        m_hue = hue;
        m_sat = sat;
        m_value = value;
        update();
    }

Q_SIGNALS:
    void picked(int value);

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 10 px at each side leaves room for the marker at both ends, giving a track
        // 268 px wide.
        const QRectF track = QRectF(rect()).adjusted(10, 4, -10, -4);
        QLinearGradient ramp(track.left(), 0, track.right(), 0);
        ramp.setColorAt(0, QColor(0, 0, 0));
        ramp.setColorAt(1, QColor::fromHsv(m_hue, m_sat, 255));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ramp);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // Brightness 128 puts the marker at 10 + 128 / 255 * 268, about 144.5, close to the
        // middle.
        const QPointF at(track.left() + m_value / 255.0 * track.width(), height() / 2.0);
        drawMarker(painter, at, QColor::fromHsv(m_hue, m_sat, m_value));
    }
    void mousePressEvent(QMouseEvent *event) override { pick(event->pos()); }
    void mouseMoveEvent(QMouseEvent *event) override { pick(event->pos()); }

private:
    void pick(const QPoint &pos) {
        // These numbers repeat the track's inset in paintEvent and must change with it, or the
        // marker would drift from the pointer. At x = 144 the result is 134 * 255 / 268 = 127.5,
        // cut to 127.
        const qreal left = 10, span = qMax(1, width() - 20);
        m_value = qBound(0, int((pos.x() - left) * 255.0 / span), 255);
        update();
        Q_EMIT picked(m_value);
    }

    int m_hue = 0, m_sat = 0, m_value = 255;
};

// The preview of the chosen colour.
class ColorSwatch : public QWidget {
public:
    explicit ColorSwatch(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(96, 96);
    }
    void setColor(const QColor &color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kit::color(ColorRole::ControlStroke), 1));
        painter.setBrush(m_color);
        // The half pixel inset keeps the 1 px border sharp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    QColor m_color;
};

ColorDialog::ColorDialog(const QColor &color, const QString &title, QWidget *parent)
    : MaskDialogBase(parent) {
    widget->setMinimumSize(320, 184);
    widget->setMaximumSize(548, 756);

    auto *top = new QFrame(widget);
    // The style sheet below selects the frame by this name, which keeps its background and border
    // off the child widgets.
    top->setObjectName(QStringLiteral("dialogTextArea"));
    setThemedStyleSheet(top, QStringLiteral("#dialogTextArea { background-color: {{LayerAlt}}; border: none;"
                                            " border-top-left-radius: 7px; border-top-right-radius: 7px; }"));
    titleLabel = new SubtitleLabel(title, top);
    setAccessibleTitleLabel(this, titleLabel); // the name a reader gives the box

    m_huePanel = new HuePanel(top);
    m_valueSlider = new ValueSlider(top);
    m_swatch = new ColorSwatch(top);
    m_hexLabel = new BodyLabel(top);
    hexLineEdit = new QLineEdit(top);
    hexLineEdit->setFixedSize(96, 33);
    // Room for the # and six digits.
    hexLineEdit->setMaxLength(7);
    // The pattern also accepts unfinished input, since the user has to type through it;
    // onHexEdited waits for all six digits.
    hexLineEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), hexLineEdit));
    setThemedStyleSheet(
        hexLineEdit, QStringLiteral("QLineEdit { color: {{TextPrimary}}; background-color: {{ControlFill}};"
                                    " border: 1px solid {{ControlStroke}}; border-bottom: 1px solid "
                                    "{{StrongStroke}}; border-radius: 4px; padding: 0px 6px 0px 10px;"
                                    " font-size: 14px; }"
                                    " QLineEdit:focus { border-bottom: 2px solid {{AccentFill}}; }"));

    auto *side = new QVBoxLayout;
    side->setSpacing(8);
    side->addWidget(m_swatch);
    side->addSpacing(4);
    side->addWidget(m_hexLabel);
    side->addWidget(hexLineEdit);
    side->addStretch(1);

    auto *picker = new QVBoxLayout;
    picker->setSpacing(12);
    picker->addWidget(m_huePanel);
    picker->addWidget(m_valueSlider);

    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->addLayout(picker);
    row->addLayout(side);

    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(24, 24, 24, 24);
    topLayout->setSpacing(20);
    topLayout->addWidget(titleLabel);
    topLayout->addLayout(row);

    auto *buttons = new QFrame(widget);
    buttons->setObjectName(QStringLiteral("dialogButtonGroup"));
    setThemedStyleSheet(buttons,
                        QStringLiteral("#dialogButtonGroup { background-color: transparent; border: none;"
                                       " border-top: 1px solid {{CardStroke}}; }"));
    buttons->setFixedHeight(81);
    yesButton = new PrimaryPushButton(buttons);
    cancelButton = new PushButton(buttons);
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(24, 24, 24, 24);
    buttonLayout->setSpacing(8);
    buttonLayout->addWidget(yesButton, 1);
    buttonLayout->addWidget(cancelButton, 1);

    auto *layout = new QVBoxLayout(widget);
    // The 1 px margin keeps both sections off the outermost pixels of the surrounding widget.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(top, 1);
    layout->addWidget(buttons);

    // The buttons and the hex label get their text here, so they must exist by now.
    retranslate();

    // The field reports hue and saturation only; brightness is taken from the current colour.
    connect(m_huePanel, &HuePanel::picked, this,
            [this](int hue, int sat) { setColor(QColor::fromHsv(hue, sat, m_color.value())); });
    connect(m_valueSlider, &ValueSlider::picked, this, [this](int value) {
        // Keep hue and saturation even where a dark colour no longer carries them.
        setColor(QColor::fromHsv(m_hue, m_color.hsvSaturation(), value));
    });
    connect(hexLineEdit, &QLineEdit::textEdited, this, &ColorDialog::onHexEdited);
    // The signal goes out before accept, so receivers get the colour before the dialog is
    // accepted. Cancelling emits no colorChanged.
    connect(yesButton, &QPushButton::clicked, this, [this] {
        Q_EMIT colorChanged(m_color);
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &ColorDialog::reject);

    // Comes last because setColor writes to all the child widgets. An invalid colour is replaced
    // by the default theme colour.
    setColor(color.isValid() ? color : QColor(kDefaultThemeColor));
}

void ColorDialog::retranslate() {
    yesButton->setText(tr("OK"));
    cancelButton->setText(tr("Cancel"));
    m_hexLabel->setText(tr("Hex"));
}

void ColorDialog::setColor(const QColor &color) {
    // The colour itself stays exact (8 bits a channel); the hue shown is the
    // colour's own, or the last one for a grey, which has none.
    const QColor exact(color.rgb());
    // Qt reports -1 as the hue of a grey: going from hue 200 to #808080 leaves the marker at 200.
    const int hue = exact.hsvHue() >= 0 ? exact.hsvHue() : m_hue;
    m_hue = hue;
    m_color = exact;
    m_huePanel->setHueSat(hue, exact.hsvSaturation());
    m_valueSlider->setColor(hue, exact.hsvSaturation(), exact.value());
    m_swatch->setColor(exact);
    const QString name = exact.name().toUpper();
    // While the user types, text that already means this colour is left alone, so "#ff8800" keeps
    // its case and the cursor its place. "ff8800" without the # does not parse as a colour here,
    // so it is rewritten as "#FF8800".
    if (!hexLineEdit->hasFocus() || QColor(hexLineEdit->text()) != exact)
        hexLineEdit->setText(name);
}

void ColorDialog::onHexEdited(const QString &text) {
    QString hex = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    // QColor would also read three digits as a colour, so without this test typing #FF8800 would
    // jump to another colour at #FF8.
    if (hex.size() != 6)
        return;
    const QColor parsed(QLatin1Char('#') + hex);
    if (!parsed.isValid())
        return;
    setColor(parsed);
}

} // namespace molvi::kit

#include "color_dialog.moc"
