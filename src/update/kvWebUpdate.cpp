/*
 * Drives one update run as a chain of asynchronous steps: each fetch names the member to call when
 * its reply finishes, and each step calls the owner's optional On callbacks before going on. The
 * order is info page, offer, optional description page, download into a temporary file, signature
 * check, rename into place and optional start. FBusy blocks a second run; each path shown ends in
 * EndRun, either directly or through Fail, which reports an error first. FReply holds the reply in
 * flight so Cancel can abort it.
 */
#include "kvWebUpdate.h"

#include "kvUpdateLaunch.h"
#include "kvUpdatePage.h"
#include "kvUpdateSignature.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// An information or description page larger than this is not a page but a fault of the server.
constexpr qint64 kMaxPageBytes = qint64{1} << 20;

bool IsWebUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

TWebInfo ReadWebInfo(const QString& html, const TTagInfo& tags) {
    TWebInfo info;
    info.ProductName = MetaValue(html, tags.Product);
    info.Version = MetaValue(html, tags.Version);
    info.Download = MetaValue(html, tags.Download);
    info.Author = MetaValue(html, tags.Author);
    info.Email = MetaValue(html, tags.Email);
    info.ClientFileName = MetaValue(html, tags.ClientFileName);
    info.RedirectionURL = MetaValue(html, tags.RedirectionURL);
    info.RunParameters = MetaValue(html, tags.RunParameters);
    info.Signature = MetaValue(html, tags.Signature);
    return info;
}

} // namespace

TkvWebUpdate::TkvWebUpdate(QWidget* owner)
    : QObject(owner), FOwner(owner), FNetwork(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("WebUpdate"));
}

TkvWebUpdate::~TkvWebUpdate() = default;

// ---- the run, one step per event

void TkvWebUpdate::CheckForUpdate() {
    if (FBusy)
        return;
    FBusy = true;
    FWebInfo = {};
    FPageHtml.clear();
    FPageUrl = QUrl(FProductInfo.URL);
    if (OnBeforeGetInfo)
        OnBeforeGetInfo(this);
    // When the address is no web address nothing is fetched; a null reply gives an empty page, no
    // product name and so Fail.
    if (!FetchPage(FPageUrl, &TkvWebUpdate::InfoPageFinished))
        InfoPageFinished(nullptr);
}

void TkvWebUpdate::InfoPageFinished(QNetworkReply* reply) {
    FPageHtml = ReadPage(reply);
    if (reply)
        FPageUrl = reply->url();
    FWebInfo = ReadWebInfo(FPageHtml, FTagInfo);
    if (OnAfterGetInfo)
        OnAfterGetInfo(this);
    // Network errors also land here, because ReadPage returns an empty page for them.
    if (FWebInfo.ProductName.isEmpty() || FWebInfo.Version.isEmpty())
        return Fail();
    if (!IsNewerVersion(FWebInfo.Version, FProductInfo.Version)) {
        if (OnNoUpdateFound)
            OnNoUpdateFound(this);
        return EndRun();
    }
    OfferUpdate();
}

void TkvWebUpdate::OfferUpdate() {
    bool canUpdate = true;
    if (OnUpdateAvailable)
        OnUpdateAvailable(this, FProductInfo.Version, FWebInfo.Version, canUpdate);
    if (!canUpdate)
        return EndRun();

    // The handler may turn the description off and change the check box's starting state, which is
    // stored before the window opens.
    bool showInfo = FShowInfoChecked;
    bool checked = FShowInfoChecked;
    if (OnBeforeShowInfo)
        OnBeforeShowInfo(this, showInfo, checked);
    FShowInfoChecked = checked;
    if (!showInfo)
        return StartDownload();
    // Without a description page of its own, or when its address is no web address, the information
    // page describes the version.
    if (FWebInfo.RedirectionURL.isEmpty() ||
        !FetchPage(FPageUrl.resolved(QUrl(FWebInfo.RedirectionURL)), &TkvWebUpdate::DescriptionFinished))
        ShowDescription(FPageHtml, FPageUrl);
}

void TkvWebUpdate::DescriptionFinished(QNetworkReply* reply) {
    const QString html = ReadPage(reply);
    if (html.isEmpty())
        ShowDescription(FPageHtml, FPageUrl);
    else
        ShowDescription(html, reply->url());
}

void TkvWebUpdate::ShowDescription(const QString& html, const QUrl& pageUrl) {
    TkvUpdateInfoDlg dialog(FInfoCaption, html, pageUrl, FShowInfoChecked, FOwner);
    // exec runs a nested event loop until the user answers; the check box state is kept whether
    // they accept or not.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    FShowInfoChecked = dialog.CheckShowInfo->isChecked();
    if (OnAfterShowInfo)
        OnAfterShowInfo(this, FShowInfoChecked);
    if (!accepted)
        return EndRun();
    StartDownload();
}

