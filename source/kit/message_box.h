#pragma once

#include "kit/export.h"

#include "kit/mask_dialog.h"

#include <QPointer>
#include <QPushButton>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace molvi::kit {

// A question or message shown over its window: title, content, and a yes and a
// cancel button. Owners may relabel or remove either button (delete it or take
// it out of buttonLayout); yes accepts, cancel rejects.
class MOLVI_KIT_EXPORT MessageBox : public MaskDialogBase {
    Q_OBJECT
public:
    MessageBox(const QString &title, const QString &content, QWidget *parent = nullptr);

    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    QVBoxLayout *textLayout = nullptr; // title, then content; owners may insert more
    QPushButton *yesButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QFrame *buttonGroup = nullptr; // the lower band holding the buttons
    QHBoxLayout *buttonLayout = nullptr;
    QVBoxLayout *vBoxLayout = nullptr; // text area above the button band

Q_SIGNALS:
    void yesSignal();
    void cancelSignal();

protected:
    // Enter presses the focused button, else the yes button while it exists.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();

    QPointer<QPushButton> m_yes;
};

} // namespace molvi::kit
