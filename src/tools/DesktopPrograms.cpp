/*
 * Finds the desktop's programs and system tools and starts them through Qt, always with argument
 * lists. Lookups search PATH with QStandardPaths; the default text editor comes from xdg-mime and
 * is opened through gio. RunTool, StartProgram and ShowPropertiesInFileManager are global function
 * objects that hold the real implementations, and callers go through these objects. RunToEnd keeps
 * an event loop turning while a tool runs and kills the tool at the timeout, while
 * ShowPropertiesOverDBus makes a blocking call on the session bus.
 */
#include "DesktopPrograms.h"

#include "explorer/ExplorerRoots.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace tools {

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";

// Returns the first name found, with no arguments, so the order of the list is the order of
// preference.
std::optional<TLaunch> FirstOnPath(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const QString found = QStandardPaths::findExecutable(QLatin1String(name)); !found.isEmpty())
            return TLaunch{found, {}};
    return std::nullopt;
}

// The desktop entry of the application registered for `mimeType`, searched in the data folders.
QString DefaultApplicationEntry(const QString& mimeType) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Empty when xdg-mime is missing, does not finish within three seconds, or exits with a
    // nonzero code.
    if (xdgMime.isEmpty())
        return {};
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(3000) || query.exitCode() != 0)
        return {};
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // An answer containing a slash is refused, so only a bare desktop file id is looked up in the
    // applications folders; locate returns empty when no folder holds it.
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

bool StartDetached(const TLaunch& launch, const QString& folder) {
    return QProcess::startDetached(launch.Program, launch.Arguments, folder);
}

bool ShowPropertiesOverDBus(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Checks that the service is registered first, so a missing file manager gives false instead
    // of a call that waits for its timeout.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QLatin1String(kFileManagerService)).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kFileManagerService), QStringLiteral("/org/freedesktop/FileManager1"),
        QLatin1String(kFileManagerService), QStringLiteral("ShowItemProperties"));
    // ShowItemProperties takes a list of file URIs and a startup id, which is passed empty.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

TToolResult RunToEnd(const TLaunch& launch, const QByteArray& input, int timeoutMs) {
    QProcess process;
    QEventLoop loop;
    // The finished signal, the error signal and the timer each quit the loop, whichever comes
    // first. ExcludeUserInputEvents keeps windows painting without accepting clicks or keys
    // meanwhile.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(launch.Program, launch.Arguments);
    // A tool that does not start within five seconds gives the default result: not finished, exit
    // code -1.
    if (!process.waitForStarted(5000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    // A tool that ended while its input was being written needs no loop.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    TToolResult result;
    // Still running means the timer quit the loop, so the tool is killed and Finished stays false;
    // the output it wrote is still returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    } else {
        result.Finished = process.exitStatus() == QProcess::NormalExit;
    }
    result.ExitCode = process.exitCode();
    result.Output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.Errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return result;
}

} // namespace

std::function<TToolResult(const TLaunch&, const QByteArray&, int)> RunTool = RunToEnd;
std::function<bool(const TLaunch&, const QString&)> StartProgram = StartDetached;

std::optional<TLaunch> SystemTool(const QString& name, const QStringList& arguments) {
    QString found = QStandardPaths::findExecutable(name);
    // Administration tools live in the sbin folders, which a user's PATH may leave out.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (found.isEmpty())
        return std::nullopt;
    return TLaunch{found, arguments};
}
std::function<bool(const QString&)> ShowPropertiesInFileManager = ShowPropertiesOverDBus;

std::optional<TLaunch> TextEditorLaunch() {
    const QString entry = DefaultApplicationEntry(QStringLiteral("text/plain"));
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!entry.isEmpty() && !gio.isEmpty())
        return TLaunch{gio, {QStringLiteral("launch"), entry}};
    return FirstOnPath({"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed", "pluma",
                        "featherpad", "leafpad", "geany"});
}

std::optional<TLaunch> TerminalLaunch() {
    // $TERMINAL may hold a name or a path; one that cannot be found falls back to the list.
    if (const QString chosen = qEnvironmentVariable("TERMINAL"); !chosen.isEmpty())
        if (const QString found = QStandardPaths::findExecutable(chosen); !found.isEmpty())
            return TLaunch{found, {}};
    return FirstOnPath({"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal",
                        "lxterminal", "qterminal", "terminator", "tilix", "alacritty", "kitty", "xterm"});
}

QString WorkingFolder(const QString& listFolder) {
    // "My Computer", and any path that is not an existing folder, fall back to the home folder.
    return explorer::IsMyComputer(listFolder) || !QFileInfo(listFolder).isDir() ? QDir::homePath()
                                                                                : listFolder;
}

} // namespace tools
