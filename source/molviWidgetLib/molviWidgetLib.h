#pragma once

#include "molviWidgetLib/export.h"

// The widget library: everything pages and add-ons build with. Include this one header.

#include "molviWidgetLib/base.h"
#include "molviWidgetLib/hook.h"
#include "molviWidgetLib/page.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QPropertyAnimation;
class QThreadPool;
class QVBoxLayout;

namespace molvi {

// Readies the library once at start-up, after the tool library: puts the
// notification-bar behaviour in place and logs "组件库api初始化成功！".
MOLVI_WIDGET_EXPORT void initWidgetLib();

// The pool that fetches pictures requested without one. The host sets the
// program's worker pool at start-up; until then QThreadPool::globalInstance().
MOLVI_WIDGET_EXPORT void setWorkerPool(QThreadPool *pool);
MOLVI_WIDGET_EXPORT QThreadPool *workerPool();

// Gives the widget a tooltip shown through the kit's tooltip filter after 1000 ms
// (one filter per widget however often it is called). Inside a widget class,
// write molvi::setToolTip: QWidget::setToolTip hides it there.
MOLVI_WIDGET_EXPORT void setToolTip(QWidget *widget, const QString &text);

// Slide-in of a widget: up 25 px into its resting position over 500 ms
// (OutCubic) on every show after construction. Lives as long as the widget.
// Moves made during a slide are not recorded: the slide ends at the resting
// position it started for.
class MOLVI_WIDGET_EXPORT FadeInAnimation : public QObject {
    Q_OBJECT

public:
    // Shows the widget and records its position as the resting position.
    explicit FadeInAnimation(QWidget *target);

    QPoint restingPosition() const { return m_rest; }

    QWidget *widget;
    int duration = 500;
    QPropertyAnimation *pos_animation;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPoint m_rest;
};

// A value in a larger semi-bold font above a grey caption.
class MOLVI_WIDGET_EXPORT StatisticsWidget : public QWidget {
    Q_OBJECT

public:
    StatisticsWidget(const QString &title, const QString &value, QWidget *parent = nullptr);

    kit::CaptionLabel *titleLabel;
    kit::BodyLabel *valueLabel;
    QVBoxLayout *vBoxLayout;
};

// A picture label (48 × 48 unless fixedSize is false) that can fetch its
// picture from a URL into a local file on a worker pool. A file already at the
// path is used as is, without any request: the path is the URL's cache.
class MOLVI_WIDGET_EXPORT Image : public QLabel {
    Q_OBJECT

public:
    explicit Image(QWidget *parent = nullptr, bool fixedSize = true);
    explicit Image(const QString &filePath, const QString &sourceUrl = QString(), QWidget *parent = nullptr,
                   bool fixedSize = true, QThreadPool *pool = nullptr);

    // Without a URL: shows the file at filePath now. With one: loading becomes
    // true and a job on pool (default workerPool()) fetches the file unless it
    // exists and decodes it; the picture appears when downloadFinishedSignal
    // arrives on the GUI thread. A failed fetch leaves loading true and the
    // label unchanged; a body over 32 MiB fails and leaves no file. Every
    // picture's declared size is read before it is decoded: one that is no
    // picture or declares more than 4096 pixels on a side is deleted, leaves
    // the label empty, and its URL is not fetched again in this run.
    void setImg(const QString &filePath, const QString &sourceUrl = QString(), QThreadPool *pool = nullptr);

    bool loading = false;
    QString path;
    QString url;

Q_SIGNALS:
    // One per fetch job, delivered on the image's thread.
    void downloadFinishedSignal(bool success);

private:
    void downloadFinished(bool success);
};

// A titled grey panel holding a row of controls.
class MOLVI_WIDGET_EXPORT GrayCard : public QWidget {
    Q_OBJECT

public:
    explicit GrayCard(const QString &title = QString(), QWidget *parent = nullptr,
                      Qt::Alignment alignment = Qt::AlignLeft, bool animated = true);

    // Appends the widget and then a fixed spacing (two row items per call).
    void addWidget(QWidget *widget, int spacing = 0, Qt::Alignment alignment = Qt::AlignTop);
    // Inserts the widget at a row item index.
    void insertWidget(int index, QWidget *widget, Qt::Alignment alignment = Qt::AlignTop);

    kit::StrongBodyLabel *titleLabel;
    QFrame *card; // object name "GrayCard"
    QVBoxLayout *vBoxLayout;
    QHBoxLayout *hBoxLayout;
    FadeInAnimation *animation = nullptr;

private:
    void setTheme();
};

// A large card: picture, title and main button, then optional rows of links
// and figures, a description and optional tags. A back button at the top-left
// corner hides the card.
class MOLVI_WIDGET_EXPORT BigInfoCard : public kit::CardWidget {
    Q_OBJECT

public:
    explicit BigInfoCard(QWidget *parent = nullptr, bool urlRow = true, bool tagRow = true,
                         bool dataRow = true, bool animated = true);

    void setTitle(const QString &text);
    void setImg(const QString &path, const QString &url = QString(), QThreadPool *pool = nullptr);
    void setInfo(const QString &text);
    // The add* calls log a warning and do nothing when their row was left out.
    void addUrl(const QString &text, const QString &url, const QIcon &icon = QIcon());
    void addData(const QString &title, const QString &value);
    void addData(const QString &title, qlonglong value);
    void addTag(const QString &name);
    void backButtonClicked();

