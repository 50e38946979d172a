#include "CompUnRar.h"

#include "app/FrmMain.h"

#include <QCoreApplication>
#include <QMessageBox>

// RAR archives are not supported yet: the user is told so and nothing else happens.
void UnRarExtract() {
    QMessageBox::information(MainForm, QStringLiteral("Tobolar"),
                             QCoreApplication::translate("CompUnRar", "Dekompresor RAR nie jest dostępny."));
}
