// The desktop's own programs that the main window hands work to: the text editor, the terminal
// emulator and the file manager's properties sheet. Programs are always started with argument
// vectors, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tools {

struct TLaunch {
    QString Program;
    QStringList Arguments;
};

// The desktop's default text editor: the application registered for text/plain (started through
// "gio launch" of its desktop entry), else the first of the well-known graphical editors found on
// PATH. Nullopt when there is none.
std::optional<TLaunch> TextEditorLaunch();

// The desktop's terminal emulator: $TERMINAL, x-terminal-emulator, then the well-known ones on PATH.
std::optional<TLaunch> TerminalLaunch();

// Starts `launch` detached in `folder`. Replaceable, e.g. by tests that record what would start.
extern std::function<bool(const TLaunch& launch, const QString& folder)> StartProgram;

// Asks the file manager, over the session bus, to show the properties of `path`
// (org.freedesktop.FileManager1.ShowItemProperties); false when no file manager offers it.
// Replaceable, e.g. by tests.
extern std::function<bool(const QString& path)> ShowPropertiesInFileManager;

// What a system tool run to its end said.
struct TToolResult {
    bool Finished = false; // started and ended by itself within the time allowed
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// Runs `launch` to its end, writing `input` to its standard input, while the program's windows go on
// working; a tool that does not end within `timeoutMs` is stopped. Replaceable, e.g. by tests.
extern std::function<TToolResult(const TLaunch& launch, const QByteArray& input, int timeoutMs)> RunTool;

// The path of the system tool `name` as a launch with `arguments`; nullopt when it is not installed.
std::optional<TLaunch> SystemTool(const QString& name, const QStringList& arguments);

// The folder the desktop programs start in for the list's folder: the folder itself, or the home
// folder for "My Computer".
QString WorkingFolder(const QString& listFolder);

} // namespace tools
