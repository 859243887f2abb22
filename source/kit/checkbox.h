#pragma once

#include <QCheckBox>
#include <QRadioButton>
#include <memory>

namespace molvi::kit {

class StateColor;

// Check box: 20 × 20 box with 4 px corners, accent fill with a check glyph when
// ticked, at least 32 px high. Signals are QCheckBox's (clicked, stateChanged, toggled).
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent = nullptr);
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);
    ~CheckBox() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateState(bool animate = true);

    bool m_hover = false;
    std::unique_ptr<StateColor> m_fill;
};

// Radio button: 20 px ring, accent with a 12 px inner dot (14 hover, 10 pressed)
// when checked. Signals are QRadioButton's; use QButtonGroup for exclusivity.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit RadioButton(QWidget *parent = nullptr);
    explicit RadioButton(const QString &text, QWidget *parent = nullptr);
    ~RadioButton() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateState(bool animate = true);

    bool m_hover = false;
    std::unique_ptr<StateColor> m_fill;
};

} // namespace molvi::kit
