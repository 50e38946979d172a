/*
 * Starts a downloaded update detached, in its own folder: a file that begins with the ELF magic or
 * "#!" gets owner execute permission and runs directly with the given arguments, and anything else
 * goes to xdg-open.
 */
#include "kvUpdateLaunch.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

bool IsProgramFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened counts as no program and so goes to xdg-open.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArrayLiteral("\x7f"
                                     "ELF") ||
           head.startsWith("#!");
}

bool StartUpdateFile(const QString& path, const QStringList& arguments) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!IsProgramFile(path))
        return QProcess::startDetached(QStringLiteral("xdg-open"), {path}, folder);
    QFile file(path);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        return false;
    return QProcess::startDetached(path, arguments, folder);
}
