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
#include <QRegularExpression>

TFindFrm::TFindFrm(TLsFilelistView28* list, QWidget* parent) : QWidget(parent, Qt::Window), FList(list) {
    setObjectName(QStringLiteral("FindFrm"));
    setWindowTitle(tr(" Tobolar - Szukaj"));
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

    grid->addWidget(new QLabel(tr("&Nazwa (maski, np. *.zip;*.rar):"), this), 0, 0);
    grid->addWidget(EditMask, 0, 1);
    grid->addWidget(BtnFind, 0, 2);
    grid->addWidget(new QLabel(tr("&W folderze:"), this), 1, 0);
    grid->addWidget(EditFolder, 1, 1);
    grid->addWidget(BtnStop, 1, 2);
    grid->addWidget(CheckSubfolders, 2, 1);
    grid->addWidget(Results, 3, 0, 1, 3);
    grid->addWidget(LabStatus, 4, 0, 1, 3);

    connect(BtnFind, &QPushButton::clicked, this, &TFindFrm::Find);
    connect(EditMask, &QLineEdit::returnPressed, this, &TFindFrm::Find);
    connect(BtnStop, &QPushButton::clicked, this, [this] { FStop = true; });
    connect(Results, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowFound(Results->row(item)); });
}

QStringList TFindFrm::Masks(const QString& text) {
    QStringList masks = text.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    if (masks.isEmpty())
        masks << QStringLiteral("*");
    return masks;
}

void TFindFrm::Find() {
    Results->clear();
    FStop = false;
    BtnFind->setEnabled(false);
    BtnStop->setEnabled(true);
    LabStatus->setText(tr("Szukam ..."));
    const QDirIterator::IteratorFlags flags =
        CheckSubfolders->isChecked() ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
    QDirIterator it(EditFolder->text(), Masks(EditMask->text()), QDir::AllEntries | QDir::NoDotAndDotDot,
                    flags);
    int visited = 0;
    while (!FStop && it.hasNext()) {
        Results->addItem(it.next());
        // The window stays responsive and the search can be stopped.
        if (++visited % 64 == 0)
            QCoreApplication::processEvents();
    }
    LabStatus->setText(FStop ? tr("Przerwano; znaleziono: %1").arg(Results->count())
                             : tr("Znaleziono: %1").arg(Results->count()));
    BtnFind->setEnabled(true);
    BtnStop->setEnabled(false);
}

void TFindFrm::ShowFound(int row) {
    if (row < 0 || row >= Results->count())
        return;
    const QFileInfo found(Results->item(row)->text());
    FList->SetDirectory(found.absolutePath());
    FList->ClearSelection();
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
