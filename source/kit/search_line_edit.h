#pragma once

#include "kit/export.h"

#include <QLineEdit>

class QToolButton;
class QVariantAnimation;

namespace molvi::kit {

// A Fluent line edit with a search button inside its right end. The button has
// its own icon and enabled state; a click on it, or Enter (whatever the
// button's state), emits searchSignal with the text.
class MOLVI_KIT_EXPORT SearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchLineEdit(QWidget *parent = nullptr);

    void setSearchIcon(const QIcon &icon);

    QToolButton *searchButton = nullptr;

Q_SIGNALS:
    void searchSignal(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void search();
    void applyInks();
    void animateFill();
    QColor fillColor() const;

    QVariantAnimation *m_fill = nullptr;
    qreal m_level = 0; // 0 rest, 1 hover, 2 focus
};

} // namespace molvi::kit
