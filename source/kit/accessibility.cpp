#include "kit/accessibility.h"

#include "kit/accessibility_p.h"
#include "kit/info_bar.h"
#include "kit/message_box.h"
#include "kit/navigation.h"
#include "kit/pivot.h"
#include "kit/setting_card.h"
#include "kit/switchbutton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace molvi::kit {

namespace {

constexpr char kTitleProperty[] = "molviAccessibleTitle";
constexpr char kFormatProperty[] = "molviAccessibleNameFormat";
constexpr char kKindProperty[] = "molviAccessibleKind";

int kindOf(const QObject *object) {
    const QVariant kind = object->property(kKindProperty);
    return kind.isValid() ? kind.toInt() : -1;
}

bool isKind(const QObject *object, detail::AccessibleKind kind) {
    return kindOf(object) == static_cast<int>(kind);
}

QString withoutMnemonic(QString text) {
    // "&&" is a literal ampersand, a single one marks the shortcut letter.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1);
    }
    return text.trimmed();
}

// What the control does, in the words of its description or tooltip.
QString hintOf(const QWidget *widget) {
    return !widget->accessibleDescription().isEmpty() ? widget->accessibleDescription() : widget->toolTip();
}

QString ownTextOf(const QWidget *widget) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return withoutMnemonic(button->text());
    return QString();
}

// The title a container is marked with, if it is one.
std::optional<QString> ownTitle(const QWidget *container) {
    // Settings cards are titled by their title line, whoever set it.
    if (const auto *card = qobject_cast<const SettingCard *>(container))
        return card->titleLabel->text().trimmed();
    if (const auto *expander = qobject_cast<const ExpandSettingCard *>(container))
        return expander->card->titleLabel->text().trimmed();
    const QVariant title = container->property(kTitleProperty);
    if (title.userType() == qMetaTypeId<QPointer<QObject>>()) {
        const auto *label = qobject_cast<const QLabel *>(title.value<QPointer<QObject>>().data());
        return label ? label->text().trimmed() : QString();
    }
    if (title.isValid())
        return title.toString().trimmed();
    return std::nullopt;
}

// %1 the title, %2 the control's own words, in one pass so neither is read
// as a pattern itself.
QString fill(const QString &format, const QString &title, const QString &own) {
    QString out;
    for (int i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('%') && i + 1 < format.size() &&
            (format.at(i + 1) == QLatin1Char('1') || format.at(i + 1) == QLatin1Char('2'))) {
            out += format.at(i + 1) == QLatin1Char('1') ? title : own;
            ++i;
        } else {
            out += format.at(i);
        }
    }
    return out;
}

QString switchName(const SwitchButton *button) {
    if (!button->accessibleName().isEmpty())
        return button->accessibleName();
    // A text of its own for both states says what it switches; "开"/"关" only the state.
    const QString fixed = button->indicator()->property("molviSwitchText").toString();
    if (!fixed.isEmpty())
        return fixed;
    const QString title = accessibleTitle(button);
    if (!title.isEmpty())
        return title;
    const QString hint = hintOf(button);
    return hint.isEmpty() ? button->text() : hint;
}

// The texts an expander shows in its header beside the title: the current choice.
QString expanderChoice(const SettingCard *header) {
    QStringList parts;
    for (QLabel *label : header->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label == header->titleLabel || label == header->contentLabel || label->isHidden() ||
            label->text().trimmed().isEmpty())
            continue;
        parts << label->text().trimmed();
    }
    return parts.join(QStringLiteral("，"));
}

QString expanderName(const ExpandSettingCard *expander) {
    if (!expander->accessibleName().isEmpty())
        return expander->accessibleName();
    const QString title = expander->card->titleLabel->text();
    const QString choice = expanderChoice(expander->card);
    return choice.isEmpty() ? title : QStringLiteral("%1，当前：%2").arg(title, choice);
}

