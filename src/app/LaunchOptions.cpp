/*
 * Turns the command line into a launch action and carries out a file manager's pack or extract
 * action through the main window's commands. ParseLaunchOptions reads the arguments, and
 * RunFileManagerAction then acts on its result.
 */
#include "LaunchOptions.h"

#include "FrmMain.h"
#include "commands/CompressZip.h"
#include "viewer/FrmArcView.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

using TAction = TLaunchOptions::TAction;

// Only the first argument is matched against these options; an option further down the list counts
// as a path.
constexpr std::pair<const char*, TAction> kActionOptions[] = {{"--pack", TAction::Pack},
                                                              {"--extract-here", TAction::ExtractHere},
                                                              {"--extract-to", TAction::ExtractTo}};

} // namespace

TLaunchOptions ParseLaunchOptions(const QStringList& arguments) {
    TLaunchOptions launch;
    for (const auto& [option, action] : kActionOptions) {
        if (arguments.value(0) == QLatin1String(option)) {
            launch.Action = action;
            // Example: {"--pack", "a", "b"} gives Pack with the paths "a" and "b", taken as given.
            launch.Paths = arguments.mid(1);
            return launch;
        }
    }
    launch.Paths = ArchiveArguments(arguments);
    return launch;
}

void RunFileManagerAction(TMainForm& Form, const TLaunchOptions& launch) {
    switch (launch.Action) {
    // Viewing has no action here.
    case TAction::View:
        break;
    case TAction::Pack:
        commands::PackPaths(Form, launch.Paths);
        break;
    case TAction::ExtractHere:
        for (const QString& archive : launch.Paths)
            commands::ExtractArchive(Form, archive);
        break;
    case TAction::ExtractTo:
        for (const QString& archive : launch.Paths) {
            const QString folder = QFileDialog::getExistingDirectory(
                &Form, QObject::tr("Rozpakuj do folderu: %1").arg(QFileInfo(archive).fileName()),
                QFileInfo(archive).absolutePath());
            // A cancelled folder chooser returns an empty folder. That archive is then skipped,
            // and the chooser still opens for the next one.
            if (!folder.isEmpty())
                commands::ExtractArchive(Form, archive, folder);
        }
        break;
    }
}
