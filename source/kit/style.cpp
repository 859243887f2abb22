/*
 * Keeps widgets styled to the current theme. One registry maps each widget to a callback, which
 * runs on registration and again when ThemeManager asks for a restyle. In a lazy restyle, widgets
 * that are not visible are only marked dirty, and an event filter runs their callback at the next
 * show. The style sheet functions register callbacks that work out their colours when run, so a
 * rerun picks up the new theme.
 */
#include "kit/style.h"

#include <algorithm>

#include "kit/colors.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace molvi::kit {

namespace {

// The widgets that follow the theme, with a dirty mark for the hidden ones
// whose restyle waits for their next show.
class StyleRegistry : public QObject {
public:
    // Created on first use and never deleted, so widgets destroyed late in shutdown can still
    // reach it.
    static StyleRegistry &instance() {
        static StyleRegistry *registry = new StyleRegistry();
        return *registry;
    }

    void add(QWidget *widget, StyleCallback apply) {
        const bool known = m_entries.contains(widget);
        m_entries.insert(widget, Entry{std::move(apply), false});
        // A repeated add only swaps the callback; connecting again would stack up a second
        // destroyed handler.
        if (!known) {
            widget->installEventFilter(this);
            // By the time destroyed is emitted the QWidget part is gone, so the pointer serves
            // only as a hash key here.
            connect(widget, &QObject::destroyed, this, [this, widget] { m_entries.remove(widget); });
        }
        run(widget);
    }

    // Undoes both the filter and the connection, so a later add starts afresh. An unregistered
    // widget is left alone.
    void remove(QWidget *widget) {
        if (m_entries.remove(widget) > 0) {
            widget->removeEventFilter(this);
            disconnect(widget, &QObject::destroyed, this, nullptr);
        }
    }

    int pending() const {
        int count = 0;
        for (const Entry &entry : m_entries) {
            count += entry.dirty ? 1 : 0;
        }
        return count;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            auto *widget = static_cast<QWidget *>(watched);
            auto it = m_entries.find(widget);
            if (it != m_entries.end() && it->dirty) {
                run(widget);
                // Children are shown before their parent. A parent's style sheet
                // applied now re-polishes them and brings back the palette they
                // had when first polished, so their own restyle runs again after it.
                for (QWidget *child : widget->findChildren<QWidget *>()) {
                    // Children run whether dirty or not, and the lookup is repeated because an
                    // earlier callback may have unregistered one.
                    if (m_entries.contains(child)) {
                        run(child);
                    }
                }
            }
        }
        // The event is only observed; returning true would keep it from the widget.
        return false;
    }

private:
    struct Entry {
        StyleCallback apply;
        bool dirty = false;
    };

    StyleRegistry() {
        connect(&ThemeManager::instance(), &ThemeManager::restyleRequested, this,
                [this](bool lazy) { restyleAll(lazy); });
    }

    // Counts the widget itself: a top-level widget gives 1, its child 2, and null gives 0.
    static int depth(const QWidget *widget) {
        int level = 0;
        for (const QWidget *w = widget; w; w = w->parentWidget()) {
            ++level;
        }
        return level;
    }

    void run(QWidget *widget) {
        auto it = m_entries.find(widget);
        if (it == m_entries.end()) {
            return;
        }
        // Cleared before the call, because the callback may change the hash and leave the iterator
        // invalid.
        it->dirty = false;
        // Copy: the callback may register or remove widgets.
        const StyleCallback apply = it->apply;
        if (apply) {
            apply(widget);
        }
    }

    void restyleAll(bool lazy) {
        const QList<QWidget *> widgets = m_entries.keys();
        // Guarded pointers, since one callback may delete a widget still waiting in this list.
        QList<QPointer<QWidget>> now;
        for (QWidget *widget : widgets) {
            if (!lazy || widget->isVisible()) {
                now.append(widget);
            } else {
                m_entries[widget].dirty = true;
            }
        }
        // Ancestors first: a style sheet set on a parent re-polishes its
        // children, which must then restyle themselves after it.
        std::stable_sort(now.begin(), now.end(), [](const QPointer<QWidget> &a, const QPointer<QWidget> &b) {
            return depth(a) < depth(b);
        });
        for (const QPointer<QWidget> &widget : now) {
            if (widget) {
                run(widget);
            }
        }
    }

