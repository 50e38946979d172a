// Program start: the application, the engine's user interface, then the program's windows, the main
// window first, and the message loop until the program ends.
#include "FrmMain.h"
#include "QtTranslations.h"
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobolar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tobolar.svg")));
    InstallQtPolishTranslations(app);

    // The engine may ask the user something as soon as the main window sets it up.
    TZipUiQt zipUi;
    SetZipUiProvider(&zipUi);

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
        mainForm.show();
        result = QApplication::exec();
    }
    SetZipUiProvider(nullptr);
    return result;
}
