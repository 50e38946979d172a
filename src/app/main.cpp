// Program start: the application, the engine's user interface, then the program's windows, the main
// window first, and the message loop until the program ends. Archives named on the command line are
// shown in viewers; when the program runs already, they are handed to it instead. A file manager's
// action (LaunchOptions.h) runs its flow in a program of its own and ends.
#include "DialogOwner.h"
#include "FrmMain.h"
#include "LaunchOptions.h"
#include "QtTranslations.h"
#include "SingleInstance.h"
#include "ZipUiQt.h"
#include "commands/FrmArcNameDlg.h"
#include "commands/FrmOkDlg.h"
#include "commands/FrmProgress.h"
#include "options/FrmOption.h"
#include "tools/FrmFileDate.h"
#include "update/FrmMainUpdate.h"
#include "update/FrmMessageUpdate.h"
#include "viewer/FrmArcView.h"

#include <QApplication>
#include <QIcon>

#include <optional>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobolar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tobolar.svg")));
    InstallQtPolishTranslations(app);

    const TLaunchOptions launch = ParseLaunchOptions(QCoreApplication::arguments().mid(1));
    const bool viewing = launch.Action == TLaunchOptions::TAction::View;
    TSingleInstance instance(TSingleInstance::DefaultSocketPath());
    if (viewing) {
        if (instance.SendToRunning(launch.Paths))
            return 0;
        instance.Listen();
    }

    // The engine may ask the user something as soon as the main window sets it up.
    TZipUiQt zipUi;
    SetZipUiProvider(&zipUi);

    // A file manager's action shows only its dialogs and the progress window.
    std::optional<TWindowsOnTop> actionOnTop;
    if (!viewing)
        actionOnTop.emplace();

    int result = 0;
    {
        TMainForm mainForm;
        TOpcjeFrm opcjeFrm;
        TArcNameFrm arcNameFrm;
        TOkFrm okFrm;
        TProgressFrm progressFrm;
        TViewArcFrm viewArcFrm;
        TFileDateFrm fileDateFrm;
        TFrmMainWindowUpdate frmMainWindowUpdate;
        TFrmMessage frmMessage;
        if (viewing) {
            mainForm.show();
            ShowArchives(launch.Paths);
            // A later start with no archive brings the program to the front.
            QObject::connect(&instance, &TSingleInstance::ArgumentsReceived, &mainForm,
                             [&mainForm](const QStringList& handedOver) {
                                 const QStringList more = ArchiveArguments(handedOver);
                                 if (more.isEmpty())
                                     mainForm.PopUpTrayShowZipFrmClick();
                                 ShowArchives(more);
                             });
            result = QApplication::exec();
        } else {
            RunFileManagerAction(mainForm, launch);
        }
    }
    SetZipUiProvider(nullptr);
    return result;
}
