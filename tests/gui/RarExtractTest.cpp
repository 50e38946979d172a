// The RAR extraction from the main window's extract command, with the real RAR library on copies of
// the RAR samples of tests/fixtures: the confirmation, the comment box, the password question, the
// box for a missing volume, Cancel in the progress window, one extraction at a time, the state after
// the run and the component without its library.
#include "CommandWindows.h"
#include "ModalScript.h"
#include "app/FrmMain.h"
#include "commands/CompressZip.h"
#include "commands/FrmArcNameDlg.h"
#include "commands/FrmOkDlg.h"
#include "commands/FrmProgress.h"
#include "explorer/LsFilelistView28.h"
#include "options/FrmOption.h"
#include "rar/CompUnRar.h"
#include "widgets/kvCheck.h"

#include <QAbstractItemView>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Builds a fixture path from the compile-time fixtures folder. A missing sample is not reported
// here; it shows up as a failed copy in Prepare.
QString Sample(const QString& name) {
    return QStringLiteral(TOBOLAR_FIXTURES_DIR) + QLatin1Char('/') + name;
}

} // namespace

// Each test runs the main window's real extract command on copies placed in a fresh temporary
// folder, and it answers the modal windows it expects through a ModalScript.
class RarExtractTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cancelAtTheConfirmationChangesNothing();
    void commentBoxComesBeforeTheFirstFile();
    void passwordQuestionForAnEncryptedFile();
    void missingVolumeBox_data();
    void missingVolumeBox();
    void progressCancelStopsTheExtraction();
    void secondExtractionWhileOneRunsIsRefused();
    void errorBoxShowsTheLibrarysReason();
    void listChoosesWhatTheExtractionMade();
    void withoutTheLibraryEachExtractReportsOnce();

private:
    // Copies samples into the work folder and selects the first of them in the file list.
    QString Prepare(const QStringList& samples);
    // The path inside the "out" subfolder, which init sets as the extraction destination; Out("")
    // is the folder itself and is used to check that a run never created it.
    QString Out(const QString& name) const { return work_->filePath("out/" + name); }

    std::unique_ptr<CommandWindows> windows_;
    TMainForm* mainForm_ = nullptr;
    TOpcjeFrm* opcjeFrm_ = nullptr;
    TProgressFrm* progressFrm_ = nullptr;
    std::unique_ptr<QTemporaryDir> work_;
    // Counts calls to the completion-sound hook installed in initTestCase, so a test can tell
    // whether the run reached its end.
    int sounds_ = 0;
};

void RarExtractTest::initTestCase() {
    windows_ = std::make_unique<CommandWindows>();
    QVERIFY(windows_->Open());
    mainForm_ = windows_->mainForm;
    opcjeFrm_ = windows_->opcjeFrm;
    progressFrm_ = windows_->progressFrm;
    // Every test except the last needs the library loaded; without it each extraction would end in
    // the missing-library box.
    QVERIFY(mainForm_->RAR && mainForm_->RAR->LoadedDLL());
    commands::PlayCompletionSound = [this] { ++sounds_; };
}

void RarExtractTest::cleanupTestCase() {
    windows_.reset();
}

void RarExtractTest::init() {
    // Each test gets a new, empty work folder, so files from an earlier run cannot satisfy a
    // check.
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    // The options are reset for every test, and the destination points at the not-yet-existing out
    // folder, with a trailing slash.
    opcjeFrm_->CheckZip->SetChecked(false);
    opcjeFrm_->CheckRar->SetChecked(true);
    opcjeFrm_->CheckSound->SetChecked(true);
    opcjeFrm_->EditDestDecompr->setText(work_->filePath("out") + QLatin1Char('/'));
    // The progress window is hidden and its time label set to "--", so a test can tell whether a
    // run touched them.
    progressFrm_->hide();
    progressFrm_->LabTimeCount->setText("--");
    sounds_ = 0;
}

void RarExtractTest::cleanup() {
    // The file list is moved off the work folder before that folder and its files are removed.
    mainForm_->LsFilelistView28->SetDirectory(QDir::tempPath());
    work_.reset();
}

// Each sample is copied under its file name alone, so "rar/x.rar" becomes <work>/x.rar and samples
// from different subfolders land side by side. Any failed copy, or a first copy that cannot be
// selected in the list, gives an empty result.
QString RarExtractTest::Prepare(const QStringList& samples) {
    for (const QString& sample : samples) {
        const QString copy = work_->filePath(QFileInfo(sample).fileName());
        if (!QFile::copy(Sample(sample), copy))
            return {};
    }
    const QString selected = work_->filePath(QFileInfo(samples.front()).fileName());
    return SelectInFileList(*mainForm_, selected) ? selected : QString();
}

