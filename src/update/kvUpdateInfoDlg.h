// The web-update component's description window: a modal window that shows a page describing the
// new version in a browser view, with OK and Cancel and a check box whose state the component keeps
// for the next run. Links on the page open in the desktop's web browser, and only web links do: the
// page comes from the network and is not trusted.
#pragma once

#include <QDialog>
#include <QUrl>

class QCheckBox;
class QPushButton;
class QTextBrowser;

// The captions of the description window's controls.
struct TInfoCaption {
    QString OkButton;
    QString CancelButton;
    QString CheckBox;
};

class TkvUpdateInfoDlg : public QDialog {
    Q_OBJECT
public:
    // `html` is the page to show; its relative links lead from `pageUrl`.
    TkvUpdateInfoDlg(const TInfoCaption& captions, const QString& html, const QUrl& pageUrl, bool checked,
                     QWidget* parent = nullptr);

    QTextBrowser* Browser = nullptr;
    QCheckBox* CheckShowInfo = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void BrowserAnchorClicked(const QUrl& link);

    QUrl FPageUrl;
};
