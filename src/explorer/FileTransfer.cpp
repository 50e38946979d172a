/*
 * Copies or moves files and folder trees into a target folder, with a progress window, a question
 * for each name conflict and a list of error texts. Run resets the counters, sums the sources with
 * TreeSize, creates the progress dialog and hands each source to TransferOne. FProgress must exist
 * before TransferOne, Resolve, Advance or the default AskConflict run. For a move, TransferOne
 * tries a rename first; otherwise CopyTree and CopyFile build the copy under a hidden name beside
 * the target, and PutInPlace renames it into place. Failures are collected through Fail and do not
 * stop the run; only cancelling does.
 */
#include "FileTransfer.h"

#include "platform/Trash.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace explorer {

namespace {

// Copy buffer size: 1 << 20 = 1,048,576 bytes per read.
constexpr qint64 kChunk = 1 << 20;

QString Tr(const char* text) {
    return QCoreApplication::translate("TFileTransfer", text);
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// lstat does not follow links, so a dangling symlink still counts as existing.
bool Exists(const QString& path) {
    struct stat st {};
    return lstat(Native(path).constData(), &st) == 0;
}

// Whether `path` is `folder` or lies below it.
bool IsWithin(const QString& path, const QString& folder) {
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    // The added "/" keeps a sibling with a longer name out: "/a/bc" is not within "/a/b".
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

// A free name beside `target` for building it.
QString BuildName(const QString& target) {
    const QFileInfo info(target);
    for (int n = 1;; ++n) {
        // For target "/x/report.txt", the tries are "/x/.report.txt.part1", then ".part2" and so
        // on. Because the build lies in the target's folder, the final rename stays on one file
        // system.
        const QString candidate =
            info.dir().filePath(QStringLiteral(".%1.part%2").arg(info.fileName()).arg(n));
        if (!Exists(candidate))
            return candidate;
    }
}

TConflictAnswer AskInMessageBox(QWidget* parent, const QString& target) {
    QMessageBox box(
        QMessageBox::Question, QApplication::applicationName(),
        Tr("Element \"%1\" już istnieje w folderze docelowym.\nZastąpić go? (zastąpiony trafi do kosza)")
            .arg(QFileInfo(target).fileName()),
        QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton(Tr("&Zastąp"), QMessageBox::AcceptRole);
    QPushButton* replaceAll = box.addButton(Tr("Zastąp &wszystkie"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(Tr("&Pomiń"), QMessageBox::RejectRole);
    QPushButton* skipAll = box.addButton(Tr("Pomiń w&szystkie"), QMessageBox::RejectRole);
    box.addButton(Tr("&Anuluj"), QMessageBox::DestructiveRole);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == replace)
        return TConflictAnswer::Replace;
    if (clicked == replaceAll)
        return TConflictAnswer::ReplaceAll;
    if (clicked == skip)
        return TConflictAnswer::Skip;
    if (clicked == skipAll)
        return TConflictAnswer::SkipAll;
    // Any other outcome answers Cancel: the Cancel button, or the box closed with no button
    // clicked.
    return TConflictAnswer::Cancel;
}

} // namespace

qint64 TreeSize(const QString& path) {
    const QFileInfo info(path);
    // A symlink counts as 0 bytes, since only the link is copied; a plain file counts its own
    // size.
    if (info.isSymLink() || !info.isDir())
        return info.isSymLink() ? 0 : info.size();
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Links met inside a folder are likewise not counted.
        if (!it.fileInfo().isSymLink())
            total += it.fileInfo().size();
    }
    return total;
}

bool RemoveTree(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    // A link to a folder falls through to here and is removed as a link, never by descending into
    // what it points to. unlink is a second try for a link that QFile::remove did not remove.
    return QFile::remove(path) || (info.isSymLink() && unlink(Native(path).constData()) == 0);
}

TFileTransfer::TFileTransfer(QWidget* parent) : FParent(parent) {
    // The question stands over the progress window. That window is shown first: coming up on its own
    // timer while the question waits, it would cover the question.
    AskConflict = [this](const QString&, const QString& target) {
        FProgress->show();
        return AskInMessageBox(FProgress, target);
    };
}

TFileTransfer::~TFileTransfer() {
    delete FProgress;
}

QString TFileTransfer::CopyName(const QString& folder, const QString& name) {
    const QFileInfo info(name);
    // E.g. "archive.tar.gz" gives base "archive.tar" and suffix ".gz". A name such as ".bashrc",
    // whose complete base name is empty, is used whole with no suffix, and so is a name without a
    // suffix.
    const QString base = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
                               ? QString()
                               : QLatin1Char('.') + info.suffix();
    // The first candidate carries no number. From the second try on, n (starting at 2) is
    // inserted, until a name absent from `folder` is found.
    for (int n = 1;; ++n) {
        const QString candidate =
            n == 1 ? Tr("%1 (kopia)%2").arg(base, suffix) : Tr("%1 (kopia %3)%2").arg(base, suffix).arg(n);
        if (!Exists(QDir(folder).filePath(candidate)))
            return candidate;
    }
}

void TFileTransfer::Fail(const QString& text) {
    // Errors are only collected; the run goes on with the next item.
    FErrors << text;
}

bool TFileTransfer::Run(const QStringList& sources, const QString& folder, TClipboardAction action) {
    FErrors.clear();
    FReplaceAll.reset();
    FDoneBytes = 0;
    FTotalBytes = 0;
    // The total is fixed before anything moves, and Advance measures progress against it.
    for (const QString& source : sources)
        FTotalBytes += TreeSize(source);
    // Each run deletes the previous run's dialog, so one dialog exists per transfer object at a
    // time.
    delete FProgress;
    FProgress =
        new QProgressDialog(action == TClipboardAction::Cut ? Tr("Przenoszenie ...") : Tr("Kopiowanie ..."),
                            Tr("&Anuluj"), 0, 1000, FParent);
    FProgress->setWindowTitle(QApplication::applicationName());
    FProgress->setWindowModality(Qt::WindowModal);
    // The window appears on its own only if the run lasts longer than 500 ms; the default
    // AskConflict shows it at once.
    FProgress->setMinimumDuration(500);
    // With auto-close off, the dialog stays up until the close after the loop, even once the bar
    // reaches 1000.
    FProgress->setAutoClose(false);
    FProgress->setValue(0);

    // A run returns false only on cancel. Skipped or failed items still leave it true, with the
    // failures in FErrors.
    bool finished = true;
    for (const QString& source : sources) {
        if (TransferOne(source, folder, action) == TStep::Cancelled) {
            finished = false;
            break;
        }
    }
    FProgress->close();
    return finished;
}

// Whether `target` may be written: false to skip it. `replace` tells that an existing target is to
// give way.
bool TFileTransfer::Resolve(const QString& source, const QString& target, bool& replace) {
    replace = false;
    if (!Exists(target))
        return true;
    // Once an "all" answer is given, every later conflict in this run takes it without asking:
    // true replaces, false skips.
    if (FReplaceAll) {
        replace = *FReplaceAll;
        return replace;
    }
    switch (AskConflict(source, target)) {
    case TConflictAnswer::ReplaceAll:
        FReplaceAll = true;
        [[fallthrough]];
    case TConflictAnswer::Replace:
        replace = true;
        return true;
    case TConflictAnswer::SkipAll:
        FReplaceAll = false;
        [[fallthrough]];
    case TConflictAnswer::Skip:
        return false;
    case TConflictAnswer::Cancel:
        break;
    }
    // Cancel is passed on through the dialog, so wasCanceled tells TransferOne to stop the whole
    // run rather than skip this item.
    FProgress->cancel();
    return false;
}

TFileTransfer::TStep TFileTransfer::TransferOne(const QString& source, const QString& folder,
                                                TClipboardAction action) {
    const QFileInfo info(source);
    if (!Exists(source)) {
        Fail(Tr("%1: nie ma takiego pliku").arg(source));
        return TStep::Failed;
    }
    // Copying or moving a folder into itself, or below itself, would recurse into its own copy, so
    // it is refused.
    if (info.isDir() && !info.isSymLink() && IsWithin(folder, source)) {
        Fail(Tr("%1: nie można umieścić folderu w nim samym").arg(source));
        return TStep::Failed;
    }
    const bool move = action == TClipboardAction::Cut;
    QString target = QDir(folder).filePath(info.fileName());
    // Source and target are the same entry when pasting into the source's own folder. A move then
    // has nothing to do, and a copy takes a free copy name.
    if (QDir::cleanPath(info.absoluteFilePath()) == QDir::cleanPath(target)) {
        if (move)
            return TStep::Skipped;
        target = QDir(folder).filePath(CopyName(folder, info.fileName()));
    }
    FProgress->setLabelText((move ? Tr("Przenoszenie: %1") : Tr("Kopiowanie: %1")).arg(info.fileName()));
    bool replace = false;
    if (!Resolve(source, target, replace))
        return FProgress->wasCanceled() ? TStep::Cancelled : TStep::Skipped;

    // A move on one file system is a rename; across file systems it is a copy.
    if (move) {
        bool crossDevice = false;
        if (PutInPlace(source, target, replace, &crossDevice)) {
            // A rename moves the whole tree at once, so its full size is counted in one step.
            Advance(TreeSize(target));
            return TStep::Done;
        }
        // Only a cross-device failure falls through to copying. Any other rename failure has
        // already been recorded by PutInPlace.
        if (!crossDevice)
            return TStep::Failed;
    }

    // Building under a hidden name means a cancelled or failed copy never sits under the target's
    // name, and the partial build is removed.
    const QString built = BuildName(target);
    const TStep step = CopyTree(source, built);
    if (step != TStep::Done) {
        RemoveTree(built);
        return step;
    }
    // No crossDevice pointer is passed: the build lies beside the target, so EXDEV here is
    // recorded as an error.
    if (!PutInPlace(built, target, replace)) {
        RemoveTree(built);
        return TStep::Failed;
    }
    // The source of a move goes only once its copy is complete and named.
    if (move && !RemoveTree(source))
        Fail(Tr("%1: skopiowano, ale nie można usunąć źródła").arg(source));
    return TStep::Done;
}

// Renames `built` to `target`; an existing target goes to the trash first when `replace` says so.
// A rename that fails only because the two are on different file systems is no error; it is told in
// `crossDevice`.
bool TFileTransfer::PutInPlace(const QString& built, const QString& target, bool replace, bool* crossDevice) {
    // Trashing first frees the name, since the rename below never overwrites.
    if (replace && Exists(target)) {
        std::string reason;
        if (!platform::MoveToTrash(target.toStdString(), &reason)) {
            Fail(Tr("%1: nie można przenieść do kosza (%2)").arg(target, QString::fromStdString(reason)));
            return false;
        }
    }
    // RENAME_NOREPLACE makes the rename fail with EEXIST, instead of overwriting, when something
    // has taken the target name meanwhile.
    if (renameat2(AT_FDCWD, Native(built).constData(), AT_FDCWD, Native(target).constData(),
                  RENAME_NOREPLACE) != 0) {
        if (errno == EXDEV && crossDevice)
            *crossDevice = true;
        else
            Fail(Tr("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

TFileTransfer::TStep TFileTransfer::CopyTree(const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (info.isSymLink()) {
        // The link itself is copied, with its target text as it stands.
        char linkTarget[4096];
        // One byte is kept free for the terminator, which readlink does not write.
        const ssize_t length = readlink(Native(source).constData(), linkTarget, sizeof linkTarget - 1);
        if (length >= 0) {
            linkTarget[length] = '\0';
            if (symlink(linkTarget, Native(target).constData()) == 0)
                return TStep::Done;
        }
        Fail(Tr("%1: nie można skopiować dowiązania").arg(source));
        return TStep::Failed;
    }
    if (!info.isDir())
        return CopyFile(source, target);
    // The folder is created owner-only and writable so its entries can be copied in. The source's
    // mode is applied only after all of them, so a read-only source folder does not block filling
    // its copy.
    if (mkdir(Native(target).constData(), 0700) != 0) {
        Fail(Tr("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return TStep::Failed;
    }
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const TStep step = CopyTree(QDir(source).filePath(name), QDir(target).filePath(name));
        // A failed or cancelled child stops the remaining entries, and the caller then removes the
        // partial tree.
        if (step == TStep::Cancelled || step == TStep::Failed)
            return step;
    }
    struct stat st {};
    if (stat(Native(source).constData(), &st) == 0)
        chmod(Native(target).constData(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    return TStep::Done;
}

TFileTransfer::TStep TFileTransfer::CopyFile(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        Fail(Tr("%1: %2").arg(source, in.errorString()));
        return TStep::Failed;
    }
    QFile out(target);
    // NewOnly refuses an existing file, so an existing entry is never written over.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        Fail(Tr("%1: %2").arg(target, out.errorString()));
        return TStep::Failed;
    }
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(kChunk);
        // An empty read counts as a failure only when the file reports an error; otherwise the
        // loop relies on atEnd.
        if (buffer.isEmpty() && in.error() != QFile::NoError) {
            Fail(Tr("%1: %2").arg(source, in.errorString()));
            return TStep::Failed;
        }
        if (out.write(buffer) != buffer.size()) {
            Fail(Tr("%1: %2").arg(target, out.errorString()));
            return TStep::Failed;
        }
        // Progress advances per chunk, which also lets the user cancel between any two 1 MiB
        // reads.
        if (!Advance(buffer.size()))
            return TStep::Cancelled;
    }
    // The data is flushed and synced before the file is renamed into place, so the named file is
    // complete on disk.
    if (!out.flush() || fsync(out.handle()) != 0) {
        Fail(Tr("%1: %2").arg(target, out.errorString()));
        return TStep::Failed;
    }
    // The copy keeps the source's permissions (without set-id bits) and modification time.
    struct stat st {};
    if (fstat(in.handle(), &st) == 0) {
        fchmod(out.handle(), st.st_mode & 0777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        // futimens takes access time, then modification time, both copied from the source.
        futimens(out.handle(), times);
    }
    out.close();
    return TStep::Done;
}

// Counts `bytes` as done; false when the user has cancelled.
bool TFileTransfer::Advance(qint64 bytes) {
    FDoneBytes += bytes;
    // With nothing to count, e.g. only links or empty files, the bar stays at 0.
    if (FTotalBytes > 0)
        FProgress->setValue(static_cast<int>(std::min<qint64>(1000, FDoneBytes * 1000 / FTotalBytes)));
    // Processing events keeps the window painted and lets a Cancel click register during the copy
    // loop.
    QCoreApplication::processEvents();
    return !FProgress->wasCanceled();
}

} // namespace explorer