void RarExtractTest::cancelAtTheConfirmationChangesNothing() {
    QVERIFY(!Prepare({"rar/test_read_format_rar.rar"}).isEmpty());
    mainForm_->StatusPanel(1)->setText("przed");
    QString confirmation;
    // Answers the only expected window, the confirmation, with No after recording its description
    // and its label.
    ModalScript script{[&](QWidget* modal) {
        confirmation = ModalScript::Describe(modal) + QLatin1Char('|') + OkFrm->ArcNameLab->text();
        ClickNo(modal);
    }};
    mainForm_->MenuExtractArcClick();
    QCOMPARE(confirmation, QStringLiteral("TOkFrm| Tobolar ...|Rozpakować archiwum ? "));
    QVERIFY(script.Unexpected().isEmpty());
    // After No nothing has changed: the status text is untouched, the progress window was never
    // shown, its time label is still "--", the out folder does not exist and no sound played.
    QCOMPARE(mainForm_->StatusPanel(1)->text(), QStringLiteral("przed"));
    QVERIFY(!progressFrm_->isVisible());
    QCOMPARE(progressFrm_->LabTimeCount->text(), QStringLiteral("--"));
    QVERIFY(!QFileInfo::exists(Out("")));
    QCOMPARE(sounds_, 0);
}

