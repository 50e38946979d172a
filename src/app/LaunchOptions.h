// What the program is started for. Without options it is the program with its main window, showing
// the archives named on the command line in viewers. A file manager's actions start it with
// --pack PATHS..., --extract-here ARCHIVES... or --extract-to ARCHIVES... (which asks for the folder):
// it then runs the main window's pack or extract flow on them (name window, confirmation, progress,
// messages) without showing the main window, and ends.
#pragma once

#include <QStringList>

class TMainForm;

struct TLaunchOptions {
    enum class TAction { View, Pack, ExtractHere, ExtractTo };
    TAction Action = TAction::View;
    // The files to view (only existing files, as absolute paths), or the paths of the action as given.
    QStringList Paths;
};

TLaunchOptions ParseLaunchOptions(const QStringList& arguments);

// Runs a file manager's action: one archive of all the paths, or each archive extracted in turn into
// its own folder or a folder the user chooses for it.
void RunFileManagerAction(TMainForm& Form, const TLaunchOptions& launch);
