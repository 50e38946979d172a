/*
 * Asks what to do with a file that an extraction is about to replace, and turns the answer into
 * the engine's overwrite choice. Choose builds a fresh window for each file and fills it from the
 * engine's description of both sides. An answer "for all" is kept in the question object, so later
 * calls on that object return it without asking. Cancel or closing the window asks the engine to
 * stop.
 */
#include "FrmOverwriteDlg.h"

#include "DialogOwner.h"
#include "app/FrmMain.h"
#include "kvZipMstr.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "12 345 bajtów, 2026-12-14 16:40:00", or "nieznany" when the side could not be read.
QString Describe(bool known, uint64_t size, time_t when) {
    if (!known)
        return TOverwriteFrm::tr("nieznany");
    // The size goes through the Polish locale for its digit grouping. The time is seconds since
    // the epoch, shown in local time.
    return TOverwriteFrm::tr("%1 bajtów, %2")
        .arg(QLocale(QLocale::Polish).toString(static_cast<qulonglong>(size)),
             QDateTime::fromSecsSinceEpoch(when).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

} // namespace

TOverwriteFrm::TOverwriteFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OverwriteFrm"));
    setWindowTitle(tr(" Tobolar - plik już istnieje"));
    auto* layout = new QVBoxLayout(this);
    LabFile = new QLabel(this);
    LabFile->setObjectName(QStringLiteral("LabFile"));
    LabFile->setWordWrap(true);
    LabExisting = new QLabel(this);
    LabExisting->setObjectName(QStringLiteral("LabExisting"));
    LabArchived = new QLabel(this);
    LabArchived->setObjectName(QStringLiteral("LabArchived"));
    layout->addWidget(LabFile);
    layout->addWidget(LabExisting);
    layout->addWidget(LabArchived);
    auto* buttons = new QGridLayout;
    layout->addLayout(buttons);
    BtnReplace = AddAnswer("BtnReplace", tr("Zastąp"), oaReplace);
    BtnReplaceAll = AddAnswer("BtnReplaceAll", tr("Zastąp wszystkie"), oaReplaceAll);
    BtnRename = AddAnswer("BtnRename", tr("Zmień nazwę"), oaRename);
    BtnSkip = AddAnswer("BtnSkip", tr("Pomiń"), oaSkip);
    BtnSkipAll = AddAnswer("BtnSkipAll", tr("Pomiń wszystkie"), oaSkipAll);
    BtnCancel = AddAnswer("BtnCancel", tr("Anuluj"), oaCancel);
    QPushButton* const order[] = {BtnReplace, BtnReplaceAll, BtnRename, BtnSkip, BtnSkipAll, BtnCancel};
    // Six buttons in two rows of three, in the array's order. i / 3 picks the row and i % 3 the
    // column, so Skip (i = 3) opens the second row.
    for (int i = 0; i < 6; ++i)
        buttons->addWidget(order[i], i / 3, i % 3);
    BtnRename->setToolTip(tr("Zachowuje oba pliki: wypakowany dostaje nazwę „nazwa (2).rozszerzenie”"));
    // Skip is the default button, so Enter keeps the existing file.
    BtnSkip->setDefault(true);
}

QPushButton* TOverwriteFrm::AddAnswer(const char* name, const QString& caption, TAnswer answer) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    // Each button ends the modal run with its own answer as the result code, which Ask reads back
    // from exec.
    connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
    return button;
}

TOverwriteFrm::TAnswer TOverwriteFrm::Ask(const QString& FileName, const TOverwriteSides& Sides) {
    LabFile->setText(tr("Plik „%1” już istnieje. Czy zastąpić go plikiem z archiwum?").arg(FileName));
    LabExisting->setText(
        tr("Istniejący plik: %1").arg(Describe(Sides.ExistingKnown, Sides.ExistingSize, Sides.ExistingTime)));
    LabArchived->setText(
        tr("Plik z archiwum: %1").arg(Describe(Sides.EntryKnown, Sides.EntrySize, Sides.EntryTime)));
    const int result = exec();
    // Closing the window ends exec with 0, which lies outside the answers' range of 1 to 6, so it
    // counts as oaCancel.
    return result >= oaReplace && result <= oaCancel ? static_cast<TAnswer>(result) : oaCancel;
}

TOverwriteChoice TOverwriteQuestion::Choose(const std::string& ForFile, int DirIndex) {
    // Once an answer "for all" has been given, every later file of this question object gets it
    // without a window.
    if (FForAll)
        return *FForAll;
    // Above the progress window, which stays on top while the extraction runs.
    TOverwriteFrm window(DialogOwner(MainForm));
    KeepAboveOwner(&window);
    switch (window.Ask(QString::fromStdString(ForFile), FEngine.OverwriteSides(ForFile, DirIndex))) {
    case TOverwriteFrm::oaReplace:
        return TOverwriteChoice::ocReplace;
    case TOverwriteFrm::oaReplaceAll:
        return *(FForAll = TOverwriteChoice::ocReplace);
    case TOverwriteFrm::oaSkip:
        return TOverwriteChoice::ocKeep;
    case TOverwriteFrm::oaSkipAll:
        return *(FForAll = TOverwriteChoice::ocKeep);
    case TOverwriteFrm::oaRename:
        return TOverwriteChoice::ocKeepBoth;
    case TOverwriteFrm::oaCancel:
        break;
    }
    // Cancel asks the engine to stop and keeps the existing file for this entry.
    FEngine.RequestCancel(true);
    return TOverwriteChoice::ocKeep;
}
