/*
 * Provides a menu that paints its own surface, shadow and items, and puts an edit menu built on it
 * in place of the stock one of line edits. followCompositor decides between a translucent window
 * with a shadow margin and an opaque, masked one; the margin, m_shadow, then enters the style
 * sheet, the placement and the painting, so it must be current before any of them. QMenu still
 * handles layout, input and triggering. Hover changes go through retarget, which animates a
 * highlight level for each action that paintItem turns into colour.
 */
#include "kit/menu.h"

#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/compositing.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/style.h"
#include "kit/theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>

namespace molvi::kit {

namespace {
constexpr int kRadius = 8;
constexpr int kTravel = 16; // how far the menu glides while it opens

// The edit menu of a line edit: cut, copy, paste and select all with their
// shortcuts, each enabled only when it would do something.
class LineEditMenu : public AcrylicMenu {
public:
    // The entries' states are read once, here, so a menu is good for one showing; the hook below
    // builds a new one for each request.
    explicit LineEditMenu(QLineEdit *edit)
        : AcrylicMenu(QString(), edit) {
        // Which entries would do something, as Qt's own menu decides it; the
        // shortcut stands right of each text.
        const bool plain = edit->echoMode() == QLineEdit::Normal;
        const bool selected = edit->hasSelectedText();
        const bool writable = !edit->isReadOnly();
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const bool pasteable = clipboard && !clipboard->text().isEmpty();
        // Also true for an empty edit, where both strings are empty.
        const bool allSelected = edit->selectedText() == edit->text();
        const auto entry = [this](const QString &text, QKeySequence::StandardKey key, bool enabled) {
            // The tab splits text from shortcut, as in "Copy", tab, "Ctrl+C"; paintItem cuts at
            // the same character. A platform without a binding for the key gets the text alone.
            const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
            QAction *action = addAction(keys.isEmpty() ? text : text + QLatin1Char('\t') + keys);
            action->setEnabled(enabled);
            return action;
        };
        QAction *cutAction = entry(label("Cut"), QKeySequence::Cut, writable && selected && plain);
        QAction *copyAction = entry(label("Copy"), QKeySequence::Copy, selected && plain);
        QAction *pasteAction = entry(label("Paste"), QKeySequence::Paste, writable && pasteable);
        addSeparator();
        QAction *selectAllAction =
            entry(label("Select all"), QKeySequence::SelectAll, !edit->text().isEmpty() && !allSelected);
        connect(cutAction, &QAction::triggered, edit, &QLineEdit::cut);
        connect(copyAction, &QAction::triggered, edit, &QLineEdit::copy);
        connect(pasteAction, &QAction::triggered, edit, &QLineEdit::paste);
        connect(selectAllAction, &QAction::triggered, edit, &QLineEdit::selectAll);
    }

private:
    static QString label(const char *source) {
        // The context is spelled out and has to match the one in the translation files; without a
        // translation the source text is returned.
        return QCoreApplication::translate("molvi::kit::LineEditMenu", source);
    }
};

// Replaces Qt's stock edit menu of every line edit of the application with
// the kit's; an edit that asks for another context menu policy keeps it.
class LineEditMenuHook : public QObject {
public:
    explicit LineEditMenuHook(QCoreApplication *app)
        : QObject(app) {
        // A filter on the application sees events before the widget they are sent to, which is how
        // line edits created at any time are covered.
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // A subclass with its own contextMenuEvent and the default policy gets this menu too;
        // another policy is what opts an edit out.
        if (!edit || edit->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        auto *menu = new LineEditMenu(edit);
        // popup() returns while the menu is still open, so the menu has to delete itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos(), MenuAnimation::DropDown);
        event->accept();
        // Stops the event here; passed on, it would make the edit open its stock menu as well.
        return true;
    }
};

} // namespace

AcrylicMenu::AcrylicMenu(const QString &title, QWidget *parent)
    : QMenu(title, parent) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    kit::setFont(this, 14);
    // Forced, so that the style sheet and window attributes are set the first time whatever the
    // compositor's state is.
    followCompositor(true);
    // Menus opened through QMenu's own popup or exec follow as well.
    connect(this, &QMenu::aboutToShow, this, [this] { followCompositor(false); });

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(detail::kNormalMs);
    m_animation->setEasingCurve(detail::fluentEase());

