/*
 * Writes XDG desktop entries for a program. DesktopEntry builds the text from the four properties,
 * quoting each Exec argument with QuoteExecArgument and escaping every string value. SaveTo writes
 * that text atomically under the caption's name, makes it executable and, when asked, marks it
 * trusted. CreateShortcut calls SaveTo once for each folder the destination stands for, and
 * SetDestination enforces the one ordering rule: the custom folder must be set before a
 * destination that uses it.
 */
#include "kvShortcut.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Characters that make an Exec argument need quotes.
const QString kReservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// A value of a desktop entry's string key: backslashes and line breaks escaped.
QString EscapeValue(QString value) {
    // Backslashes are doubled first, so the backslashes added for line breaks and tabs are not
    // doubled again; a line break becomes the two characters "\n".
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    value.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    value.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return value;
}

// GNOME starts launchers on the desktop only when they are marked trusted; elsewhere the mark is
// ignored. Without a session bus there is no desktop to ask.
void MarkTrusted(const QString& path) {
    // Without a session bus or the gio tool, the launcher is left unmarked and no message is
    // shown.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        return;
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"),
                                      path, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    // Waits at most 2 s for gio to start and 3 s for it to finish; its result is not checked.
    if (gio.waitForStarted(2000))
        gio.waitForFinished(3000);
}

} // namespace

void TkvShortcut::SetDestination(TShortcutDest value) {
    // The refused value is not stored; the desktop becomes the destination instead.
    if ((value == TShortcutDest::sdFolder || value == TShortcutDest::sdAll) && FShortcutFolder.isEmpty()) {
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(),
                                 QObject::tr("Najpierw musisz określić folder dla skrótu !"));
        FDestination = TShortcutDest::sdDeskTop;
        return;
    }
    FDestination = value;
}

QString TkvShortcut::DesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString TkvShortcut::StartMenuFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString TkvShortcut::QuoteExecArgument(const QString& argument) {
    QString quoted = argument;
    // An empty argument is quoted too and becomes "".
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
                                 return kReservedInExec.contains(c);
                             });
    if (needsQuotes) {
        QString inner;
        // Inside the quotes, double quote, back quote, dollar and backslash get a backslash: my
        // "file" becomes "my \"file\"".
        for (QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        quoted = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // A lone "%" would be taken for a field code.
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return quoted;
}

// An icon file beside the program named after it (or the program's own icon), else the program's
// name as an icon theme name.
QString TkvShortcut::IconValue() const {
    const QFileInfo program(FFullExecPath);
    // The program's own base name is tried before the fixed name, and .svg before .png for each;
    // for /opt/app/kelmit that is kelmit.svg, then kelmit.png, then the fixed name's two files.
    for (const QString& name : {program.completeBaseName(), QStringLiteral("tobolar")})
        for (const char* extension : {".svg", ".png"}) {
            const QFileInfo icon(program.dir().filePath(name + QLatin1String(extension)));
            if (icon.isFile())
                return icon.absoluteFilePath();
        }
    // When no icon file is found, the program's base name is written as an icon theme name.
    return program.completeBaseName();
}

QString TkvShortcut::DesktopEntry() const {
    QStringList exec{QuoteExecArgument(FFullExecPath)};
    // splitCommand honours quotes in the parameters, and each resulting argument is quoted again
    // by the desktop entry rules.
    for (const QString& argument : QProcess::splitCommand(FExecParameters))
        exec << QuoteExecArgument(argument);
    const QString folder = QFileInfo(FFullExecPath).absolutePath();
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    entry += QStringLiteral("Name=") + EscapeValue(FShortcutCaption) + QLatin1Char('\n');
    // The Exec line is escaped after quoting, so each backslash added by quoting is doubled in the
    // file.
    entry += QStringLiteral("Exec=") + EscapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    entry += QStringLiteral("Icon=") + EscapeValue(IconValue()) + QLatin1Char('\n');
    // The working folder always ends with a slash.
    entry += QStringLiteral("Path=") +
             EscapeValue(folder.endsWith(QLatin1Char('/')) ? folder : folder + '/') + QLatin1Char('\n');
    entry += QStringLiteral("Terminal=false\n");
    return entry;
}

bool TkvShortcut::SaveTo(const QString& folder, bool markTrusted) const {
    // A caption holding a slash would name a subfolder, so it is refused, as are an empty caption
    // and an empty folder.
    if (folder.isEmpty() || FShortcutCaption.isEmpty() || FShortcutCaption.contains(QLatin1Char('/')))
        return false;
    const QString path = QDir(folder).filePath(FShortcutCaption + QStringLiteral(".desktop"));
    // QSaveFile replaces an existing launcher only when commit succeeds, so a failed write leaves
    // the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(DesktopEntry().toUtf8());
    if (!file.commit())
        return false;
    // Launchers are started only when they are executable.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                    QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (markTrusted)
        MarkTrusted(path);
    return true;
}

void TkvShortcut::CreateShortcut() {
    if (FDestination == TShortcutDest::sdDeskTop || FDestination == TShortcutDest::sdAll)
        SaveTo(DesktopFolder(), true);
    if (FDestination == TShortcutDest::sdStartMenu || FDestination == TShortcutDest::sdAll) {
        const QString menu = StartMenuFolder();
        // Creates the applications folder when it is missing; if that fails, SaveTo fails and no
        // launcher is written there.
        QDir().mkpath(menu);
        SaveTo(menu, false);
    }
    if (FDestination == TShortcutDest::sdFolder || FDestination == TShortcutDest::sdAll)
        SaveTo(FShortcutFolder, false);
}