// Buttons of the kit: Qt's own rules for role, state and actions, with the
// name made by accessibleNameOf, so it follows texts and titles as they change.
class ButtonAccessible : public QAccessibleWidget {
public:
    ButtonAccessible(QAbstractButton *button, QAccessible::Role fixedRole = QAccessible::NoRole)
        : QAccessibleWidget(button, fixedRole == QAccessible::NoRole ? QAccessible::Button : fixedRole)
        , m_fixedRole(fixedRole) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QAccessible::Role role() const override {
        if (m_fixedRole != QAccessible::NoRole)
            return m_fixedRole;
        if (const auto *push = qobject_cast<const QPushButton *>(button()); push && push->menu())
            return QAccessible::ButtonMenu;
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return accessibleNameOf(widget());
        if (t == QAccessible::Description && isKind(widget(), detail::AccessibleKind::Switch)) {
            const QWidget *owner = widget()->parentWidget();
            return owner ? hintOf(owner) : QString();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        QAbstractButton *b = button();
        if (b->isCheckable()) {
            s.checkable = true;
            s.checked = b->isChecked();
        }
        if (b->isDown())
            s.pressed = true;
        // Navigation and pivot entries are tabs: the page shown is the selected one.
        if (const auto *item = qobject_cast<const NavigationItem *>(b)) {
            s.selectable = true;
            s.selected = item->isSelected();
        } else if (const auto *pivot = qobject_cast<const PivotItem *>(b)) {
            s.selectable = true;
            s.selected = pivot->isSelected();
        }
        if (const auto *push = qobject_cast<const QPushButton *>(b)) {
            if (push->isDefault())
                s.defaultButton = true;
            if (push->menu())
                s.hasPopup = true;
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            if (role() == QAccessible::ButtonMenu)
                names << showMenuAction();
            else if (button()->isCheckable())
                names << toggleAction() << pressAction();
            else
                names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override {
        if (!widget()->isEnabled())
            return;
        if (action == pressAction() || action == showMenuAction()) {
            if (auto *push = qobject_cast<QPushButton *>(button()); push && push->menu()) {
                push->showMenu();
                return;
            }
            button()->animateClick();
        } else if (action == toggleAction()) {
            button()->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QAccessible::Role m_fixedRole;
};

// An expander's header is its one button: it opens and closes the fold-out and
// reads its title with the current choice. The chevron and labels inside it
// are part of it; only controls put into the header are children of their own.
class ExpanderHeaderAccessible : public QAccessibleWidget {
public:
    explicit ExpanderHeaderAccessible(QWidget *header)
        : QAccessibleWidget(header, QAccessible::Button) {}

    ExpandSettingCard *expander() const {
        return qobject_cast<ExpandSettingCard *>(widget()->parentWidget());
    }

    QList<QWidget *> controls() const {
        QList<QWidget *> found;
        ExpandSettingCard *card = expander();
        for (QWidget *child : widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (card && child != card->expandButton && !child->isWindow() &&
                (child->focusPolicy() & Qt::TabFocus))
                found << child;
        }
        return found;
    }

    int childCount() const override { return controls().size(); }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> found = controls();
        return index >= 0 && index < found.size() ? QAccessible::queryAccessibleInterface(found.at(index))
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child ? controls().indexOf(qobject_cast<QWidget *>(child->object())) : -1;
    }

    QString text(QAccessible::Text t) const override {
        ExpandSettingCard *card = expander();
        if (t == QAccessible::Name)
            return card ? expanderName(card) : QAccessibleWidget::text(t);
        if (t == QAccessible::Description && card) {
            if (!card->accessibleDescription().isEmpty())
                return card->accessibleDescription();
            return card->card->contentLabel->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (ExpandSettingCard *card = expander()) {
            s.expandable = true;
            s.expanded = card->isExpanded();
            s.collapsed = !card->isExpanded();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override {
        ExpandSettingCard *card = expander();
        if (card && widget()->isEnabled() && (action == pressAction() || action == toggleAction()))
            card->toggleExpand();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A notification bar is an alert: its title is its name, its text the description.
class InfoBarAccessible : public QAccessibleWidget {
public:
    explicit InfoBarAccessible(InfoBar *bar)
        : QAccessibleWidget(bar, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        const auto *bar = static_cast<InfoBar *>(widget());
        const QString title = bar->titleLabel->text();
        const QString content = bar->contentLabel->text();
        if (t == QAccessible::Name && bar->accessibleName().isEmpty())
            return title.isEmpty() ? content : title;
        if (t == QAccessible::Description && bar->accessibleDescription().isEmpty())
            return title.isEmpty() ? QString() : content;
        return QAccessibleWidget::text(t);
    }
};

// The kit's dialogs sit inside their window, so Qt would see a plain panel.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget *dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto *box = qobject_cast<const MessageBox *>(widget()); box && box->titleLabel)
                return box->titleLabel->text();
            return ownTitle(widget()).value_or(QString());
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *kitAccessible(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (isKind(object, detail::AccessibleKind::ExpanderHeader))
        return new ExpanderHeaderAccessible(widget);
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (button && isKind(object, detail::AccessibleKind::Switch))
        return new ButtonAccessible(button, QAccessible::CheckBox);
    // Qt's own classes (QCheckBox, QRadioButton, ...) are asked for before
    // QAbstractButton, so this takes only the kit's and other plain buttons.
    if (button && (className == QLatin1String("molvi::kit::NavigationItem") ||
                   className == QLatin1String("molvi::kit::PivotItem")))
        return new ButtonAccessible(button, QAccessible::PageTab);
    if (button && (className == QLatin1String("molvi::kit::PushButton") ||
                   className == QLatin1String("molvi::kit::ToolButton") ||
                   className == QLatin1String("QAbstractButton")))
        return new ButtonAccessible(button);
    if (className == QLatin1String("molvi::kit::InfoBar"))
        return new InfoBarAccessible(static_cast<InfoBar *>(widget));
    if (className == QLatin1String("molvi::kit::MaskDialogBase"))
        return new DialogAccessible(widget);
    // The main window reads as a frame with its title, not as a plain panel.
    if (className == QLatin1String("molvi::kit::NavigationWindow") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void setAccessibleTitle(QWidget *container, const QString &title) {
    if (!container)
        return;
    detail::useAccessibility();
    container->setProperty(kTitleProperty, title);
}

void setAccessibleTitleLabel(QWidget *container, const QLabel *label) {
    if (!container)
        return;
    detail::useAccessibility();
    container->setProperty(kTitleProperty,
                           QVariant::fromValue(QPointer<QObject>(const_cast<QLabel *>(label))));
}

QString accessibleTitle(const QWidget *widget) {
    for (const QWidget *up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (const std::optional<QString> title = ownTitle(up))
            return *title;
        if (up->isWindow())
            break;
    }
    return QString();
}

void setAccessibleNameFormat(QWidget *control, const QString &format) {
    if (!control)
        return;
    detail::useAccessibility();
    control->setProperty(kFormatProperty, format);
}

QString accessibleNameOf(const QWidget *control) {
    if (!control)
        return QString();
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    if (const auto *button = qobject_cast<const SwitchButton *>(control))
        return switchName(button);
    if (isKind(control, detail::AccessibleKind::Switch) && control->parentWidget())
        if (const auto *button = qobject_cast<const SwitchButton *>(control->parentWidget()))
            return switchName(button);
    if (const auto *expander = qobject_cast<const ExpandSettingCard *>(control))
        return expanderName(expander);
    if (isKind(control, detail::AccessibleKind::ExpanderHeader) && control->parentWidget())
        if (const auto *expander = qobject_cast<const ExpandSettingCard *>(control->parentWidget()))
            return expanderName(expander);

    const QString own = ownTextOf(control);
    const QString words = own.isEmpty() ? hintOf(control) : own;
    const QString title = accessibleTitle(control);
    if (title.isEmpty())
        return words;
    const QString format = control->property(kFormatProperty).toString();
    if (!format.isEmpty())
        return fill(format, title, words);
    // An icon alone says nothing: what it does, for what.
    if (own.isEmpty())
        return words.isEmpty() ? title : QStringLiteral("%1：%2").arg(words, title);
    return own;
}

void announce(QWidget *message) {
    if (!message)
        return;
    detail::useAccessibility();
    QAccessibleEvent event(message, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

namespace detail {

void useAccessibility() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QAccessible::installFactory(kitAccessible);
}

void setAccessibleKind(QWidget *widget, AccessibleKind kind) {
    useAccessibility();
    widget->setProperty(kKindProperty, static_cast<int>(kind));
}

} // namespace detail

} // namespace molvi::kit