    m_highlight = new QVariantAnimation(this);
    m_highlight->setDuration(detail::kFadeMs);
    m_highlight->setStartValue(0.0);
    m_highlight->setEndValue(1.0);
    // Moves each level from where it stood at retarget towards 1 for the active action and 0 for
    // the others. Halfway, an item coming from 0 is at 0.5 and one leaving from 0.8 is at 0.4.
    connect(m_highlight, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        for (auto it = m_from.cbegin(); it != m_from.cend(); ++it) {
            const qreal target = it.key() == activeAction() ? 1.0 : 0.0;
            m_levels[it.key()] = it.value() + (target - it.value()) * t;
        }
        update();
    });
    connect(this, &QMenu::hovered, this, &AcrylicMenu::retarget);
}

void AcrylicMenu::followCompositor(bool force) {
    const bool composited = translucentWindowsComposited();
    // m_shadow doubles as the record of the last state: above zero means the window was set up as
    // translucent.
    if (!force && composited == (m_shadow > 0))
        return;
    // The window's visual, with or without alpha, is fixed when its native
    // window is made: a change needs a new one, made at the next show.
    if (testAttribute(Qt::WA_WState_Created) && !isVisible())
        destroy();
    setAttribute(Qt::WA_TranslucentBackground, composited);
    setAttribute(Qt::WA_NoSystemBackground, composited);
    m_shadow = composited ? kShadow : 0;
    // A translucent window shapes itself through alpha, so an old mask would cut its shadow off;
    // an opaque one needs the mask for its round corners.
    if (composited)
        clearMask();
    else
        setMask(roundedRegion(QRectF(rect()), kRadius));
    // The transparent border, as wide as the shadow, makes QMenu's own layout leave that margin
    // free. The paddings here also determine the item rectangles that paintItem reads through
    // actionGeometry.
    setThemedStyleSheet(
        this, QStringLiteral(
                  "QMenu { background-color: transparent; border: %1px solid transparent; padding: 4px 0px; }"
                  " QMenu::item { color: {{TextPrimary}}; background-color: transparent;"
                  " padding: 8px 28px 8px 12px; margin: 0px 4px; border-radius: 4px; }"
                  " QMenu::item:selected { background-color: {{SubtleFillHover}}; }"
                  " QMenu::item:pressed { background-color: {{SubtleFillPressed}}; }"
                  " QMenu::item:disabled { color: {{TextDisabled}}; }"
                  " QMenu::icon { padding-left: 12px; }"
                  " QMenu::separator { height: 1px; background-color: {{Divider}}; margin: 4px 0px; }")
                  .arg(m_shadow));
}

// Starts a new fade from the levels now on screen, so moving quickly over several items never
// makes a highlight jump. Actions without a level yet start at 0.
void AcrylicMenu::retarget() {
    m_from.clear();
    for (QAction *action : actions())
        m_from.insert(action, m_levels.value(action, 0));
    m_highlight->stop();
    m_highlight->start();
}

void AcrylicMenu::leaveEvent(QEvent *event) {
    QMenu::leaveEvent(event);
    // Runs after the base class, which may have changed the active action that the fade aims at.
    retarget();
}

void AcrylicMenu::hideEvent(QHideEvent *event) {
    QMenu::hideEvent(event);
    // Stopped before the levels are cleared, or a further tick would fill them again and the next
    // opening would show an old highlight.
    m_highlight->stop();
    m_levels.clear();
    m_pressed = nullptr;
}

void AcrylicMenu::mousePressEvent(QMouseEvent *event) {
    // Null when the press hits no item.
    m_pressed = activeAction();
    update();
    QMenu::mousePressEvent(event);
}

void AcrylicMenu::mouseReleaseEvent(QMouseEvent *event) {
    m_pressed = nullptr;
    update();
    QMenu::mouseReleaseEvent(event);
}

