#pragma once

#include "kit/navigation_window.h"

#include <QImage>
#include <QList>
#include <QString>

namespace molvi::kit {
class AcrylicMenu;
class ColorDialog;
class MessageBox;
} // namespace molvi::kit

namespace gallery {

// One window showing every component of the kit, a page per section.
class Gallery : public molvi::kit::NavigationWindow {
    Q_OBJECT
public:
    struct Section {
        QString slug; // file name part of its screenshot
        QWidget *page;
    };

    explicit Gallery(QWidget *parent = nullptr);

    QList<Section> sections() const { return m_sections; }
    // Shows the section, lets its animations finish and grabs the window.
    QImage grabSection(const QString &slug);
    // The open menu, grabbed on its own (it is a popup window).
    QImage grabMenu();
    // Writes <slug>-light.png and <slug>-dark.png for every section into dir.
    // Returns the written paths; empty when a file could not be written.
    QStringList screenshot(const QString &dir);

private:
    void buildButtons();
    void buildText();
    void buildSurfaces();
    void buildSettings();
    void buildMessages();
    void buildDialogs();
    void buildColorDialog();

    QList<Section> m_sections;
    molvi::kit::AcrylicMenu *m_menu = nullptr;
    molvi::kit::MessageBox *m_messageBox = nullptr;
    molvi::kit::ColorDialog *m_colorDialog = nullptr;
};

// Lets queued events and running animations settle for `ms`.
void settle(int ms);

} // namespace gallery
