/*
 * Implements a find window that walks a folder tree on the GUI thread and lists every entry whose
 * name matches a set of wildcard masks. Find runs the whole walk inside one call, letting queued
 * events run every 256 entries so the Stop button's handler can set FStop, which the loop tests
 * before each entry. Activating a result hands its folder to the file list, which rereads it and
 * selects the matching item. ShowFind keeps at most one window through a guarded pointer that
 * empties when the window deletes itself on close.
 */
#include "FrmFind.h"

#include "DesktopPrograms.h"
#include "explorer/LsFilelistView28.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

TFindFrm::TFindFrm(TLsFilelistView28* list, QWidget* parent) : QWidget(parent, Qt::Window), FList(list) {
    setObjectName(QStringLiteral("FindFrm"));
    setWindowTitle(tr(" Tobolar - Szukaj"));
    // Once the window frees itself on close, ShowFind's guarded pointer reads null and the next
    // call builds a fresh window.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 400);

    auto* grid = new QGridLayout(this);
    EditMask = new QLineEdit(QStringLiteral("*"), this);
    EditMask->setObjectName(QStringLiteral("EditMask"));
    EditFolder = new QLineEdit(tools::WorkingFolder(list->Directory()), this);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    CheckSubfolders = new QCheckBox(tr("Szukaj także w &podfolderach"), this);
    CheckSubfolders->setObjectName(QStringLiteral("CheckSubfolders"));
    CheckSubfolders->setChecked(true);
    BtnFind = new QPushButton(tr("&Szukaj"), this);
    BtnFind->setObjectName(QStringLiteral("BtnFind"));
    BtnFind->setDefault(true);
    BtnStop = new QPushButton(tr("S&top"), this);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    BtnStop->setEnabled(false);
    Results = new QListWidget(this);
    Results->setObjectName(QStringLiteral("Results"));
    LabStatus = new QLabel(this);
    LabStatus->setObjectName(QStringLiteral("LabStatus"));

    auto* maskLabel = new QLabel(tr("&Nazwa (maski, np. *.zip;*.rar):"), this);
    maskLabel->setBuddy(EditMask);
    auto* folderLabel = new QLabel(tr("&W folderze:"), this);
    folderLabel->setBuddy(EditFolder);
    // The mask is selected, so that what the user types replaces it.
    EditMask->selectAll();

    grid->addWidget(maskLabel, 0, 0);
    grid->addWidget(EditMask, 0, 1);
    grid->addWidget(BtnFind, 0, 2);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(EditFolder, 1, 1);
    grid->addWidget(BtnStop, 1, 2);
    grid->addWidget(CheckSubfolders, 2, 1);
    grid->addWidget(Results, 3, 0, 1, 3);
    grid->addWidget(LabStatus, 4, 0, 1, 3);

    connect(BtnFind, &QPushButton::clicked, this, &TFindFrm::Find);
    connect(EditMask, &QLineEdit::returnPressed, this, &TFindFrm::Find);
    // Only sets a flag; Find sees it when its loop condition is next tested, after processEvents
    // returns.
    connect(BtnStop, &QPushButton::clicked, this, [this] { FStop = true; });
    connect(Results, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowFound(Results->row(item)); });
}

QStringList TFindFrm::Masks(const QString& text) {
    // Only ";" separates masks: a blank belongs to the names it matches ("nowy plik*").
    QStringList masks;
    for (const QString& mask : text.split(QLatin1Char(';')))
        if (!mask.trimmed().isEmpty())
            masks << mask.trimmed();
    // Example: "*.zip; *.rar;;" gives "*.zip" and "*.rar"; " ; " gives "*", so an empty mask text
    // matches everything.
    if (masks.isEmpty())
        masks << QStringLiteral("*");
    return masks;
}

void TFindFrm::Find() {
    Results->clear();
    FStop = false;
    // Disabled during the walk so the button cannot start a second search from inside
    // processEvents.
    BtnFind->setEnabled(false);
    BtnStop->setEnabled(true);
    LabStatus->setText(tr("Szukam ..."));
    const QDirIterator::IteratorFlags flags =
        CheckSubfolders->isChecked() ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
    const QStringList masks = Masks(EditMask->text());
    // Every entry is walked and matched here, not by the iterator: a large tree with few matches must
    // still leave the window responsive and the search stoppable.
    QDirIterator it(EditFolder->text(), QDir::AllEntries | QDir::NoDotAndDotDot, flags);
    int visited = 0;
    while (!FStop && it.hasNext()) {
        const QString path = it.next();
        if (QDir::match(masks, it.fileName()))
            Results->addItem(path);
        // Counts every entry walked, matched or not.
        if (++visited % 256 == 0)
            QCoreApplication::processEvents();
    }
    // After a stop, the count covers what was found up to that point.
    LabStatus->setText(FStop ? tr("Przerwano; znaleziono: %1").arg(Results->count())
                             : tr("Znaleziono: %1").arg(Results->count()));
    BtnFind->setEnabled(true);
    BtnStop->setEnabled(false);
}

void TFindFrm::ShowFound(int row) {
    // Rows outside the list, such as -1, are ignored.
    if (row < 0 || row >= Results->count())
        return;
    const QFileInfo found(Results->item(row)->text());
    FList->SetDirectory(found.absolutePath());
    // The item may have come after the list last read its folder.
    FList->UpdateFileList();
    FList->ClearSelection();
    // Compares absolute paths; every item whose Path equals the found path is selected and gets
    // the focus.
    for (int item = 0; item < FList->ItemCount(); ++item)
        if (FList->Item(item).Path == found.absoluteFilePath()) {
            FList->SetItemSelected(item, true);
            FList->SetItemFocused(item);
        }
}

namespace tools {

TFindFrm* ShowFind(QWidget* owner, TLsFilelistView28* list) {
    static QPointer<TFindFrm> window;
    if (!window)
        window = new TFindFrm(list, owner);
    else
        window->EditFolder->setText(WorkingFolder(list->Directory()));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace tools
