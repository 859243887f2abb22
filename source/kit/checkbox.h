#pragma once

#include "kit/export.h"

#include <QCheckBox>
#include <QRadioButton>
#include <memory>

class QPainter;

namespace molvi::kit {

class StateColor;

// What a check box and a radio button share: a 20 px indicator left of the
// text, at least 32 px high, the whole widget clickable, and an indicator fill
// that follows hover, press and the tick with 83 ms transitions.
template <class Button> class MOLVI_KIT_EXPORT TickButton : public Button {
public:
    ~TickButton() override;

    QSize sizeHint() const override;

protected:
    TickButton(const QString &text, QWidget *parent);

    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

    // The indicator's fill for the present state.
    QColor currentFill() const;
    // The text right of the indicator.
    void paintText(QPainter &painter) const;

    bool m_hover = false;

private:
    void updateState(bool animate = true);

    std::unique_ptr<StateColor> m_fill;
};

extern template class TickButton<QCheckBox>;
extern template class TickButton<QRadioButton>;

// Check box: 20 × 20 box with 4 px corners, accent fill with a check glyph when
// ticked, at least 32 px high. Signals are QCheckBox's (clicked, stateChanged, toggled).
class MOLVI_KIT_EXPORT CheckBox : public TickButton<QCheckBox> {
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent = nullptr);
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Radio button: 20 px ring, accent with a 12 px inner dot (14 hover, 10 pressed)
// when checked. Signals are QRadioButton's; use QButtonGroup for exclusivity.
class MOLVI_KIT_EXPORT RadioButton : public TickButton<QRadioButton> {
    Q_OBJECT
public:
    explicit RadioButton(QWidget *parent = nullptr);
    explicit RadioButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace molvi::kit
