/*
 * Implements the new-folder dialog: OK creates one subfolder with the typed name inside the file
 * list's current folder through QDir::mkdir, then rereads the list and closes. An empty name
 * closes the dialog without creating anything, and a name that cannot be created keeps it open
 * with a warning.
 */
#include "FrmNewFolderDlg.h"

#include "explorer/ExplorerRoots.h"
#include "explorer/LsFilelistView28.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

TNewFolderFrm::TNewFolderFrm(TLsFilelistView28* list, QWidget* parent)
    : TSmallDialog("NewFolderFrm", DesignWidth, DesignHeight, {}, parent), FList(list) {
    LabNewFolder = new QLabel(tr("Nowy Folder :"), this);
    LabNewFolder->setObjectName(QStringLiteral("LabNewFolder"));
    LabNewFolder->setGeometry(12, 12, 277, 16);
    EditFolder = new QLineEdit(this);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    EditFolder->setGeometry(12, 30, 277, 22);
    AddButtons(this, tr("&OK"), tr("Ok"), 60, tr("&Anuluj"), tr("Anuluj"), 170, 60);
    // The speed buttons take no focus, so Enter in the name field stands for OK.
    connect(EditFolder, &QLineEdit::returnPressed, this, &TNewFolderFrm::BtnOkClick);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TNewFolderFrm::BtnOkClick() {
    const QString name = EditFolder->text().trimmed();
    const QString folder = FList->Directory();
    if (name.isEmpty()) {
        TSmallDialog::BtnOkClick();
        return;
    }
    // Refused when explorer::IsMyComputer holds for the list's folder; mkdir also fails when the
    // name already exists.
    if (explorer::IsMyComputer(folder) || !QDir(folder).mkdir(name)) {
        QMessageBox::warning(this, windowTitle(), tr("Nie mogę utworzyć folderu \"%1\".").arg(name));
        return;
    }
    EditFolder->clear();
    FList->UpdateFileList();
    TSmallDialog::BtnOkClick();
}

namespace tools {

void MenuNewFolderClick(QWidget* owner, TLsFilelistView28* list) {
    TNewFolderFrm form(list, owner);
    // Focus is set before exec so typing goes straight into the name field.
    form.EditFolder->setFocus();
    form.exec();
}

} // namespace tools
