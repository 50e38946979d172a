/*
 * Runs a RAR extraction behind a Qt progress window. SetUpRAR routes TRAR's events to the
 * callbacks here, which show comments and errors, ask for passwords and volumes, and move the
 * progress bars. UnRarExtract checks the forms, refuses a second run, asks for confirmation,
 * resets the shared state, then runs rar.Extract inside RunOperation. The stop flag is set by
 * CancelRarExtraction or a volume box's Cancel. RARProcessData reads it to stop, and RARError
 * reads it to hide errors. Entries RARExtract records become the result as top-level items unless
 * the user stopped.
 */
#include "CompUnRar.h"

#include "DialogOwner.h"
#include "app/FrmMain.h"
#include "commands/CompressZip.h"
#include "commands/FrmOkDlg.h"
#include "commands/FrmProgress.h"
#include "options/FrmOption.h"
#include "platform/ProgramInfo.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <climits>

namespace commands {

namespace {

// Lets the free functions here call tr() under the "CompUnRar" translation context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(CompUnRar)
};

// The user pressed Cancel in the progress window or in a volume box during the running extraction.
bool FUserStopped = false;
// The entries the running extraction has written.
QStringList FExtractedNames;

// A long comment is shown in part in the box, and whole under the box's details.
constexpr int kCommentPreviewLines = 25;
constexpr int kCommentPreviewChars = 2000;

// Takes at most 2000 characters, then cuts before the 25th newline. With fewer newlines the loop
// ends with lineEnd at -1 and nothing more is cut, so a 10-line comment is kept whole.
QString CommentPreview(const QString& comment) {
    QString preview = comment.left(kCommentPreviewChars);
    int lineEnd = -1;
    for (int line = 0; line < kCommentPreviewLines; ++line) {
        lineEnd = preview.indexOf(QLatin1Char('\n'), lineEnd + 1);
        if (lineEnd < 0)
            break;
    }
    if (lineEnd >= 0)
        preview.truncate(lineEnd);
    return preview;
}

// Bars count to at most INT_MAX; a file of 2 GiB and more shows its first 2 GiB.
int BarValue(uint32_t value) {
    // Clamps to INT_MAX, for example 3000000000 -> 2147483647.
    return static_cast<int>(std::min<uint32_t>(value, INT_MAX));
}

QLabel* StatusText() {
    return MainForm ? MainForm->StatusPanel(1) : nullptr;
}

} // namespace

// Must run before Extract, or the events never reach this code.
void SetUpRAR(TRAR& RAR) {
    RAR.OnComment = RARComment;
    RAR.OnError = RARError;
    RAR.OnExtracting = RARExtracting;
    RAR.OnExtract = RARExtract;
    RAR.OnReqPassword = RARReqPassword;
    RAR.OnProcessData = RARProcessData;
    RAR.OnVolumeChange = RARVolumeChange;
}

bool RarExtractionRunning() {
    return TRAR::Running() != nullptr;
}

void CancelRarExtraction() {
    // The flag is set even with no run in progress; UnRarExtract resets it at the next start.
    FUserStopped = true;
    if (TRAR* rar = TRAR::Running())
        rar->SetStop(true);
}

void RARComment(TObject*, const TComment& Comment) {
    // The length is clamped to BufferSize, so the conversion never reads past the comment buffer.
    const QString text = QString::fromUtf8(
        Comment.Buffer, static_cast<qsizetype>(std::min<uint32_t>(Comment.Length, TComment::BufferSize)));
    const QString preview = CommentPreview(text);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tobolar"),
                    Texts::tr("Komentuj") + QStringLiteral("\n\n") + preview, QMessageBox::Ok,
                    DialogOwner(MainForm));
    KeepAboveOwner(&box);
    // The comment comes from the archive: shown as plain text, never as markup.
    box.setTextFormat(Qt::PlainText);
    // The full text goes under the details only when the preview cut something.
    if (preview.size() < text.size())
        box.setDetailedText(text);
    box.exec();
}

void RARError(TObject* Sender, int32_t Error) {
    // Once the user stopped, errors of these two kinds are not shown.
    if (FUserStopped && (Error == RAR_E_UNKNOWN || Error == RAR_E_OPEN))
        return;
    QString text = QString::fromStdString(TRAR::GetErrorText(Error));
    // Adds TRAR's own reason when the sender is a TRAR that has one.
    if (const auto* rar = dynamic_cast<const TRAR*>(Sender); rar && !rar->ErrorReason().empty())
        text += QLatin1Char('\n') + QString::fromStdString(rar->ErrorReason());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tobolar"), text, QMessageBox::Ok,
                    DialogOwner(MainForm));
    KeepAboveOwner(&box);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void RARExtracting(TObject*, const RARHeaderData& eFile) {
    if (!ProgressFrm || !OpcjeFrm)
        return;
    // qstrnlen stops at the end of the array when the name has no terminating zero.
    const QString name = QString::fromUtf8(eFile.FileName, qstrnlen(eFile.FileName, sizeof eFile.FileName));
    ProgressFrm->LabFileDone->setText(Texts::tr(" Rozpakowuję:  ") + name);
    ProgressFrm->LabTotalDone->setText(Texts::tr(" Do:  ") + OpcjeFrm->EditDestDecompr->text() + name);
    ProgressFrm->GaugeFileDone->SetPosition(0);
    ProgressFrm->GaugeTotalDone->SetPosition(0);
    ProgressFrm->GaugeFileDone->SetMaxValue(BarValue(eFile.UnpSize));
    // Repaints so the labels are seen before they are cleared for the next entry.
    QCoreApplication::processEvents();
    ProgressFrm->LabFileDone->clear();
    ProgressFrm->LabTotalDone->clear();
}

