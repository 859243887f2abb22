#pragma once

#include "kit/export.h"

#include <QFrame>
#include <QPixmap>
#include <QPointer>

class QEventLoop;
class QVariantAnimation;

namespace molvi::kit {

// Base of the kit's dialogs: a smoke layer over the whole window of its parent
// with a centred, rounded dialog surface (`widget`) that opens with a slight
// zoom and fade. exec() waits in a local event loop until the dialog is done.
class MOLVI_KIT_EXPORT MaskDialogBase : public QWidget {
    Q_OBJECT
public:
    explicit MaskDialogBase(QWidget *parent = nullptr);
    ~MaskDialogBase() override;

    // Shows the dialog and returns once it is accepted (true) or rejected (false).
    bool exec();
    // Ends the dialog with that result (also ends exec); it then fades out.
    void done(bool accepted);
    void accept() { done(true); }
    void reject() { done(false); }
    bool result() const { return m_result; }
    // Showing while it fades out opens it again; hiding is immediate.
    void setVisible(bool visible) override;

    QFrame *widget = nullptr; // the dialog surface; subclasses fill it

Q_SIGNALS:
    void accepted();
    void rejected();
    void finished(bool accepted);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitToWindow();
    void startOpening();
    void finishOpening();
    void startClosing();
    void takeFocus();
    void restoreFocus();

    bool m_result = false;
    bool m_closing = false;
    QPointer<QEventLoop> m_loop;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_opener; // had the focus before the dialog opened
    QVariantAnimation *m_animation = nullptr;
    QVariantAnimation *m_exit = nullptr;
    bool m_fadingOut = false;
    qreal m_exitOpacity = 1;
    QPixmap m_snapshot; // the surface, painted scaled while it opens
    qreal m_progress = 1;
    bool m_opening = false;
};

} // namespace molvi::kit
