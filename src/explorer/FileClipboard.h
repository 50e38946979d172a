// Files on the clipboard the way Linux file managers exchange them: a "text/uri-list" of file URLs,
// GNOME's "x-special/gnome-copied-files" ("copy" or "cut", then one URL a line) and KDE's
// "application/x-kde-cutselection" ("1" when the files are cut), with the plain paths as text for
// anything else. Files cut in Nautilus or Dolphin are read as cut here, and the reverse.
#pragma once

#include <QStringList>

#include <optional>

class QDropEvent;
class QMimeData;

namespace explorer {

enum class TClipboardAction { Copy, Cut };

struct TClipboardFiles {
    QStringList Paths; // absolute local paths
    TClipboardAction Action = TClipboardAction::Copy;
};

inline const QString kUriListFormat = QStringLiteral("text/uri-list");
inline const QString kGnomeCopiedFilesFormat = QStringLiteral("x-special/gnome-copied-files");
inline const QString kKdeCutSelectionFormat = QStringLiteral("application/x-kde-cutselection");

// A clipboard payload holding `files` in every format above; the caller owns it.
QMimeData* FilesMimeData(const TClipboardFiles& files);

// The local files a payload holds and whether they were cut; nullopt when it holds none. The GNOME
// format decides when it is there, else the KDE mark; a plain URL list counts as copied.
std::optional<TClipboardFiles> FilesFromMimeData(const QMimeData* data);

// Takes a drag or drop of `paths` as a copy, or refuses it when there are none; whether it was taken.
// Dropped files are always copied: the program they come from keeps its own.
bool AcceptAsCopy(QDropEvent* event, const QStringList& paths);

// The system clipboard: puts `files` on it, or reads the files it holds.
void PutFilesOnClipboard(const TClipboardFiles& files);
std::optional<TClipboardFiles> FilesOnClipboard();
// Empties the clipboard; done after cut files have been moved, as file managers do.
void ClearClipboard();

} // namespace explorer