// The comment box shows the comment's text before any file is written; after the run the window
// shows the elapsed time, both bars stand at 1 and the status text is cleared.
void RarExtractTest::commentBoxComesBeforeTheFirstFile() {
    QVERIFY(!Prepare({"rar/test_read_format_rar_subblock.rar"}).isEmpty());
    QString box;
    bool fileThere = true;
    bool plain = false;
    bool overProgress = false;
    QString statusDuringRun;
    // The first answer confirms the extraction; the second handles the comment box raised during
    // the run.
    ModalScript script{ClickYes, [&](QWidget* modal) {
                           box = ModalScript::Describe(modal);
                           // A failing QVERIFY or QCOMPARE inside these handlers returns only from
                           // the lambda, so each value is recorded here and compared after the
                           // run.
                           overProgress = modal->parentWidget() == progressFrm_;
                           // Text from the archive is never read as markup.
                           auto* message = qobject_cast<QMessageBox*>(modal);
                           plain = message && message->textFormat() == Qt::PlainText;
                           // Checked while the box is still open: at that point test.txt must not
                           // exist yet.
                           fileThere = QFileInfo::exists(Out("test.txt"));
                           statusDuringRun = mainForm_->StatusPanel(1)->text();
                           ModalScript::Close(modal);
                       }};
    mainForm_->MenuExtractArcClick();
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    QCOMPARE(box, QStringLiteral("QMessageBox|Tobolar|Komentuj\n\ntest rar with archive comment"));
    QVERIFY(!fileThere);
    QVERIFY(plain);
    // The progress window stays on top: a box under the main window would open hidden behind it.
    QVERIFY(overProgress);
    QCOMPARE(statusDuringRun, QStringLiteral("   Proszę czekać..."));
    QFile file(Out("test.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exact bytes are compared, including the CRLF line end stored in the archive.
    QCOMPARE(file.readAll(), QByteArray("test text document\r\n"));
    // The elapsed time is two digits, a colon and two digits, for example "00:01".
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d$").match(progressFrm_->LabTimeCount->text()).hasMatch());
    QCOMPARE(progressFrm_->GaugeFileDone->Position(), 1);
    QCOMPARE(progressFrm_->GaugeTotalDone->Position(), 1);
    QVERIFY(!progressFrm_->isVisible());
    // The window title and the confirmation label are cleared once the run ends.
    QVERIFY(progressFrm_->windowTitle().isEmpty());
    QVERIFY(OkFrm->ArcNameLab->text().isEmpty());
    QCOMPARE(sounds_, 1);
}

void RarExtractTest::passwordQuestionForAnEncryptedFile() {
    QVERIFY(!Prepare({"rar/test_read_format_rar_encryption_partially.rar"}).isEmpty());
    QString question;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    bool overProgress = false;
    ModalScript script{ClickYes, [&](QWidget* modal) {
                           auto* dialog = qobject_cast<QInputDialog*>(modal);
                           QVERIFY(dialog);
                           // The question must belong to the progress window, like the comment box
                           // above.
                           overProgress = dialog->parentWidget() == progressFrm_;
                           question = dialog->labelText();
                           echo = dialog->textEchoMode();
                           dialog->setTextValue("12345678");
                           dialog->accept();
                       }};
    mainForm_->MenuExtractArcClick();
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    // The question ends with the name of the encrypted file after two spaces.
    QCOMPARE(question, QStringLiteral("Podaj hasło:  foo.txt"));
    QCOMPARE(echo, QLineEdit::Password);
    QVERIFY(overProgress);
    // Both files of the partly encrypted sample come out at 16 bytes, the encrypted one after the
    // password is given.
    QCOMPARE(QFileInfo(Out("foo.txt")).size(), 16);
    QCOMPARE(QFileInfo(Out("bar.txt")).size(), 16);
}

// Into the folder the list shows: afterwards the list has the top-level items the archive made
// selected, as after a ZIP extraction, and the status bar tells their size.
void RarExtractTest::listChoosesWhatTheExtractionMade() {
    QVERIFY(!Prepare({"rar/test_read_format_rar.rar"}).isEmpty());
    // With an empty destination the extraction goes into the folder the list shows, which is the
    // work folder holding the selected archive.
    opcjeFrm_->EditDestDecompr->clear();
    mainForm_->StatusPanel(1)->setText("przed");
    ModalScript script{ClickYes};
    mainForm_->MenuExtractArcClick();
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    TLsFilelistView28* list = mainForm_->LsFilelistView28;
    QStringList chosen = list->SelectedPaths();
    chosen.sort();
    QStringList made;
    // The four top-level entries of the sample, already in sorted order to match the sorted
    // selection.
    for (const QString& name : {"test.txt", "testdir", "testemptydir", "testlink"})
        made << work_->filePath(name);
    QCOMPARE(chosen, made);
    QCOMPARE(list->SelectedItem(), work_->filePath("test.txt"));
    // Only the part before the first three-space separator is compared, which is the selection
    // figure. The rest of the status text is left out.
    QCOMPARE(mainForm_->StatusPanel(1)->text().section("   ", 0, 0),
             TMainForm::StatisticsText(true, list->SelectedSize(), 0).section("   ", 0, 0));
    QVERIFY(list->SelectedSize() > 0);
}

void RarExtractTest::missingVolumeBox_data() {
    QTest::addColumn<bool>("putBack");
    QTest::newRow("cancel") << false;
    QTest::newRow("part put back") << true;
}

// The box names the volume and offers Cancel, which ends the run with nothing of the file and no
// error box; putting the part back and answering OK goes on.
void RarExtractTest::missingVolumeBox() {
    QFETCH(bool, putBack);
    // Part 1 and part 3 are copied but part 2 is not, so the library has to ask for the missing
    // volume.
    const QString first = Prepare(
        {"rar/test_rar_multivolume_single_file.part1.rar", "rar/test_rar_multivolume_single_file.part3.rar"});
    QVERIFY(!first.isEmpty());
    const QString missing = work_->filePath("test_rar_multivolume_single_file.part2.rar");
    QString box;
    bool overProgress = false;
    ModalScript script{
        ClickYes, [&](QWidget* modal) {
            box = ModalScript::Describe(modal);
            overProgress = modal->parentWidget() == progressFrm_;
            auto* message = qobject_cast<QMessageBox*>(modal);
            QVERIFY(message && message->button(QMessageBox::Cancel));
            if (putBack) {
                // The missing part is copied in while the box is open, and OK then lets the
                // library go on.
                QVERIFY(QFile::copy(Sample("rar/test_rar_multivolume_single_file.part2.rar"), missing));
                message->button(QMessageBox::Ok)->click();
            } else {
                message->button(QMessageBox::Cancel)->click();
            }
        }};
    mainForm_->MenuExtractArcClick();
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    QCOMPARE(box, "QMessageBox|Tobolar|Włóż dyskietkę " + missing);
    QVERIFY(overProgress);
    // A file that does not exist reports size 0, so the Cancel row also accepts a file that was
    // never created. 20111 is the single file's full size.
    QCOMPARE(QFileInfo(Out("LibarchiveAddingTest.html")).size(), putBack ? 20111 : 0);
    // Hidden files are counted too, so no partial or temporary file may remain.
    QCOMPARE(QDir(Out("")).entryList(QDir::Files | QDir::Hidden).size(), putBack ? 1 : 0);
    QVERIFY(!progressFrm_->isVisible());
}

// Cancel during the first file's data: the message of the progress window, that file not kept, no
// later file extracted, and no error box for the stop.
void RarExtractTest::progressCancelStopsTheExtraction() {
    QVERIFY(!Prepare({"rar-more/test_read_format_rar5_multiple_files.rar"}).isEmpty());
    TRAR& rar = *mainForm_->RAR;
    const TProcessDataProcN original = rar.OnProcessData;
    int blocks = 0;
    // Wraps the data callback: on the first block it clicks Cancel in the progress window, then it
    // still passes the block on to the saved handler.
    rar.OnProcessData = [&](TObject* sender, unsigned char* addr, int32_t size, int32_t position) {
        if (++blocks == 1)
            QTest::mouseClick(progressFrm_->BtnCancel, Qt::LeftButton);
        return original(sender, addr, size, position);
    };
    QString message;
    ModalScript script{ClickYes, [&](QWidget* modal) {
                           message = ModalScript::Describe(modal);
                           ModalScript::Close(modal);
                       }};
    mainForm_->MenuExtractArcClick();
    // Restored before the first check, because a failing check returns from the test and would
    // leave the wrapper, which refers to this test's locals, in place for later tests.
    rar.OnProcessData = original;
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    QCOMPARE(message, "QMessageBox|Tobolar|" + TProgressFrm::CancelledText());
    // Only one block was delivered, so no data flowed after the Cancel.
    QCOMPARE(blocks, 1);
    QVERIFY(QDir(Out("")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(!rar.Stop());
    // The running flag is cleared after a cancelled run, so a later extraction is not refused.
    QVERIFY(!commands::RarExtractionRunning());
    QVERIFY(!progressFrm_->isVisible());
}

void RarExtractTest::secondExtractionWhileOneRunsIsRefused() {
    QVERIFY(!Prepare({"rar/test_read_format_rar.rar"}).isEmpty());
    TRAR& rar = *mainForm_->RAR;
    const TFileBeingExtracted original = rar.OnExtracting;
    int extracting = 0;
    // Wraps the per-file callback: while the first file is reported, a second extraction is
    // started from inside the running one, and then the saved handler runs as usual.
    rar.OnExtracting = [&](TObject* sender, const RARHeaderData& header) {
        if (++extracting == 1)
            mainForm_->MenuExtractArcClick();
        original(sender, header);
    };
    QString refusal;
    ModalScript script{ClickYes, [&](QWidget* modal) {
                           refusal = ModalScript::Describe(modal);
                           ModalScript::Close(modal);
                       }};
    mainForm_->MenuExtractArcClick();
    // Restored at once, for the same reason as in the cancel test.
    rar.OnExtracting = original;
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    QCOMPARE(refusal, QStringLiteral("QMessageBox|Tobolar|Archiwum RAR jest właśnie rozpakowywane."));
    // Five entries were reported, so the refused second start did not stop the first run.
    QCOMPARE(extracting, 5);
    QVERIFY(QFileInfo::exists(Out("testdir/test.txt")));
}

void RarExtractTest::errorBoxShowsTheLibrarysReason() {
    QVERIFY(!Prepare({"rar/test_read_format_rar4_solid_encrypted.rar"}).isEmpty());
    QString box;
    ModalScript script{ClickYes, [&](QWidget* modal) {
                           box = ModalScript::Describe(modal);
                           ModalScript::Close(modal);
                       }};
    mainForm_->MenuExtractArcClick();
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    // Only the beginning is fixed: the box starts with the comment message and then the library's
    // reason on the next line.
    QVERIFY2(box.startsWith("QMessageBox|Tobolar|Nieznany format komentarza\nNieobsługiwany wariant RAR"),
             qPrintable(box));
}

void RarExtractTest::withoutTheLibraryEachExtractReportsOnce() {
    // The loaded library is kept aside and replaced by one whose load must fail; SetUpRAR wires
    // the replacement up like the real one.
    std::unique_ptr<TRAR> loaded = std::move(mainForm_->RAR);
    mainForm_->RAR = std::make_unique<TRAR>("/nonexistent/UnRAR.dll");
    commands::SetUpRAR(*mainForm_->RAR);
    QVERIFY(!mainForm_->RAR->LoadedDLL());
    QVERIFY(!Prepare({"rar/test_read_format_rar.rar"}).isEmpty());
    QStringList boxes;
    const auto record = [&](QWidget* modal) {
        boxes << ModalScript::Describe(modal);
        ModalScript::Close(modal);
    };
    {
        // Two extract commands, each confirmed and each answered once, so a second box from the
        // same command would show up as unexpected.
        ModalScript script{ClickYes, record, ClickYes, record};
        mainForm_->MenuExtractArcClick();
        mainForm_->MenuExtractArcClick();
        QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    }
    // The loaded library is put back before the comparisons, so a failing check cannot leave the
    // broken one in place for later tests.
    mainForm_->RAR = std::move(loaded);
    QCOMPARE(boxes, QStringList({"QMessageBox|Tobolar|Nie odnaleziono biblioteki UNRAR.dll",
                                 "QMessageBox|Tobolar|Nie odnaleziono biblioteki UNRAR.dll"}));
    QVERIFY(!QFileInfo::exists(Out("")));
}

QTEST_MAIN(RarExtractTest)
#include "RarExtractTest.moc"