// Gives the window rectangle that puts the visible surface at pos: its top left corner there, or
// its bottom left for PullUp. With a margin of 10, pos (100, 500) and a height of 120, the
// window's top is 490 for a drop-down, and 390 for a pull-up, whose surface then ends at 500.
QRect AcrylicMenu::targetGeometry(const QPoint &pos, MenuAnimation animation) const {
    const QSize size = sizeHint();
    // The visible surface starts the shadow margin inside the window.
    const int shadow = m_shadow;
    QPoint topLeft(pos.x() - shadow, pos.y() - shadow);
    if (animation == MenuAnimation::PullUp)
        topLeft.setY(pos.y() - size.height() + shadow);
    QRect rect(topLeft, size);
    // A point on no screen leaves the rectangle as computed.
    if (const QScreen *screen = QGuiApplication::screenAt(pos)) {
        // The room grows by the margin, so the surface may touch the screen edge while only its
        // shadow goes past it.
        const QRect room = screen->availableGeometry().adjusted(-shadow, -shadow, shadow, shadow);
        if (rect.right() > room.right())
            rect.moveRight(room.right());
        if (rect.bottom() > room.bottom())
            rect.moveBottom(room.bottom());
        // Left and top are checked last, so a menu larger than the screen keeps its first items in
        // view.
        if (rect.left() < room.left())
            rect.moveLeft(room.left());
        if (rect.top() < room.top())
            rect.moveTop(room.top());
    }
    return rect;
}

void AcrylicMenu::popup(const QPoint &pos, MenuAnimation animation) {
    // Must come before targetGeometry, as a change of margin changes both the size hint and the
    // offset.
    followCompositor(false);
    const QRect target = targetGeometry(pos, animation);
    m_animation->stop();
    // Drops the previous popup's handler, which holds that popup's start and target and would move
    // the menu there.
    disconnect(m_animation, nullptr, this, nullptr);
    if (animation == MenuAnimation::None) {
        QMenu::popup(target.topLeft());
        return;
    }
    // Pull-up glides upwards into place, drop-down downwards; both fade in.
    const int direction = animation == MenuAnimation::PullUp ? 1 : -1;
    // For a target top of 300, a pull-up starts at 316 and a drop-down at 284.
    const QPoint start = target.topLeft() + QPoint(0, direction * kTravel);
    setWindowOpacity(0);
    QMenu::popup(start);
    // QMenu::popup may shift the position to fit the screen; this puts the glide back at its
    // start.
    move(start);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, start, target](const QVariant &v) {
        const qreal t = v.toReal();
        move(QPoint(target.left(), int(start.y() + (target.top() - start.y()) * t)));
        // Fully opaque after a third of the eased progress, while the menu is still moving.
        setWindowOpacity(qMin(1.0, t * 3));
    });
    m_animation->start();
}

// Paints everything without calling QMenu's own handler, so a change to the look of an item
// belongs in paintItem, not just in the style sheet.
void AcrylicMenu::paintEvent(QPaintEvent *event) {
    {
        QPainter painter(this);
        painter.setClipRect(event->rect());
        painter.setRenderHint(QPainter::Antialiasing);
        const int shadow = m_shadow;
        const QRectF surface = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow);
        // A soft shadow: rings of fading ink around the surface.
        painter.setPen(Qt::NoPen);
        // Drawn from the outermost ring inwards, so the overlapping fills add up towards the
        // surface. With a margin of 10 in the light theme, ring 10 has alpha 0 and ring 5 has
        // int(12 * 0.25) = 3. The offset of 2 lets the shadow fall slightly downwards.
        for (int i = shadow; i > 0; --i) {
            const qreal strength = (1 - qreal(i) / shadow);
            QColor ink(0, 0, 0, int((isDarkTheme() ? 26 : 12) * strength * strength));
            painter.setBrush(ink);
            painter.drawRoundedRect(surface.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
        }
        // The acrylic tint: the flyout layer over the window colour, nearly opaque.
        QColor tint = detail::over(color(ColorRole::WindowBackground), color(ColorRole::LayerAlt));
        tint.setAlphaF(m_shadow ? 0.96 : 1.0);
        if (!m_shadow) // opaque: every pixel inside the window shape is painted
            painter.fillRect(rect(), tint);
        painter.setBrush(tint);
        painter.setPen(QPen(color(ColorRole::ControlStroke), 1));
        // The half pixel centres the 1 px stroke on whole pixels, which keeps the straight edges
        // sharp.
        painter.drawRoundedRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

        // The items, painted here so their highlight can fade (83 ms) as the
        // rest of the kit's hover states do.
        bool iconColumn = false;
        // One icon or checkable action indents the texts of all items, so they stay aligned;
        // hidden actions count too.
        for (const QAction *action : actions())
            iconColumn = iconColumn || !action->icon().isNull() || action->isCheckable();
        painter.setFont(font());
        for (QAction *action : actions()) {
            if (action->isVisible() && event->rect().intersects(actionGeometry(action)))
                paintItem(painter, action, iconColumn);
        }
    }
}

