// A launcher for a program: an XDG desktop entry (".desktop" file) in the user's desktop folder, in the
// applications menu (~/.local/share/applications), in a folder of the caller's choice, or in all three.
// The entry starts FullExecPath with ExecParameters in the program's folder and shows the program's
// icon; an existing launcher of the same name is replaced.
#pragma once

#include <QString>

enum class TShortcutDest { sdDeskTop, sdStartMenu, sdFolder, sdAll };

class TkvShortcut {
public:
    TkvShortcut() = default;

    // The program the launcher starts; its folder is the working folder and the source of its icon.
    const QString& FullExecPath() const { return FFullExecPath; }
    void SetFullExecPath(const QString& value) { FFullExecPath = value; }
    // The folder for sdFolder and sdAll; set it before Destination.
    const QString& ShortcutFolder() const { return FShortcutFolder; }
    void SetShortcutFolder(const QString& value) { FShortcutFolder = value; }
    // The program's arguments, as on a command line (quotes group words).
    const QString& ExecParameters() const { return FExecParameters; }
    void SetExecParameters(const QString& value) { FExecParameters = value; }
    // The name the user sees, also the file name without ".desktop".
    const QString& ShortcutCaption() const { return FShortcutCaption; }
    void SetShortcutCaption(const QString& value) { FShortcutCaption = value; }

    TShortcutDest Destination() const { return FDestination; }
    // sdFolder or sdAll without a ShortcutFolder is refused with a message; the desktop is used then.
    void SetDestination(TShortcutDest value);

    // Writes the launcher(s). Failures are not reported: a folder that cannot be written to simply
    // gets no launcher.
    void CreateShortcut();

    // The desktop entry's text for the current properties.
    QString DesktopEntry() const;
    // `argument` as one argument of an Exec key: quoted where the desktop entry rules ask for it, with
    // its own quotes, backslashes, dollars and back quotes escaped, and "%" doubled.
    static QString QuoteExecArgument(const QString& argument);

    // The folders the destinations stand for: the desktop folder of the XDG user dirs and the user's
    // applications menu folder.
    static QString DesktopFolder();
    static QString StartMenuFolder();

private:
    QString IconValue() const;
    bool SaveTo(const QString& folder, bool markTrusted) const;

    QString FFullExecPath;
    QString FShortcutFolder;
    QString FExecParameters;
    QString FShortcutCaption;
    TShortcutDest FDestination = TShortcutDest::sdDeskTop;
};
