/*
 * Builds a two-band dialog inside the `widget` inherited from MaskDialogBase: a stretching text
 * area above a button band of fixed height. Each button emits its own signal and then closes the
 * dialog through accept() or reject(). Enter is turned into a click, so the keyboard takes the
 * same path as the mouse.
 */
#include "kit/message_box.h"

#include "kit/button.h"
#include "kit/label.h"
#include "kit/style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace molvi::kit {

MessageBox::MessageBox(const QString &title, const QString &content, QWidget *parent)
    : MaskDialogBase(parent) {
    widget->setMinimumSize(320, 184);
    widget->setMaximumSize(548, 756);

    auto *textArea = new QFrame(widget);
    textArea->setObjectName(QStringLiteral("dialogTextArea"));
    setThemedStyleSheet(textArea,
                        QStringLiteral("#dialogTextArea { background-color: {{LayerAlt}}; border: none;"
                                       " border-top-left-radius: 7px; border-top-right-radius: 7px; }"));
    titleLabel = new SubtitleLabel(title, textArea);
    titleLabel->setWordWrap(true);
    contentLabel = new BodyLabel(content, textArea);
    contentLabel->setWordWrap(true);
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    textLayout = new QVBoxLayout(textArea);
    textLayout->setContentsMargins(24, 24, 24, 24);
    textLayout->setSpacing(12);
    textLayout->addWidget(titleLabel, 0, Qt::AlignTop);
    textLayout->addWidget(contentLabel, 0, Qt::AlignTop);
    textLayout->addStretch(1);

    buttonGroup = new QFrame(widget);
    buttonGroup->setObjectName(QStringLiteral("dialogButtonGroup"));
    setThemedStyleSheet(buttonGroup,
                        QStringLiteral("#dialogButtonGroup { background-color: transparent; border: none;"
                                       " border-top: 1px solid {{CardStroke}}; }"));
    // Without the layout's 24 px above and below, 33 px remain: 1 for the border line and 32 for
    // the buttons.
    buttonGroup->setFixedHeight(81);
    yesButton = new PrimaryPushButton(buttonGroup);
    cancelButton = new PushButton(buttonGroup);
    yesButton->setMinimumWidth(96);
    cancelButton->setMinimumWidth(96);
    buttonLayout = new QHBoxLayout(buttonGroup);
    buttonLayout->setContentsMargins(24, 24, 24, 24);
    buttonLayout->setSpacing(8);
    // Equal stretch halves the row; with one button removed, the other fills it.
    buttonLayout->addWidget(yesButton, 1);
    buttonLayout->addWidget(cancelButton, 1);

    vBoxLayout = new QVBoxLayout(widget);
    vBoxLayout->setContentsMargins(1, 1, 1, 1);
    vBoxLayout->setSpacing(0);
    vBoxLayout->addWidget(textArea, 1);
    vBoxLayout->addWidget(buttonGroup);

    // This guarded pointer turns null when an owner deletes the button, which the raw public
    // pointer does not, so keyPressEvent() tests this one.
    m_yes = yesButton;
    retranslate();
    // The signal goes out first, so directly connected handlers run before accept() is called.
    connect(yesButton, &QPushButton::clicked, this, [this] {
        Q_EMIT yesSignal();
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        Q_EMIT cancelSignal();
        reject();
    });
}

void MessageBox::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button takes Enter; otherwise the yes button, while it exists.
        auto *focused = qobject_cast<QAbstractButton *>(focusWidget());
        // The focus may sit on something else, such as the selectable content label, which a click
        // can focus; only a button inside this dialog counts.
        if (focused && isAncestorOf(focused)) {
            focused->click();
            return;
        }
        if (m_yes && !m_yes->isHidden() && m_yes->isEnabled()) {
            m_yes->click();
            return;
        }
    }
    MaskDialogBase::keyPressEvent(event);
}

// Writes through the raw pointers, so both buttons must still exist. The constructor calls it
// before an owner can delete or relabel one.
void MessageBox::retranslate() {
    yesButton->setText(tr("OK"));
    cancelButton->setText(tr("Cancel"));
}

} // namespace molvi::kit