void AcrylicMenu::resizeEvent(QResizeEvent *event) {
    QMenu::resizeEvent(event);
    // Opaque menus take the rounded shape of their surface.
    if (!m_shadow)
        setMask(roundedRegion(QRectF(rect()), kRadius));
}

void AcrylicMenu::paintItem(QPainter &painter, QAction *action, bool iconColumn) {
    const QRect row = actionGeometry(action);
    if (action->isSeparator()) {
        painter.fillRect(QRect(row.left(), row.center().y(), row.width(), 1), color(ColorRole::Divider));
        return;
    }
    const QRectF item = QRectF(row).adjusted(4, 0, -4, 0);
    const bool enabled = action->isEnabled();
    // 0 is at rest, 1 highlighted and 2 pressed, with fractions during a fade. Dragging off the
    // pressed item takes it back to its faded level, and a disabled item stays at 0.
    const qreal level =
        enabled ? (action == m_pressed && action == activeAction() ? 2 : m_levels.value(action, 0)) : 0;
    const QColor fill = detail::stateColor(level, QColor(0, 0, 0, 0), color(ColorRole::SubtleFillHover),
                                           color(ColorRole::SubtleFillPressed));
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(item, 4, 4);
    }
    const QColor ink = enabled ? color(ColorRole::TextPrimary) : color(ColorRole::TextDisabled);
    qreal x = item.left() + 12;
    if (iconColumn) {
        const QRect glyph(int(x), int(item.center().y()) - 8, 16, 16);
        // The check mark takes the place of the action's icon; an unchecked action without an icon
        // leaves the column blank.
        if (action->isCheckable() && action->isChecked())
            FluentIcon(FluentIcon::Accept).render(&painter, QRectF(glyph), ink);
        else if (!action->icon().isNull())
            action->icon().paint(&painter, glyph, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        // The glyph's 16 px and a gap of 12: in a row starting at 0, text begins at 44 with the
        // icon column and at 16 without it.
        x += 16 + 12;
    }
    const QStringList parts = action->text().split(QLatin1Char('\t'));
    // A submenu reserves 28 px at the right, enough for the 12 px chevron that starts 24 px from
    // the item's edge.
    QRectF textRect(x, item.top(), item.right() - x - (action->menu() ? 28 : 12), item.height());
    painter.setPen(ink);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
                     fontMetrics().elidedText(parts.value(0), Qt::ElideRight, int(textRect.width())));
    if (parts.size() > 1) {
        painter.setPen(enabled ? color(ColorRole::TextSecondary) : color(ColorRole::TextDisabled));
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, parts.value(1));
    }
    if (action->menu()) {
        const QRectF chevron(item.right() - 24, item.center().y() - 6, 12, 12);
        FluentIcon(FluentIcon::ChevronRight).render(&painter, chevron, ink);
    }
}

} // namespace molvi::kit

// Every application of the kit gets the edit menu as soon as it exists.
static void startLineEditMenus() {
    // The application becomes the hook's parent and deletes it.
    new molvi::kit::LineEditMenuHook(QCoreApplication::instance());
}
// Runs the function while the application object is being constructed, or at once if one already
// exists. The macro builds identifiers from the name, so it must be a plain, unqualified one.
Q_COREAPP_STARTUP_FUNCTION(startLineEditMenus)
