/*
 * Builds the entries of the "My Computer" pseudo-folder from the mount table, and supplies the
 * path helpers the browser uses around it. MyComputerRoots reads platform::ReadMounts on each call
 * and classifies each mount by platform::GetDriveType. It keeps a set of points already listed, so
 * each mount point appears once. ParentFolder and NormalizedFolder treat the MyComputer name as a
 * folder of its own, one level above "/". Every shown caption and type text goes through Tr, so it
 * is translated in the "explorer" context.
 */
#include "ExplorerRoots.h"

#include "platform/Drives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QSet>

namespace explorer {

namespace {

// Where desktops and administrators mount additional disks.
bool IsUserMountPoint(const QString& mountPoint) {
    // Each prefix ends in "/", so neither "/mnt" itself nor a name such as "/mntx" matches.
    for (const char* prefix : {"/mnt/", "/media/", "/run/media/"})
        if (mountPoint.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

QString Tr(const char* text) {
    return QCoreApplication::translate("explorer", text);
}

} // namespace

bool IsMyComputer(const QString& folder) {
    return folder.compare(MyComputer, Qt::CaseInsensitive) == 0;
}

QList<TRoot> MyComputerRoots() {
    QList<TRoot> roots;
    roots.append({QStringLiteral("/"), QStringLiteral("/"), TRootKind::FileSystem});
    // The home folder is normalized so it compares equal to mount points and to folders the
    // browser builds; when home is "/", it is not listed a second time.
    const QString home = NormalizedFolder(QDir::homePath());
    if (home != QLatin1String("/"))
        roots.append({home, Tr("Folder domowy"), TRootKind::Home});

    // Both "/" and home start out as seen, so a mount table entry for either is never listed again
    // as a drive.
    QSet<QString> seen{QStringLiteral("/"), home};
    for (const platform::MountEntry& mount : platform::ReadMounts()) {
        const QString point = QString::fromStdString(mount.MountPoint);
        if (seen.contains(point))
            continue;
        // The desktop's network locations (gio mount) share one mount; each is a drive of its own.
        if (mount.FsType == "fuse.gvfsd-fuse") {
            // Only the shared mount point is marked seen. Its subfolders are listed as network
            // drives, sorted by name, each captioned with its own folder name.
            seen.insert(point);
            for (const QFileInfo& location :
                 QDir(point).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                roots.append({location.absoluteFilePath(), location.fileName(), TRootKind::NetworkDrive});
            continue;
        }
        // Any drive type not named in the switch keeps FixedDrive and is listed.
        TRootKind kind = TRootKind::FixedDrive;
        switch (platform::GetDriveType(mount.MountPoint)) {
        case platform::DriveType::Removable:
        case platform::DriveType::CdRom:
            kind = TRootKind::RemovableDrive;
            break;
        case platform::DriveType::Remote:
            kind = TRootKind::NetworkDrive;
            break;
        case platform::DriveType::Fixed:
        case platform::DriveType::RamDisk:
            // A fixed disk or RAM disk is listed only when mounted under a user prefix. Other
            // mounts, such as /boot, are left out and are not marked seen.
            if (!IsUserMountPoint(point))
                continue;
            break;
        }
        seen.insert(point);
        // The caption is the last path component, e.g. "/media/ann/USB" gives "USB".
        roots.append({point, QFileInfo(point).fileName(), kind});
    }
    return roots;
}

QString MyComputerCaption() {
    return Tr("Mój komputer");
}

QString RootTypeName(TRootKind kind) {
    switch (kind) {
    case TRootKind::FileSystem:
        return Tr("System plików");
    case TRootKind::Home:
        return Tr("Folder domowy");
    case TRootKind::FixedDrive:
        return Tr("Dysk lokalny");
    case TRootKind::RemovableDrive:
        return Tr("Dysk wymienny");
    case TRootKind::NetworkDrive:
        return Tr("Dysk sieciowy");
    }
    return {};
}

QString ParentFolder(const QString& folder) {
    // Both the pseudo-folder and "/" have the pseudo-folder as parent, so going up from it stays
    // there.
    if (IsMyComputer(folder) || folder == QLatin1String("/"))
        return MyComputer;
    // Worked out from the text, so that a folder removed meanwhile still has its parent.
    return QFileInfo(NormalizedFolder(folder)).absolutePath();
}

QString NormalizedFolder(const QString& folder) {
    if (IsMyComputer(folder))
        return MyComputer;
    // A relative folder is resolved against the current directory, and cleanPath drops "." and
    // ".." parts and a trailing "/", e.g. "/home/ann/../bob/" becomes "/home/bob".
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString MinimizeName(const QString& path, const QFontMetrics& metrics, int maxWidth) {
    // A path that already fits is returned unchanged.
    if (metrics.horizontalAdvance(path) <= maxWidth)
        return path;
    const QString ellipsis = QStringLiteral("...");
    QStringList folders = path.split(QLatin1Char('/'));
    const QString name = folders.takeLast();
    // The root ("" before the leading "/") stays in front of the ellipsis.
    const QString root = folders.isEmpty() ? QString() : folders.takeFirst();
    // E.g. "/home/ann/docs/a.txt" gives root "" and folders home, ann, docs. The tries are
    // "/.../ann/docs/a.txt", then "/.../docs/a.txt", then "/.../a.txt", so even the first try
    // drops one folder.
    while (!folders.isEmpty()) {
        folders.removeFirst();
        QStringList parts{root, ellipsis};
        parts += folders;
        parts << name;
        const QString shortened = parts.join(QLatin1Char('/'));
        if (metrics.horizontalAdvance(shortened) <= maxWidth)
            return shortened;
    }
    // Reached when even root, ellipsis and name are too wide, or when the path holds no "/" at
    // all; then only the name is shown, cut at its end.
    return metrics.elidedText(name, Qt::ElideRight, maxWidth);
}

} // namespace explorer
