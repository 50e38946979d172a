/*
 * Converts between a list of local files with a copy-or-cut action and a QMimeData payload, and
 * wraps the application clipboard with that conversion. FilesMimeData writes every format at once,
 * so a reader finds one it knows. FilesFromMimeData reads them back in a fixed order of
 * preference. The clipboard functions only pass the payload to and from
 * QGuiApplication::clipboard().
 */
#include "FileClipboard.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace explorer {

namespace {

QList<QUrl> LocalUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

QStringList LocalPaths(const QList<QUrl>& urls) {
    QStringList paths;
    // Non-file URLs are dropped, so a payload holding only those yields no paths.
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

// "copy" or "cut" on the first line, then the URLs, one a line.
std::optional<TClipboardFiles> ParseGnomeCopiedFiles(const QByteArray& payload) {
    const QList<QByteArray> lines = payload.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    // Trimming lets a payload with "\r\n" line ends still match the verb.
    const QByteArray verb = lines.first().trimmed();
    if (verb != "copy" && verb != "cut")
        return std::nullopt;
    QList<QUrl> urls;
    // Empty lines, such as the one after a final newline, are skipped.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (const QByteArray line = lines[i].trimmed(); !line.isEmpty())
            urls << QUrl::fromEncoded(line);
    TClipboardFiles files;
    files.Paths = LocalPaths(urls);
    files.Action = verb == "cut" ? TClipboardAction::Cut : TClipboardAction::Copy;
    // When no local file remains, the payload counts as unparsed, and FilesFromMimeData falls back
    // to the plain URL list.
    return files.Paths.isEmpty() ? std::nullopt : std::optional(files);
}

} // namespace

QMimeData* FilesMimeData(const TClipboardFiles& files) {
    auto* data = new QMimeData;
    const QList<QUrl> urls = LocalUrls(files.Paths);
    data->setUrls(urls);
    const bool cut = files.Action == TClipboardAction::Cut;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QUrl& url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(kGnomeCopiedFilesFormat, gnome);
    // The KDE mark is written for copies too, as "0".
    data->setData(kKdeCutSelectionFormat, cut ? "1" : "0");
    data->setText(files.Paths.join(QLatin1Char('\n')));
    return data;
}

std::optional<TClipboardFiles> FilesFromMimeData(const QMimeData* data) {
    if (!data)
        return std::nullopt;
    if (data->hasFormat(kGnomeCopiedFilesFormat))
        if (auto files = ParseGnomeCopiedFiles(data->data(kGnomeCopiedFilesFormat)))
            return files;
    if (!data->hasUrls())
        return std::nullopt;
    TClipboardFiles files;
    files.Paths = LocalPaths(data->urls());
    if (files.Paths.isEmpty())
        return std::nullopt;
    // Only an exact "1" after trimming means cut; any other or missing value leaves Copy.
    if (data->data(kKdeCutSelectionFormat).trimmed() == "1")
        files.Action = TClipboardAction::Cut;
    return files;
}

bool AcceptAsCopy(QDropEvent* event, const QStringList& paths) {
    if (paths.isEmpty()) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void PutFilesOnClipboard(const TClipboardFiles& files) {
    // QClipboard takes ownership of the payload built here.
    QGuiApplication::clipboard()->setMimeData(FilesMimeData(files));
}

std::optional<TClipboardFiles> FilesOnClipboard() {
    return FilesFromMimeData(QGuiApplication::clipboard()->mimeData());
}

void ClearClipboard() {
    QGuiApplication::clipboard()->clear();
}

} // namespace explorer
