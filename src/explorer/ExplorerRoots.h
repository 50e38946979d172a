// What the file browser shows above the file system: the pseudo-folder "My Computer", whose entries
// are the file system root, the user's home folder and the mounted drives, and the navigation helpers
// that know about it (the parent of a folder, the shortened form of a long path).
#pragma once

#include <QList>
#include <QString>

class QFontMetrics;

namespace explorer {

// The pseudo-folder's name as a folder value of the tree and the list.
inline const QString MyComputer = QStringLiteral("My Computer");

bool IsMyComputer(const QString& folder);

enum class TRootKind { FileSystem, Home, FixedDrive, RemovableDrive, NetworkDrive };

struct TRoot {
    QString Path;
    QString Caption;
    TRootKind Kind;
};

// The entries of "My Computer" in the order shown: "/", the home folder, then each mounted drive that
// is removable, optical or remote or mounted below /mnt or /media, once per mount point.
QList<TRoot> MyComputerRoots();

// The caption of "My Computer" and a root kind's type text, as the browser shows them.
QString MyComputerCaption();
QString RootTypeName(TRootKind kind);

// The folder one level up; "My Computer" above "/", and "My Computer" stays where it is.
QString ParentFolder(const QString& folder);

// An absolute folder in its plain form (no "." or ".." parts, no trailing "/" except for "/"), or
// "My Computer" itself.
QString NormalizedFolder(const QString& folder);

// `path` shortened to fit `maxWidth` pixels in `metrics`: the folders after the root give way to "..."
// one at a time from the left, so the last folders and the name stay readable; a name that does not
// fit even then is cut at its end.
QString MinimizeName(const QString& path, const QFontMetrics& metrics, int maxWidth);

} // namespace explorer
