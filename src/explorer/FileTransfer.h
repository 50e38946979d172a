// Copying and moving files and folders into a folder, as a file manager pastes them: with a progress
// window that can cancel, a question when a name is taken, and nothing lost on the way. A copy is
// written under a temporary name beside its target and named only when complete; a file or folder it
// replaces goes to the trash first, so a replace can be undone; a move across file systems removes
// its source only after the copy is complete.
#pragma once

#include "FileClipboard.h"

#include <QStringList>

#include <functional>
#include <optional>

class QProgressDialog;
class QWidget;

namespace explorer {

enum class TConflictAnswer { Replace, Skip, ReplaceAll, SkipAll, Cancel };

class TFileTransfer {
public:
    explicit TFileTransfer(QWidget* parent);
    ~TFileTransfer();

    // What to do with `source` when `target` exists. The default asks in a message box; tests
    // replace it.
    std::function<TConflictAnswer(const QString& source, const QString& target)> AskConflict;

    // Copies or moves (as `action` says) every path of `sources` into `folder`. A copy into the
    // folder an item is in gets a new name ("name (kopia).ext"); a move there does nothing. Returns
    // false when the user cancelled; problems with single items are collected in Errors().
    bool Run(const QStringList& sources, const QString& folder, TClipboardAction action);
    const QStringList& Errors() const { return FErrors; }

    // A name in `folder` for a copy of `name` that is not taken yet.
    static QString CopyName(const QString& folder, const QString& name);

private:
    enum class TStep { Done, Skipped, Failed, Cancelled };

    TStep TransferOne(const QString& source, const QString& folder, TClipboardAction action);
    bool Resolve(const QString& source, const QString& target, bool& replace);
    TStep CopyTree(const QString& source, const QString& target);
    TStep CopyFile(const QString& source, const QString& target);
    bool PutInPlace(const QString& built, const QString& target, bool replace, bool* crossDevice = nullptr);
    bool Advance(qint64 bytes);
    void Fail(const QString& text);

    QWidget* FParent;
    QProgressDialog* FProgress = nullptr;
    qint64 FDoneBytes = 0;
    qint64 FTotalBytes = 0;
    std::optional<bool> FReplaceAll; // the answer given "for all", if any
    QStringList FErrors;
};

// Bytes of the files below `path` (or of the file itself); links count as their own small size.
qint64 TreeSize(const QString& path);

// Removes a file, a link or a folder with everything in it.
bool RemoveTree(const QString& path);

} // namespace explorer
