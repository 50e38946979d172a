// The file list's file-manager operations: the clipboard, the trash and renaming in place.
#include "ExplorerRoots.h"
#include "FileClipboard.h"
#include "FileTransfer.h"
#include "LsFilelistView28.h"
#include "platform/Trash.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace {

// Uses the file list's translation context, so these texts share one table with the list's own.
QString Tr(const char* text) {
    return QCoreApplication::translate("TLsFilelistView28", text);
}

// Shows up to a screenful of problems in one message.
void ReportErrors(QWidget* parent, const QString& heading, const QStringList& errors) {
    if (errors.isEmpty())
        return;
    // Past 15 problems, one summary line counts the rest: 20 errors show 15 lines and one more
    // naming the remaining 5.
    constexpr int kShown = 15;
    QStringList lines = errors.mid(0, kShown);
    if (errors.size() > kShown)
        lines << Tr("... i %1 innych").arg(errors.size() - kShown);
    QMessageBox::warning(parent, QApplication::applicationName(),
                         heading + QStringLiteral("\n\n") + lines.join('\n'));
}

// Read-only here means no write permission for the owner, the counterpart of the read-only
// attribute.
bool IsReadOnly(const QString& path) {
    // lstat does not follow links, so a link never counts as read-only, whatever its target is. A
    // path lstat cannot read counts as writable here.
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) &&
           (st.st_mode & S_IWUSR) == 0;
}

} // namespace

// The editor over an item's name: Enter commits, Escape and losing the focus give up.
class TInPlaceRename : public QLineEdit {
public:
    TInPlaceRename(TLsFilelistView28* list, QWidget* viewport, const QString& path)
        : QLineEdit(viewport), FList(list), FPath(path) {
        setText(QFileInfo(path).fileName());
        // The name without its extension is what one usually changes.
        const int dot = text().lastIndexOf(QLatin1Char('.'));
        // "report.txt" has its dot at 6, so "report" is selected. ".bashrc" has its dot at 0, so
        // the whole name is selected.
        setSelection(0, dot > 0 ? dot : text().size());
    }
    const QString& Path() const { return FPath; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Both Enter keys commit the typed text. Escape passes an empty name, which FinishRename
        // treats as no change.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            FList->FinishRename(FPath, text());
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            FList->FinishRename(FPath, {});
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // A popup, such as the line edit's context menu, takes the focus without ending the
        // editing.
        if (event->reason() != Qt::PopupFocusReason)
            FList->FinishRename(FPath, {});
    }

private:
    TLsFilelistView28* FList;
    QString FPath;
};

QStringList TLsFilelistView28::SelectedPaths() const {
    QStringList paths;
    for (int row = 0; row < ItemCount(); ++row) {
        const TListItem& item = Item(row);
        // Only files and folders count; the parent entry and drives never take part in clipboard,
        // trash or rename operations.
        if (ItemSelected(row) && (item.Kind == TListItemKind::File || item.Kind == TListItemKind::Folder))
            paths << item.Path;
    }
    return paths;
}

void TLsFilelistView28::CutToClipboard() {
    if (const QStringList paths = SelectedPaths(); !paths.isEmpty())
        explorer::PutFilesOnClipboard({paths, explorer::TClipboardAction::Cut});
}

void TLsFilelistView28::CopyToClipboard() {
    if (const QStringList paths = SelectedPaths(); !paths.isEmpty())
        explorer::PutFilesOnClipboard({paths, explorer::TClipboardAction::Copy});
}

void TLsFilelistView28::PasteFromClipboard() {
    const std::optional<explorer::TClipboardFiles> files = explorer::FilesOnClipboard();
    // Pasting needs a real folder; "My Computer" lists drives only.
    if (!files || explorer::IsMyComputer(FDirectory))
        return;
    const bool arrived =
        TransferHere(files->Paths, files->Action, Tr("Nie wszystkie elementy zostały wklejone:"));
    // Cut files are on the clipboard once: after they have moved, the clipboard is emptied.
    if (files->Action == explorer::TClipboardAction::Cut && arrived)
        explorer::ClearClipboard();
}

bool TLsFilelistView28::TransferHere(const QStringList& paths, explorer::TClipboardAction action,
                                     const QString& heading) {
    explorer::TFileTransfer transfer(this);
    const bool finished = transfer.Run(paths, FDirectory, action);
    UpdateFileList();
    ReportErrors(this, heading, transfer.Errors());
    // True only when the run was not cancelled and every item went through. PasteFromClipboard
    // clears cut files only then, so a partly failed move can be pasted again.
    return finished && transfer.Errors().isEmpty();
}