void RARExtract(TObject*, const RARHeaderData& eFile, bool Result) {
    // Only successfully written entries are recorded; they later become the result.
    if (Result)
        FExtractedNames << QString::fromUtf8(eFile.FileName, qstrnlen(eFile.FileName, sizeof eFile.FileName));
    if (!ProgressFrm)
        return;
    if (Result)
        ProgressFrm->GaugeFileDone->SetPosition(0);
    ProgressFrm->GaugeTotalDone->SetPosition(0);
}

void RARReqPassword(TObject*, const RARHeaderData& eFile, std::string& Password) {
    const QString name = QString::fromUtf8(eFile.FileName, qstrnlen(eFile.FileName, sizeof eFile.FileName));
    QInputDialog dialog(DialogOwner(MainForm));
    KeepAboveOwner(&dialog);
    dialog.setWindowTitle(Texts::tr(" Tobolar - hasło"));
    dialog.setLabelText(Texts::tr("Podaj hasło:  ") + name);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(QString::fromStdString(Password));
    // Cancel leaves an empty password; the dialog starts with the password passed in.
    Password = dialog.exec() == QDialog::Accepted ? dialog.textValue().toStdString() : std::string();
}

int32_t RARProcessData(TObject*, unsigned char*, int32_t BlockSize, int32_t Position) {
    if (ProgressFrm) {
        ProgressFrm->GaugeFileDone->SetPosition(BarValue(static_cast<uint32_t>(Position)));
        ProgressFrm->GaugeTotalDone->SetPosition(BlockSize);
    }
    QCoreApplication::processEvents();
    // Returns 0 once the user has stopped and 1 otherwise; events are processed first so a Cancel
    // click is seen.
    return FUserStopped ? 0 : 1;
}

int32_t RARVolumeChange(TObject*, char* ArcName, int32_t Mode) {
    // Only the asking mode shows a box; every other mode continues with 1.
    if (Mode != RAR_VOL_ASK)
        return 1;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tobolar"),
                    Texts::tr("Włóż dyskietkę ") + QString::fromUtf8(ArcName),
                    QMessageBox::Ok | QMessageBox::Cancel, DialogOwner(MainForm));
    KeepAboveOwner(&box);
    box.setTextFormat(Qt::PlainText);
    if (box.exec() == QMessageBox::Ok)
        return 1;
    // Marks the run as stopped, so the errors that follow are hidden and the result is empty.
    FUserStopped = true;
    return 0;
}

} // namespace commands

QStringList UnRarExtract(const std::string& archive, const std::string& target) {
    using namespace commands;
    TMainForm* form = MainForm;
    if (!form || !form->RAR || !OkFrm || !ProgressFrm || !OpcjeFrm)
        return {};
    // Only one extraction at a time, since FUserStopped and FExtractedNames are shared by the
    // callbacks.
    if (RarExtractionRunning()) {
        QMessageBox::information(form, QStringLiteral("Tobolar"),
                                 Texts::tr("Archiwum RAR jest właśnie rozpakowywane."));
        return {};
    }
    TRAR& rar = *form->RAR;
    rar.SetArchiveName(archive);
    rar.SetTargetDir(target);
    if (!Confirmed(Texts::tr(" Tobolar ..."), Texts::tr("Rozpakować archiwum ? "),
                   IntoFolderText(QString::fromStdString(target))))
        return {};
    if (QLabel* status = StatusText())
        status->setText(Texts::tr("   Proszę czekać..."));
    ProgressFrm->setWindowTitle(Texts::tr(" Tobolar - rozpakowuję archiwum"));
    const uint32_t start = platform::GetTickCount();
    // Reset before the window shows, so a Cancel from a previous run has no effect.
    FUserStopped = false;
    FExtractedNames.clear();
    ProgressFrm->show();
    const bool finished = RunOperation([&rar] { rar.Extract(); });
    // A Cancel that came after the last file has not been used up by the run.
    rar.SetStop(false);
    if (!finished)
        return {};
    ProgressFrm->LabTimeCount->setText(ElapsedText(start, platform::GetTickCount()));
    PlaySoundWhenChosen();
    CloseProgressWindow();
    if (QLabel* status = StatusText())
        status->clear();
    // A stopped run returns an empty list even when some entries were already written.
    return FUserStopped ? QStringList() : TopLevelItems(FExtractedNames, QString::fromStdString(target));
}
