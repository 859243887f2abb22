#pragma once

#include "molviWidgetLib/export.h"

#include "kit/scrollarea.h"

#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QString>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace molvi {
namespace kit {
class CaptionLabel;
class Pivot;
class TitleLabel;
} // namespace kit

// Header bar of a page: title above a caption-sized subtitle, 90 px high.
class MOLVI_WIDGET_EXPORT ToolBar : public QWidget {
    Q_OBJECT

public:
    ToolBar(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    kit::TitleLabel *titleLabel;
    kit::CaptionLabel *subtitleLabel;
    QVBoxLayout *vBoxLayout;
};

// Transparent, widget-resizable scroll area with animated scrolling and no
// horizontal scroll bar. Content goes into vBoxLayout, the column on view.
class MOLVI_WIDGET_EXPORT BetterScrollArea : public kit::SmoothScrollArea {
    Q_OBJECT

public:
    explicit BetterScrollArea(QWidget *parent = nullptr);

    QWidget *view;
    QVBoxLayout *vBoxLayout;
};

// What a page type shows in its header: fixed per page class, before any
// instance exists. A page class declares one and passes it to its base:
//
//     class DownloadPage : public molvi::BasicPage {
//     public:
//         static inline const molvi::PageType type{"下载"};
//         explicit DownloadPage(QWidget *parent = nullptr) : BasicPage(type, parent) {}
//     };
struct MOLVI_WIDGET_EXPORT PageType {
    PageType(const QString &titleText = QString(), const QString &subtitleText = QString(),
             const QIcon &initialIcon = QIcon())
        : title(titleText)
        , subtitle(subtitleText)
        , icon(initialIcon) {}

    QString title;
    QString subtitle;
    QIcon icon; // the initial page icon; null for none
};

// A page with a header (title and subtitle). Its object name is the type's
// title, which the main window shows as the navigation text.
class MOLVI_WIDGET_EXPORT BasicPage : public BetterScrollArea {
    Q_OBJECT

public:
    explicit BasicPage(QWidget *parent = nullptr);
    explicit BasicPage(const PageType &type, QWidget *parent = nullptr);

    void setIcon(const QIcon &icon);
    // The page icon; a null icon when none was set.
    QIcon icon() const;

    // The header; gone (null) in templates that drop it.
    QPointer<ToolBar> toolBar;

protected:
    QIcon pageIcon;
};

// A page whose content is a pivot above a stack of sub-pages; no header.
class MOLVI_WIDGET_EXPORT BasicTabPage : public BasicPage {
    Q_OBJECT

public:
    explicit BasicTabPage(QWidget *parent = nullptr);
    explicit BasicTabPage(const PageType &type, QWidget *parent = nullptr);

    // Appends a sub-page under its object name, with a pivot item of the same
    // name. The first sub-page becomes current. A name already present throws
    // molvi::Error and changes nothing.
    void addPage(QScrollArea *widget);
    // Selects the pivot item of the sub-page now current.
    void onCurrentIndexChanged(int index);

    kit::Pivot *pivot;
    QStackedWidget *stackedWidget;
    // The layout on the page itself (the scrolled view stays empty).
    QVBoxLayout *vBoxLayout;
};

// A page without header; its content starts 20 px below the top edge.
class MOLVI_WIDGET_EXPORT BasicTab : public BasicPage {
    Q_OBJECT

public:
    explicit BasicTab(QWidget *parent = nullptr);
    explicit BasicTab(const PageType &type, QWidget *parent = nullptr);
};

// A page that shows one of several named sub-pages at a time, over its whole area.
class MOLVI_WIDGET_EXPORT ChangeableTab : public BasicTab {
    Q_OBJECT

public:
    explicit ChangeableTab(QWidget *parent = nullptr);
    explicit ChangeableTab(const PageType &type, QWidget *parent = nullptr);

    // Registers a hidden sub-page under name (default: its object name),
    // replacing any earlier one of that name. alignment 0 means none.
    void addPage(QWidget *widget, const QString &name = QString(), Qt::Alignment alignment = {});
    // Hides the current sub-page and shows the named one. An unknown name
    // throws molvi::Error naming it, with nothing left visible.
    void showPage(const QString &name);
    // Hides the sub-page shown last, if any.
    void hidePage();

    QMap<QString, QPointer<QWidget>> page;
    QPointer<QWidget> onShowPage;
    std::optional<QString> onShowName;
    // The layout on the page itself, holding every sub-page.
    QVBoxLayout *vBoxLayout;

private:
    void init();
};

} // namespace molvi