int TLsFilelistView28::DeleteSelected() {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return 0;
    const QString question =
        paths.size() == 1 ? Tr("Czy przenieść \"%1\" do kosza?").arg(QFileInfo(paths.first()).fileName())
                          : Tr("Czy przenieść %1 elementy(ów) do kosza?").arg(paths.size());
    if (QMessageBox::question(this, Tr("Potwierdź usunięcie"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes) != QMessageBox::Yes)
        return 0;
    int trashed = 0;
    QStringList errors;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each path is trashed on its own, so one failure does not stop the rest; each failure is
    // collected with the platform's reason.
    for (const QString& path : paths) {
        std::string reason;
        if (platform::MoveToTrash(path.toStdString(), &reason))
            ++trashed;
        else
            errors << QStringLiteral("%1: %2").arg(path, QString::fromStdString(reason));
    }
    QApplication::restoreOverrideCursor();
    UpdateFileList();
    ReportErrors(this, Tr("Tych elementów nie można przenieść do kosza (nic z nimi nie zrobiono):"), errors);
    return trashed;
}

int TLsFilelistView28::RenamingItem() const {
    // The editor keeps the path rather than the row, because the list can reload while it is open
    // and rows then shift.
    return FRenameEditor ? RowOfPath(FRenameEditor->Path()) : -1;
}

void TLsFilelistView28::RenameSelected() {
    QAbstractItemView* view = CurrentView();
    // The focused row is renamed when it is selected; otherwise the first selected row is.
    int row = view->currentIndex().isValid() && ItemSelected(view->currentIndex().row())
                  ? view->currentIndex().row()
                  : Selected();
    if (row < 0)
        return;
    const TListItem item = Item(row);
    if (item.Kind != TListItemKind::File && item.Kind != TListItemKind::Folder)
        return;
    // The item is refused before any editor opens when it is read-only or its folder cannot be
    // written, since changing a name writes to the folder.
    if (IsReadOnly(item.Path) || !QFileInfo(QFileInfo(item.Path).absolutePath()).isWritable()) {
        QMessageBox::warning(this, QApplication::applicationName(),
                             Tr("Nie można zmienić nazwy elementu tylko do odczytu: %1").arg(item.Caption));
        return;
    }
    // An editor that is still open is closed without renaming before a new one is made.
    if (FRenameEditor)
        FinishRename(FRenameEditor->Path(), {});
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    // The editor is a child of the view's viewport and is laid over the item's first-column cell.
    FRenameEditor = new TInPlaceRename(this, view->viewport(), item.Path);
    FRenameEditor->setGeometry(view->visualRect(index));
    FRenameEditor->show();
    FRenameEditor->setFocus();
}

// Ends the editing; a changed, non-empty name renames the item without replacing anything.
void TLsFilelistView28::FinishRename(const QString& path, const QString& newName) {
    if (!FRenameEditor)
        return;
    // Hiding the editor takes its focus away, which ends the editing again: it is let go first.
    TInPlaceRename* editor = std::exchange(FRenameEditor, nullptr);
    editor->hide();
    // deleteLater, because this method is usually called from inside the editor's own key or focus
    // handler.
    editor->deleteLater();
    CurrentView()->setFocus();
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == QFileInfo(path).fileName())
        return;
    const QString target = QFileInfo(path).dir().filePath(name);
    // A slash would point into another folder, and "." and ".." name folders that always exist, so
    // such names are refused before any call.
    const bool allowed =
        !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..");
    // With RENAME_NOREPLACE the call fails with EEXIST when the name is taken, so an existing item
    // is never overwritten. errno from the call gives the reason shown.
    if (!allowed || renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                              QFile::encodeName(target).constData(), RENAME_NOREPLACE) != 0) {
        const QString reason =
            allowed ? QString::fromLocal8Bit(std::strerror(errno)) : Tr("niedozwolona nazwa");
        QMessageBox::warning(
            this, QApplication::applicationName(),
            Tr("Nie mogę zmienić nazwy \"%1\" na \"%2\": %3").arg(QFileInfo(path).fileName(), name, reason));
        return;
    }
    // The list is reread, and the renamed item becomes the only selected and focused row.
    UpdateFileList();
    if (const int row = RowOfPath(target); row >= 0) {
        ClearSelection();
        SetItemSelected(row, true);
        SetItemFocused(row);
    }
}
