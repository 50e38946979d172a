// The web-update component: on request it reads the maker's update information page, compares the
// published version with the installed one, and with the user's consent shows the new version's
// description, downloads the update and starts it once its signature has verified.
//
// One run raises its events in a fixed order (see CheckForUpdate); the window that owns the component
// asks the user its questions in the handlers. The page and the download arrive asynchronously, each
// with a time-out for a silent server, so the window keeps painting and its progress bar moves; a
// second request while a run is in progress is ignored.
//
// The page is not trusted. Its address values must be web addresses, the file name it proposes must
// be a plain name, and the download is written to a temporary file in the temporary folder (unnamed
// where the file system allows) that takes that name only when it is complete and its Ed25519
// signature (the page's signature value) verifies against the trusted public key. An existing file of
// that name is therefore kept when the new download fails. The program keeps running after it has
// started an update.
#pragma once

#include "kvUpdateInfoDlg.h"
#include "kvZipTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QWidget;

// Where the information page is and which version is installed.
struct TProductInfo {
    QString URL;
    QString Version;
};

// The names of the page's META elements that carry each value.
struct TTagInfo {
    QString Product = QStringLiteral("Product");
    QString Version = QStringLiteral("Version");
    QString Download = QStringLiteral("Download");
    QString Author = QStringLiteral("Author");
    QString Email = QStringLiteral("Email");
    QString ClientFileName = QStringLiteral("ClientSideName");
    QString RedirectionURL = QStringLiteral("mxRedirection");
    QString RunParameters = QStringLiteral("mxRunParameters");
    // The base64 Ed25519 signature of the file at the download address.
    QString Signature = QStringLiteral("mxSignature");
};

// The values read from the last information page; empty where the page had none.
struct TWebInfo {
    QString ProductName;
    QString Version;
    QString Download;
    QString Author;
    QString Email;
    QString ClientFileName;
    QString RedirectionURL;
    QString RunParameters;
    QString Signature;
};

enum class TUpdateOption {
    uoRunUpdate, // start the downloaded file once it has verified
    uoOverwrite, // replace an existing local file without raising OnClientFileExists
};
using TUpdateOptions = TSet<TUpdateOption>;

using TWebUpdateNotifyEvent = std::function<void(QObject* Sender)>;
using TUpdateAvailableEvent = std::function<void(QObject* Sender, const QString& ActualVersion,
                                                 const QString& NewVersion, bool& CanUpdate)>;
using TBeforeShowInfoEvent = std::function<void(QObject* Sender, bool& ShowInfo, bool& CheckBoxState)>;
using TAfterShowInfoEvent = std::function<void(QObject* Sender, bool CheckBoxState)>;
using TGetClientFileNameEvent = std::function<void(QObject* Sender, QString& FileName)>;
using TClientFileExistsEvent = std::function<void(QObject* Sender, const QString& FileName, bool& Overwrite)>;
using TDownloadFileEvent = std::function<void(QObject* Sender, const QString& FileName)>;
using TDownloadProgressEvent = std::function<void(QObject* Sender, qint64 Total, qint64 Downloaded)>;

class TkvWebUpdate : public QObject {
    Q_OBJECT
public:
    // `owner` is the window the description window belongs to.
    explicit TkvWebUpdate(QWidget* owner);
    ~TkvWebUpdate() override;

    // ---- Settings
    const TProductInfo& ProductInfo() const { return FProductInfo; }
    void SetProductInfo(const TProductInfo& value) { FProductInfo = value; }
    const TTagInfo& TagInfo() const { return FTagInfo; }
    void SetTagInfo(const TTagInfo& value) { FTagInfo = value; }
    TUpdateOptions Options() const { return FOptions; }
    void SetOptions(TUpdateOptions value) { FOptions = value; }
    const TInfoCaption& InfoCaption() const { return FInfoCaption; }
    void SetInfoCaption(const TInfoCaption& value) { FInfoCaption = value; }
    // The base64 DER form of the Ed25519 public key whose signatures are trusted.
    const QString& TrustedKey() const { return FTrustedKey; }
    void SetTrustedKey(const QString& value) { FTrustedKey = value; }
    // Milliseconds a transfer may go without receiving anything before it counts as failed.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int value) { FTimeout = value; }
    // The state of the description window's check box: proposed to OnBeforeShowInfo as both the
    // choice to show the description and the box's state, and taken back from the window.
    bool ShowInfoChecked() const { return FShowInfoChecked; }
    void SetShowInfoChecked(bool value) { FShowInfoChecked = value; }