    QHash<QWidget *, Entry> m_entries;
};

const QList<ColorRole> &allRoles() {
    static const QList<ColorRole> roles = [] {
        QList<ColorRole> list;
        // Relies on the roles being numbered without gaps from 0, with ErrorIcon last; a role
        // beyond it would not be found by themedStyleSheet.
        for (int i = 0; i <= static_cast<int>(ColorRole::ErrorIcon); ++i) {
            list.append(static_cast<ColorRole>(i));
        }
        return list;
    }();
    return roles;
}

constexpr auto kCardGroupTemplate = R"(
QWidget[molviSettingCardGroup="true"] { background-color: transparent; }
QWidget[molviSettingCardGroup="true"] > QLabel { background-color: transparent; color: {{TextPrimary}}; }
)";

} // namespace

void registerThemed(QWidget *widget, StyleCallback apply) {
    if (widget) {
        StyleRegistry::instance().add(widget, std::move(apply));
    }
}

void unregisterThemed(QWidget *widget) {
    if (widget) {
        StyleRegistry::instance().remove(widget);
    }
}

int pendingRestyleCount() {
    return StyleRegistry::instance().pending();
}

// Copies the text between matches and puts a colour in place of each match. In "color:
// {{TextPrimary}};" the match spans 7 to 22, so the first 7 characters are copied, then the
// colour, and the tail from 22 adds the semicolon.
QString themedStyleSheet(const QString &qssTemplate) {
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
    QString result;
    result.reserve(qssTemplate.size());
    int last = 0;
    auto it = placeholder.globalMatch(qssTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(qssTemplate).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        QString value = match.captured(0); // unknown names stay as written
        static const QHash<QString, AccentShade> shades = {
            {QStringLiteral("ThemeColor"), AccentShade::Base},
            {QStringLiteral("ThemeColorLight1"), AccentShade::Light1},
            {QStringLiteral("ThemeColorLight2"), AccentShade::Light2},
            {QStringLiteral("ThemeColorLight3"), AccentShade::Light3},
            {QStringLiteral("ThemeColorDark1"), AccentShade::Dark1},
            {QStringLiteral("ThemeColorDark2"), AccentShade::Dark2},
            {QStringLiteral("ThemeColorDark3"), AccentShade::Dark3},
        };
        // Shade names are tried first, so they win over a role of the same name.
        if (const auto shade = shades.find(name); shade != shades.end()) {
            value = cssColor(ThemeManager::instance().themeColor(*shade));
        } else {
            for (ColorRole role : allRoles()) {
                if (colorRoleName(role) == name) {
                    value = cssColor(color(role));
                    break;
                }
            }
        }
        result += value;
        last = match.capturedEnd();
    }
    result += QStringView(qssTemplate).mid(last);
    return result;
}

void setThemedStyleSheet(QWidget *widget, const QString &qssTemplate) {
    // The template is captured unexpanded; storing the finished text would freeze the colours of
    // the first run.
    registerThemed(widget, [qssTemplate](QWidget *w) { w->setStyleSheet(themedStyleSheet(qssTemplate)); });
}

// Shares the one registry entry per widget with setThemedStyleSheet, so the later call replaces
// the earlier.
void setCustomStyleSheet(QWidget *widget, const QString &lightQss, const QString &darkQss) {
    registerThemed(widget,
                   [lightQss, darkQss](QWidget *w) { w->setStyleSheet(isDarkTheme() ? darkQss : lightQss); });
}

void applyStyleSheet(QWidget *widget, StyleSheet sheet) {
    if (!widget) {
        return;
    }
    switch (sheet) {
    case StyleSheet::SETTING_CARD_GROUP:
        // Set before the sheet, which is applied at once and whose selectors match on this
        // property.
        widget->setProperty("molviSettingCardGroup", true);
        setThemedStyleSheet(widget, QString::fromLatin1(kCardGroupTemplate));
        break;
    }
}

} // namespace molvi::kit