    kit::TransparentToolButton *backButton;
    Image *image;
    kit::TitleLabel *titleLabel;
    kit::PrimaryPushButton *mainButton;
    kit::BodyLabel *infoLabel;
    QHBoxLayout *hBoxLayout1;
    QPointer<kit::FlowLayout> hBoxLayout2; // null when built without links
    QPointer<kit::FlowLayout> hBoxLayout3; // null when built without figures
    QPointer<kit::FlowLayout> hBoxLayout4; // null when built without tags
    QVBoxLayout *vBoxLayout;
    QHBoxLayout *hBoxLayout;
    kit::PillPushButton *tagButton = nullptr;
    FadeInAnimation *animation = nullptr;

private:
    void setTheme();
};

// A one-row list card: picture, title over two info slots, two more slots on
// the right, and a main button. The row items of hBoxLayout are, by position:
// 0 image, 1 vBoxLayout1, 2 stretch 5, 3 vBoxLayout2, 4 stretch 0,
// 5 mainButton, 6 spacing 16 (owners insert their own buttons by position).
class MOLVI_WIDGET_EXPORT SmallInfoCard : public kit::CardWidget {
    Q_OBJECT

public:
    explicit SmallInfoCard(QWidget *parent = nullptr, bool animated = true);

    void setTitle(const QString &text);
    void setImg(const QString &path, const QString &url = QString(), QThreadPool *pool = nullptr);
    // Sets slot position (0 top left, 1 bottom left, 2 top right, 3 bottom
    // right) to the text without blanks and line breaks. Another position
    // throws molvi::Error and changes nothing.
    void setInfo(const QString &text, int position);

    Image *image;
    kit::BodyLabel *titleLabel;
    QStringList info;
    kit::CaptionLabel *contentLabel1;
    kit::CaptionLabel *contentLabel2;
    kit::PushButton *mainButton;
    QVBoxLayout *vBoxLayout1;
    QVBoxLayout *vBoxLayout2;
    QHBoxLayout *hBoxLayout;
    FadeInAnimation *animation = nullptr;

private:
    void setTheme();
};

// A titled block of cards, stretched to its width and growing with them.
class MOLVI_WIDGET_EXPORT CardGroup : public QWidget {
    Q_OBJECT

public:
    explicit CardGroup(QWidget *parent = nullptr, bool animated = true);
    explicit CardGroup(const QString &title, QWidget *parent = nullptr, bool animated = true);

    // Makes the card a child of the group, shows it and lists it.
    void addWidget(QWidget *card);
    // The same at a list position (clamped); a hidden card stays hidden.
    void insertWidget(int index, QWidget *card);
    void setTitle(const QString &text);
    // Hides or shows the title; the 12 px gap above the cards stays.
    void setTitleEnabled(bool enabled);
    // Takes every card out and schedules it for deletion.
    void clearWidget();

    kit::StrongBodyLabel *titleLabel;
    QVBoxLayout *vBoxLayout;
    FixedExpandLayout *cardLayout;
    FadeInAnimation *animation = nullptr;
};

// A tool button that copies a fixed text to the clipboard. Loading an empty
// text disables it (keeping the previous text and tooltip); only its owner
// enables it again.
class MOLVI_WIDGET_EXPORT CopyTextButton : public kit::ToolButton {
    Q_OBJECT

public:
    // kind names the kind of text, shown in the tooltip "点击复制{kind}信息！".
    explicit CopyTextButton(const QString &text, const QString &kind = QString(), QWidget *parent = nullptr);

    void load(const QString &text, const QString &kind);
    void setData(const QString &text, const QString &kind) { load(text, kind); }
    void copyButtonClicked();

    QString copyText() const { return m_text; }

private:
    QString m_text;
};

// A 168 × 176 tile: a centred display widget (a 48 × 48 Image at first) above
// a caption at the bottom.
class MOLVI_WIDGET_EXPORT DisplayCard : public kit::ElevatedCardWidget {
    Q_OBJECT

public:
    explicit DisplayCard(QWidget *parent = nullptr);

    void setTheme();
    void setText(const QString &text);
    // Puts the widget in the display slot in place of the current one, which
    // stays a child of the card.
    void setDisplay(QWidget *display);

    QWidget *widget;
    kit::CaptionLabel *captionLabel;
    QVBoxLayout *vBoxLayout;
};

// A 190 × 200 tile with a small picture, a title and a wrapped text; it
// grows taller when the title and text need more room.
class MOLVI_WIDGET_EXPORT IntroductionCard : public kit::ElevatedCardWidget {
    Q_OBJECT

public:
    explicit IntroductionCard(QWidget *parent = nullptr);

    // A URL is fetched on workerPool().
    void setImg(const QString &path, const QString &url = QString());
    void setTitle(const QString &text);
    void setText(const QString &text);

    Image *image;
    kit::SubtitleLabel *titleLabel;
    kit::BodyLabel *textLabel;
    QVBoxLayout *vBoxLayout;

protected:
    bool event(QEvent *event) override;

private:
    void fitHeight();
};

// A display tile with a spinning ring and "加载中...".
class MOLVI_WIDGET_EXPORT LoadingCard : public DisplayCard {
    Q_OBJECT

public:
    explicit LoadingCard(QWidget *parent = nullptr);

    kit::IndeterminateProgressRing *progressRingLoading;
};

} // namespace molvi