    // ---- State
    const TWebInfo& WebInfo() const { return FWebInfo; }
    bool Busy() const { return FBusy; }

    // ---- Events (Sender is this component)
    TWebUpdateNotifyEvent OnBeforeGetInfo;
    TWebUpdateNotifyEvent OnAfterGetInfo;
    TWebUpdateNotifyEvent OnNoUpdateFound;
    TUpdateAvailableEvent OnUpdateAvailable;
    TBeforeShowInfoEvent OnBeforeShowInfo;
    TAfterShowInfoEvent OnAfterShowInfo;
    TGetClientFileNameEvent OnGetClientFileName;
    TClientFileExistsEvent OnClientFileExists;
    TDownloadFileEvent OnBeforeDownload;
    TDownloadProgressEvent OnDownload;
    TDownloadFileEvent OnAfterDownload;
    TWebUpdateNotifyEvent OnDownloadError;

    // The check-and-update run; does nothing while one is in progress. Its events, in order:
    // OnBeforeGetInfo, the page is fetched, OnAfterGetInfo (also when the fetch failed); without a
    // product name or version OnDownloadError ends the run; a version that is not newer gives
    // OnNoUpdateFound; otherwise OnUpdateAvailable (a decline ends the run), OnBeforeShowInfo, the
    // description window when asked for and OnAfterShowInfo (its Cancel ends the run);
    // OnGetClientFileName, OnClientFileExists when that file exists (a refusal is an error),
    // OnBeforeDownload, OnDownload as data arrives, OnAfterDownload, and the update is started when its
    // signature verifies. Any failure raises OnDownloadError and ends the run.
    void CheckForUpdate();
    // Ends a run in progress at once and quietly, deleting a partial download.
    void Cancel();

private:
    using TReplyHandler = void (TkvWebUpdate::*)(QNetworkReply* reply);

    // A GET of `url` whose finished reply goes to `handler`; the reply is the run's current transfer.
    QNetworkReply* Fetch(const QUrl& url, TReplyHandler handler);
    // Fetch of a page of bounded size; false, fetching nothing, when `url` is not a web address.
    bool FetchPage(const QUrl& url, TReplyHandler handler);
    // The page of a finished fetch, decoded by its declared character set; empty on failure.
    static QString ReadPage(QNetworkReply* reply);

    void InfoPageFinished(QNetworkReply* reply);
    void OfferUpdate();
    void DescriptionFinished(QNetworkReply* reply);
    void ShowDescription(const QString& html, const QUrl& pageUrl);
    void StartDownload();
    void SaveArrivedData(QNetworkReply* reply);
    void DownloadProgress(qint64 received, qint64 total);
    void DownloadFinished(QNetworkReply* reply);
    bool SignatureVerifies();
    // Gives the verified download its final name and starts it when the options say so.
    bool InstallDownload();

    void Fail();
    void EndRun();
    void DropDownload();

    QWidget* FOwner;
    QNetworkAccessManager* FNetwork;
    TProductInfo FProductInfo;
    TTagInfo FTagInfo;
    TUpdateOptions FOptions{TUpdateOption::uoRunUpdate};
    TInfoCaption FInfoCaption;
    QString FTrustedKey;
    int FTimeout = 30000;
    bool FShowInfoChecked = true;

    bool FBusy = false;
    TWebInfo FWebInfo;
    QString FPageHtml;
    QUrl FPageUrl;
    QPointer<QNetworkReply> FReply;
    QString FClientFile;
    std::unique_ptr<QTemporaryFile> FDownload;
    bool FWriteFailed = false;
};
