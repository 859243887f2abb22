#pragma once

#include "kit/export.h"

#include <QWidget>
#include <memory>

class QLabel;
class QHBoxLayout;

namespace molvi::kit {

class SwitchIndicator;

// Where a switch draws its track relative to its text.
enum class IndicatorPosition { LEFT, RIGHT };

// The toggle switch: a 40 × 20 track with an animated knob beside a text.
// Without a text of its own it reads "Off" / "On" (translated by the kit's
// translator). checkedChanged is emitted on every change of state, by click,
// key or setChecked.
class MOLVI_KIT_EXPORT SwitchButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY checkedChanged)
public:
    explicit SwitchButton(QWidget *parent = nullptr, IndicatorPosition position = IndicatorPosition::LEFT);
    SwitchButton(const QString &text, QWidget *parent = nullptr,
                 IndicatorPosition position = IndicatorPosition::LEFT);
    ~SwitchButton() override;

    bool isChecked() const;
    void setChecked(bool checked);
    void toggleChecked() { setChecked(!isChecked()); }

    // A fixed text for both states.
    void setText(const QString &text);
    QString text() const;
    void setOnText(const QString &text);
    void setOffText(const QString &text);

    IndicatorPosition indicatorPosition() const { return m_position; }
    // The clickable track (for tests and focus handling).
    QWidget *indicator() const;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void init(IndicatorPosition position);
    void updateText();

    IndicatorPosition m_position;
    SwitchIndicator *m_indicator = nullptr;
    QLabel *m_label = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QString m_onText;
    QString m_offText;
};

} // namespace molvi::kit