void TkvWebUpdate::StartDownload() {
    const QUrl url = FPageUrl.resolved(QUrl(FWebInfo.Download));
    // ClientFileName must be a bare name so the path stays inside the temporary folder; the
    // download address, resolved against the page, must be http or https.
    if (!IsPlainFileName(FWebInfo.ClientFileName) || FWebInfo.Download.isEmpty() || !IsWebUrl(url))
        return Fail();
    QString fileName = QDir(QDir::tempPath()).filePath(FWebInfo.ClientFileName);
    if (OnGetClientFileName)
        OnGetClientFileName(this, fileName);
    const QFileInfo target(fileName);
    // isSymLink also catches a dangling link, which exists() reports as absent.
    if (target.exists() || target.isSymLink()) {
        bool overwrite = FOptions.Contains(TUpdateOption::uoOverwrite);
        if (!overwrite && OnClientFileExists)
            OnClientFileExists(this, fileName, overwrite);
        if (!overwrite)
            return Fail();
    }

    FClientFile = fileName;
    // Bytes go to a uniquely named file beside the target and are renamed onto it only after the
    // signature verifies, so the target name never holds unchecked bytes.
    FDownload = std::make_unique<QTemporaryFile>(fileName + QStringLiteral(".XXXXXX"));
    FWriteFailed = false;
    if (!FDownload->open())
        return Fail();
    if (OnBeforeDownload)
        OnBeforeDownload(this, fileName);
    QNetworkReply* reply = Fetch(url, &TkvWebUpdate::DownloadFinished);
    // Data is written as it arrives, not held in memory; a failed write aborts the reply, which
    // then finishes with an error.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { SaveArrivedData(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, &TkvWebUpdate::DownloadProgress);
}

void TkvWebUpdate::SaveArrivedData(QNetworkReply* reply) {
    const QByteArray data = reply->readAll();
    if (!FWriteFailed && FDownload->write(data) != data.size()) {
        FWriteFailed = true;
        reply->abort();
    }
}

void TkvWebUpdate::DownloadProgress(qint64 received, qint64 total) {
    if (OnDownload)
        OnDownload(this, total, received);
}

void TkvWebUpdate::DownloadFinished(QNetworkReply* reply) {
    if (reply->error() == QNetworkReply::NoError)
        SaveArrivedData(reply);
    if (reply->error() != QNetworkReply::NoError || FWriteFailed || !FDownload->flush()) {
        DropDownload();
        return Fail();
    }
    if (OnAfterDownload)
        OnAfterDownload(this, FClientFile);
    if (!SignatureVerifies()) {
        DropDownload();
        return Fail();
    }
    if (!InstallDownload())
        return Fail();
    EndRun();
}

bool TkvWebUpdate::SignatureVerifies() {
    const qint64 size = FDownload->size();
    // An empty file cannot be mapped, so it is verified as empty data.
    if (size == 0)
        return VerifyUpdateSignature({}, FWebInfo.Signature, FTrustedKey);
    // Mapping spares reading a large download into memory; a failed mapping counts as unverified.
    uchar* bytes = FDownload->map(0, size);
    if (!bytes)
        return false;
    const bool verified = VerifyUpdateSignature(QByteArrayView(bytes, size), FWebInfo.Signature, FTrustedKey);
    FDownload->unmap(bytes);
    return verified;
}

bool TkvWebUpdate::InstallDownload() {
    // rename() replaces an existing file (the user agreed) in one step, and a link of that name rather
    // than what it points to.
    FDownload->close();
    // If the rename fails, dropping the object removes the temporary file, since auto-remove is
    // still on.
    if (std::rename(QFile::encodeName(FDownload->fileName()).constData(),
                    QFile::encodeName(FClientFile).constData()) != 0) {
        DropDownload();
        return false;
    }
    FDownload->setAutoRemove(false);
    FDownload.reset();
    // RunParameters is split like a command line into separate arguments, so quotes group words
    // and no shell is involved.
    return !FOptions.Contains(TUpdateOption::uoRunUpdate) ||
           StartUpdateFile(FClientFile, QProcess::splitCommand(FWebInfo.RunParameters));
}

// ---- ends of a run

void TkvWebUpdate::Fail() {
    if (OnDownloadError)
        OnDownloadError(this);
    EndRun();
}

void TkvWebUpdate::EndRun() {
    FBusy = false;
}

void TkvWebUpdate::DropDownload() {
    FDownload.reset();
}

void TkvWebUpdate::Cancel() {
    if (!FBusy)
        return;
    // Disconnecting first keeps the finished handler from running after the abort, so no step
    // continues the cancelled run.
    if (FReply) {
        disconnect(FReply, nullptr, this, nullptr);
        FReply->abort();
        FReply->deleteLater();
    }
    DropDownload();
    EndRun();
}

// ---- fetching

QNetworkReply* TkvWebUpdate::Fetch(const QUrl& url, TReplyHandler handler) {
    QNetworkRequest request(url);
    request.setTransferTimeout(FTimeout);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tobolar/") + FProductInfo.Version);
    // The bytes exactly as published: they are what the signature covers.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = FNetwork->get(request);
    FReply = reply;
    // deleteLater lets the handler still read the reply; FReply is cleared first because the
    // handler may start the next fetch and set it again.
    connect(reply, &QNetworkReply::finished, this, [this, reply, handler] {
        reply->deleteLater();
        FReply = nullptr;
        (this->*handler)(reply);
    });
    return reply;
}

bool TkvWebUpdate::FetchPage(const QUrl& url, TReplyHandler handler) {
    if (!IsWebUrl(url))
        return false;
    QNetworkReply* reply = Fetch(url, handler);
    // Both the announced size and the bytes received are checked, so a server that sends no length
    // is still cut off; an aborted page reads as empty.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxPageBytes || total > kMaxPageBytes)
            reply->abort();
    });
    return true;
}

QString TkvWebUpdate::ReadPage(QNetworkReply* reply) {
    if (!reply || reply->error() != QNetworkReply::NoError)
        return {};
    const QByteArray data = reply->readAll();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
    // An invalid decoder means the page names a charset QStringDecoder cannot handle, so UTF-8 is
    // used instead.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(data);
}
