#pragma once

#include "kit/export.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <memory>

class QVariantAnimation;

namespace molvi::kit {

class StateColor;

// A card surface: 8 px corners, card stroke, card background at rest and
// control fill on hover and press (83 ms). Emits clicked on a left click
// released inside it, unless clicking is switched off.
class MOLVI_KIT_EXPORT CardWidget : public QFrame {
    Q_OBJECT
public:
    explicit CardWidget(QWidget *parent = nullptr);
    ~CardWidget() override;

    bool isClickEnabled() const { return m_clickEnabled; }
    void setClickEnabled(bool enabled);
    int borderRadius() const { return m_radius; }
    void setBorderRadius(int radius);
    bool isHover() const { return m_hover; }
    bool isPressed() const { return m_pressed; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The surface colour for the current state (subclasses may vary it).
    virtual QColor backgroundColor() const;
    void updateState(bool animate = true);

private:
    std::unique_ptr<StateColor> m_fill;
    bool m_clickEnabled = true;
    bool m_hover = false;
    bool m_pressed = false;
    int m_radius = 8;
};

// A card that lifts on hover: a soft shadow grows beneath it (167 ms) and
// its surface brightens; it settles back when the pointer leaves.
class MOLVI_KIT_EXPORT ElevatedCardWidget : public CardWidget {
    Q_OBJECT
public:
    explicit ElevatedCardWidget(QWidget *parent = nullptr);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    QColor backgroundColor() const override;

private:
    void lift(bool up);
    void applyShadow();

    QPointer<QGraphicsDropShadowEffect> m_shadow; // only while lifted, and only if no other effect
    QVariantAnimation *m_lift;
    qreal m_level = 0;
};

} // namespace molvi::kit
