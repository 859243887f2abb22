#pragma once

#include "host/export.h"

#include "kit/setting_card.h"
#include "molviWidgetLib/page.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>

class QProcess;

namespace molvi {

class BigInfoCard;
class CardGroup;
class DownloadInfoCard;
class DownloadPage;

namespace kit {
class CheckBox;
class HyperlinkButton;
class InfoBar;
class MessageBox;
class PrimaryPushButton;
class PushButton;
} // namespace kit

// "更新": asks the file server for the newest version and, on the user's word,
// downloads the installer through the download page, checks its signature
// and starts it.
class MOLVI_HOST_EXPORT UpdateSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit UpdateSettingCard(QWidget *parent = nullptr);

    kit::PrimaryPushButton *button1;
    // The hex Ed25519 key installers must be signed with (the build's).
    QByteArray installerKey;
    // Windows: the SHA-1 thumbprint of the certificate that must have signed
    // the installer (the build's).
    QByteArray signerThumbprint;
    // Where the download page is; by default the main window's.
    QPointer<DownloadPage> downloadPage;
    // What "重启" after an installed update does: the program record's restart.
    std::function<void()> restartProgram;

    void button1Clicked();
    // Asks the file server on a worker; the answer comes as signalStr (a
    // newer version) or signalBool (true: up to date, false: no answer).
    void checkUpdate();
    void threadEvent1_1(const QString &msg);
    void threadEvent1_2(bool msg);
    // `bar` is the bar whose "立刻更新" was clicked; it is closed.
    void button2Clicked(kit::InfoBar *bar = nullptr);
    void updateProgram(bool msg);
    // The installer's place in the cache.
    QString installerPath() const;
    // Whether this build can check an installer; without that an update is
    // offered as a link to the web site ("前往官网下载").
    bool canInstall() const;
    // The question after an installed update, while it is open.
    QPointer<kit::MessageBox> restartBox;

Q_SIGNALS:
    void signalStr(const QString &version);
    void signalBool(bool upToDate);
    // The installer's check ended: true when it was started.
    void installerSignal(bool started);
    // A started installer ended: true when it reported success.
    void installedSignal(bool installed);

private:
    // `detail` is the log line of a failed check, empty otherwise.
    void installerChecked(bool valid, const QString &version, const QString &path,
                          const QString &detail = QString());
    void installerFinished(bool installed, const QString &reason, const QString &version);
    // The installer address of the last check that offered an update.
    QString m_installerUrl;
    // The version that check offered.
    QString m_offeredVersion;
    QPointer<QProcess> m_installer;
    // The card that downloads the installer: it shows a failed check.
    QPointer<DownloadInfoCard> m_installerCard;
};

// "帮助": the install and data folders, and cache clearing.
class MOLVI_HOST_EXPORT HelpSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit HelpSettingCard(QWidget *parent = nullptr);

    kit::HyperlinkButton *button1;
    kit::HyperlinkButton *button2;
    kit::HyperlinkButton *button3;

    void button3Clicked();
    // Empties the cache folder on a worker, then signalBool(true).
    void clearCache();
    void threadEvent3(bool msg);

Q_SIGNALS:
    void signalBool(bool cleared);
};

// "控制": settings reset (after a confirmation), close, restart, uninstall.
class MOLVI_HOST_EXPORT ControlSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit ControlSettingCard(QWidget *parent = nullptr);

    kit::HyperlinkButton *button1;
    kit::PushButton *button2;
    kit::PushButton *button3;
    kit::PrimaryPushButton *button4;

    void button1Clicked();
    // `bar` is the bar whose "确认" was clicked; it is closed.
    void button5Clicked(kit::InfoBar *bar = nullptr);
    // Asks first: what goes, and whether the data folder goes too.
    void button4Clicked();
    // Starts the uninstaller with the confirmed answer; `purge` takes the
    // data folder as well.
    void uninstall(bool purge = false);
    // The uninstaller in the install folder.
    QString uninstallerPath() const;
    // The question of "卸载", while it is open.
    QPointer<kit::MessageBox> uninstallBox;
    QPointer<kit::CheckBox> purgeBox;
};

// "关于": notice line, current version, web site and repository links.
class MOLVI_HOST_EXPORT AboutSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit AboutSettingCard(QWidget *parent = nullptr);

    kit::HyperlinkButton *button1;
    kit::HyperlinkButton *button2;
};

// The "关于" page of the main window: the author card and the four cards above.
class MOLVI_HOST_EXPORT AboutPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("关于"), QString(), QIcon()};

    explicit AboutPage(QWidget *parent = nullptr);

    BigInfoCard *infoCard;
    CardGroup *cardGroup;
    UpdateSettingCard *updateCard;
    HelpSettingCard *helpCard;
    ControlSettingCard *controlCard;
    AboutSettingCard *aboutCard;
};

} // namespace molvi
