// The web update window: on the user's request it checks the maker's update page for a newer version
// of the program, shows what the page says about it, and with the user's consent downloads the
// update and starts it once its signature has verified. The work is done by the web-update component
// WebUpdate; the window answers its events, asking the user at each step. Created once at program
// start, shown non-modally by the main window's command; nothing runs until "P&obierz" is pressed.
//
// The information page's address and the trusted public key are settings (group "WebUpdate" of the
// program's settings store, keys "URL" and "PublicKey"), with the defaults below; the state of the
// description window's check box is kept there as "ShowInfo".
#pragma once

#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class TkvWebUpdate;

class TFrmMainWindowUpdate : public QWidget {
    Q_OBJECT
public:
    explicit TFrmMainWindowUpdate(QWidget* parent = nullptr);
    ~TFrmMainWindowUpdate() override;

    static constexpr int DesignWidth = 352;
    static constexpr int DesignHeight = 225;
    // Where the maker publishes its update page, and the public half of its release signing key.
    static const char* const DefaultUrl;
    static const char* const DefaultPublicKey;

    QGroupBox* GroupBox = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LabProductName = nullptr;
    QLabel* LabAuthor = nullptr;
    QLabel* LabEmail = nullptr;
    QLabel* LabYourVersion = nullptr;
    QLabel* LabWebVersion = nullptr;
    QLabel* LabFile = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* BtnUpdate = nullptr;
    QPushButton* BtnExit = nullptr;
    TkvWebUpdate* WebUpdate = nullptr;

public slots:
    void BtnUpdateClick();
    void BtnExitClick();

protected:
    // Closing the window ends a run in progress.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width);
    void SetUpWebUpdate();
    void CancelRun();

    void WebUpdateBeforeGetInfo(QObject* Sender);
    void WebUpdateAfterGetInfo(QObject* Sender);
    void WebUpdateNoUpdateFound(QObject* Sender);
    void WebUpdateUpdateAvailable(QObject* Sender, const QString& ActualVersion, const QString& NewVersion,
                                  bool& CanUpdate);
    void WebUpdateBeforeShowInfo(QObject* Sender, bool& ShowInfo, bool& CheckBoxState);
    void WebUpdateAfterShowInfo(QObject* Sender, bool CheckBoxState);
    void WebUpdateGetClientFileName(QObject* Sender, QString& FileName);
    void WebUpdateClientFileExists(QObject* Sender, const QString& FileName, bool& Overwrite);
    void WebUpdateBeforeDownload(QObject* Sender, const QString& FileName);
    void WebUpdateDownload(QObject* Sender, qint64 Total, qint64 Downloaded);
    void WebUpdateAfterDownload(QObject* Sender, const QString& FileName);
    void WebUpdateDownloadError(QObject* Sender);

    std::unique_ptr<QSettings> FStore;
};

// The web update window while it exists.
extern TFrmMainWindowUpdate* FrmMainWindowUpdate;
