// The archive commands run from the main window against the real engine and libraries on temporary
// folders: pack, extract, test, self-extractor and back, repair; the volume-size question, the
// confirmation texts, cancelling, the refresh rules, the sound, the elapsed time and the exception rule.
#include "CommandWindows.h"
#include "ModalScript.h"
#include "ZipUiQt.h"
#include "app/FrmMain.h"
#include "commands/CompressZip.h"
#include "commands/FrmArcNameDlg.h"
#include "commands/FrmOkDlg.h"
#include "commands/FrmProgress.h"
#include "explorer/ExplorerRoots.h"
#include "explorer/LsFilelistView28.h"
#include "kvZipMstr.h"
#include "options/FrmOption.h"
#include "widgets/kvCheck.h"
#include "widgets/kvRadio.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

#include <stdexcept>

namespace {

using Command = void (TMainForm::*)();

void AcceptName(QWidget*) {
    QTest::mouseClick(ArcNameFrm->BtnOk, Qt::LeftButton);
}

int Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// "1" per file entry when every file entry is encrypted, as Python's zipfile reads the archive.
QByteArray EncryptionFlags(const QString& archive) {
    QByteArray output;
    Run("python3",
        {"-c",
         "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
         "print(''.join(str(i.flag_bits & 1) for i in z.infolist() if not i.is_dir()))",
         archive},
        &output);
    return output.trimmed();
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void packWithDefaultOptions();
    void packIntoANewSetupExe();
    void cancelDuringAPackIntoAnExistingArchiveKeepsIt();
    void volumeSizeAnswers_data();
    void volumeSizeAnswers();
    void encryptedPackThenPlainPack();
    void bothArchiveKindsUnticked();
    void extractThenTest();
    void packAfterAFailedCommandAddsOnlyTheChosenFolder_data();
    void packAfterAFailedCommandAddsOnlyTheChosenFolder();
    void packWhatTheKeyboardChose();
    void packAndExtractSayWhereAndChooseWhatTheyMade();
    void statusBarTellsTheSizeOfWhatThePackChose();
    void unreadableArchiveIsReportedOnce_data();
    void unreadableArchiveIsReportedOnce();
    void testVerdictNamesTheDamagedEntries();
    void packRefusesASourceThatIsNoChoice_data();
    void packRefusesASourceThatIsNoChoice();
    void archivesLandInTheFolderTheListShows();
    void symbolicLinksFollowedOrStoredAsTheOptionSays_data();
    void symbolicLinksFollowedOrStoredAsTheOptionSays();
    void cancellingTheConfirmation_data();
    void cancellingTheConfirmation();
    void sfxAndBackToZip();
    void repairOfAFileWithoutExtension();
    void elapsedText_data();
    void elapsedText();
    void repairedArchiveName_data();
    void repairedArchiveName();
    void exceptionRule_data();
    void exceptionRule();
    void completionSoundIsAWaveResource();

private:
    void Select(const QString& path);
    bool ListShows(const QString& name) const;
    void MakeFile(const QString& path, const QByteArray& data);
    // Moves the list's focus with the keyboard onto the item whose path is `path`.
    void ChooseByKeyboard(const QString& path);
    // Packs `folder` with `zip -r` into `archive` in the work folder.
    void ZipWithInfoZip(const QString& folder, const QString& archive);
    // The file specifications as the engine holds them when the operation's batch starts.
    void RecordSpecsAtFirstReport();
    // Adds files of 256 KiB of pseudo-random bytes, which the compressor cannot shrink, until
    // `folder` holds `count` of them.
    void FillWithRandomFiles(const QString& folder, int count);
    // Packs `folder` into the existing `archive` and presses the progress window's Cancel when the
    // first item starts; true when the press came while the library was running.
    bool PackAndCancel(const QString& folder, const QString& archive);

    // The engine's dialogs as the program shows them, so a test sees every message the user would.
    TZipUiQt zipUi_;
    std::unique_ptr<CommandWindows> windows_;
    TMainForm* mainForm_ = nullptr;
    TOpcjeFrm* opcjeFrm_ = nullptr;
    TArcNameFrm* arcNameFrm_ = nullptr;
    TOkFrm* okFrm_ = nullptr;
    TProgressFrm* progressFrm_ = nullptr;
    TkvZipMaster* zip_ = nullptr;
    TProgressEvent originalOnProgress_;
    std::unique_ptr<QTemporaryDir> work_;
    QString dane_;
    int sounds_ = 0;
    std::function<void()> realSound_;
    std::vector<std::string> specsAtFirstReport_;
    bool reported_ = false;
};

void CommandsTest::initTestCase() {
    SetZipUiProvider(&zipUi_);
    windows_ = std::make_unique<CommandWindows>();
    QVERIFY(windows_->Open());
    mainForm_ = windows_->mainForm;
    opcjeFrm_ = windows_->opcjeFrm;
    arcNameFrm_ = windows_->arcNameFrm;
    okFrm_ = windows_->okFrm;
    progressFrm_ = windows_->progressFrm;
    zip_ = mainForm_->ZipMaster.get();
    zip_->SetDLLDirectory(TOBOLAR_BIN_DIR);
    QVERIFY(zip_->LoadZipLibrary() > 0);
    QVERIFY(zip_->LoadUnzipLibrary() > 0);
    realSound_ = commands::PlayCompletionSound;
    commands::PlayCompletionSound = [this] { ++sounds_; };
    originalOnProgress_ = zip_->OnProgress;
    QVERIFY(originalOnProgress_);
    zip_->OnProgress = [this](TObject* sender, ProgressType type, const std::string& name, int64_t size) {
        // Reading an archive's directory reports too; the operation's own batch starts with these.
        const bool batchReport = type == ptTotalCount || type == ptTotalSize || type == ptItemStart;
        if (batchReport && !reported_) {
            reported_ = true;
            specsAtFirstReport_ = zip_->FSpecArgs();
        }
        originalOnProgress_(sender, type, name, size);
    };
}

void CommandsTest::cleanupTestCase() {
    windows_.reset();
    SetZipUiProvider(nullptr);
}

void CommandsTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir::setCurrent(work_->path()));
    dane_ = work_->filePath("Dane");
    MakeFile(dane_ + "/a.txt", QByteArray("alfa ").repeated(2000));
    MakeFile(dane_ + "/b.txt", "beta");
    MakeFile(dane_ + "/pod/c.txt", QByteArray("gamma ").repeated(500));

    // The options as designed.
    opcjeFrm_->CheckRadioNormal->SetChecked(true);
    opcjeFrm_->CheckRadioMinimal->SetChecked(false);
    opcjeFrm_->CheckRadioMaximal->SetChecked(false);
    const std::pair<TkvCheck*, bool> designed[] = {{opcjeFrm_->CheckAddDirNames, true},
                                                   {opcjeFrm_->CheckAddRecurseDirs, true},
                                                   {opcjeFrm_->CheckAddUpdate, false},
                                                   {opcjeFrm_->CheckAddFreshen, false},
                                                   {opcjeFrm_->CheckAddResetArchive, true},
                                                   {opcjeFrm_->CheckAddHiddenFiles, false},
                                                   {opcjeFrm_->CheckAddDiskSpan, false},
                                                   {opcjeFrm_->CheckAddEncrypt, false},
                                                   {opcjeFrm_->CheckAddDiskSpanErase, false},
                                                   {opcjeFrm_->CheckAddMove, false},
                                                   {opcjeFrm_->CheckAddStoreLinks, false},
                                                   {opcjeFrm_->CheckRar, false},
                                                   {opcjeFrm_->CheckZip, true},
                                                   {opcjeFrm_->CheckSound, false}};
    for (const auto& [box, checked] : designed)
        box->SetChecked(checked);
    for (QLineEdit* field : {opcjeFrm_->EditDestCompr, opcjeFrm_->EditDestDecompr, opcjeFrm_->EditTempPath})
        field->clear();
    opcjeFrm_->EditMask->setText("*.*");

    mainForm_->LsFilelistView28->SetDirectory(work_->path());
    progressFrm_->hide();
    sounds_ = 0;
    reported_ = false;
    specsAtFirstReport_.clear();
}

void CommandsTest::cleanup() {
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    mainForm_->LsFilelistView28->SetDirectory(QDir::tempPath());
    work_.reset();
}

void CommandsTest::MakeFile(const QString& path, const QByteArray& data) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

void CommandsTest::ZipWithInfoZip(const QString& folder, const QString& archive) {
    QProcess zip;
    zip.setWorkingDirectory(work_->path());
    zip.start("zip", {"-q", "-r", archive, folder});
    QVERIFY(zip.waitForFinished(60000));
    QCOMPARE(zip.exitCode(), 0);
}

// A click on the item, as the user selects it.
void CommandsTest::Select(const QString& path) {
    QVERIFY2(SelectInFileList(*mainForm_, path), qPrintable(path));
}

void CommandsTest::ChooseByKeyboard(const QString& path) {
    QVERIFY2(ChooseInFileListByKeyboard(*mainForm_, path), qPrintable("the keyboard does not reach " + path));
}

bool CommandsTest::ListShows(const QString& name) const {
    const TLsFilelistView28* list = mainForm_->LsFilelistView28;
    for (int row = 0; row < list->ItemCount(); ++row)
        if (list->Item(row).Caption == name)
            return true;
    return false;
}

void CommandsTest::packWithDefaultOptions() {
    Select(dane_);
    QString proposed;
    QString confirmation;
    ModalScript script{[&](QWidget* modal) {
                           proposed = arcNameFrm_->EditArcName->text();
                           AcceptName(modal);
                       },
                       [&](QWidget* modal) {
                           confirmation = okFrm_->windowTitle() + "|" + okFrm_->ArcNameLab->text();
                           ClickYes(modal);
                       }};
    mainForm_->MenuAddArcClick();
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(proposed, QString("Dane.zip"));
    QCOMPARE(confirmation, QString(" Tobolar|Dodać do archiwum ? "));
    // The name typed is taken in the folder the list shows; names in the archive start there too.
    QCOMPARE(zip_->ZipFileName(), work_->filePath("Dane.zip").toStdString());
    QCOMPARE(specsAtFirstReport_, std::vector<std::string>{(dane_ + "/*.*").toStdString()});
    QCOMPARE(zip_->AddOptions(),
             (AddOpts{AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddResetArchive}));
    QCOMPARE(zip_->AddCompLevel(), 6);
    QCOMPARE(zip_->RootDir(), work_->path().toStdString());
    QByteArray output;
    QCOMPARE(Run("unzip", {"-t", work_->filePath("Dane.zip")}, &output), 0);
    QVERIFY2(output.contains("pod/c.txt"), output.constData());

    // The closing steps: elapsed time written, window closed and emptied, bars at 1, no sound.
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d$").match(progressFrm_->LabTimeCount->text()).hasMatch());
    QVERIFY(!progressFrm_->isVisible());
    QCOMPARE(progressFrm_->windowTitle(), QString());
    QCOMPARE(progressFrm_->GaugeFileDone->Position(), 1);
    QCOMPARE(progressFrm_->GaugeTotalDone->Position(), 1);
    QCOMPARE(okFrm_->ArcNameLab->text(), QString());
    QCOMPARE(sounds_, 0);
    // The refresh shows the new archive.
    QVERIFY(ListShows("Dane.zip"));
}

// A new archive named .exe is a self-extracting program; with no stub named, the engine takes the stub
// built beside the program.
void CommandsTest::packIntoANewSetupExe() {
    zip_->SetSFXPath("KVSFXPL.BIN"); // as the component starts
    Select(dane_);
    ModalScript script{[&](QWidget* modal) {
                           arcNameFrm_->EditArcName->setText("setup.exe");
                           AcceptName(modal);
                       },
                       ClickYes};
    mainForm_->MenuAddArcClick();
    QVERIFY(script.Unexpected().isEmpty()); // no error dialog
    const QString program = work_->filePath("setup.exe");
    QFile file(program);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray("\177ELF"));
    QCOMPARE(zip_->SFXPath(), std::string(TOBOLAR_BIN_DIR) + "/Dremlox.exe");
    QByteArray output;
    QCOMPARE(Run("unzip", {"-t", program}, &output), 0);
    QVERIFY2(output.contains("pod/c.txt"), output.constData());
    QVERIFY(ListShows("setup.exe"));
}

void CommandsTest::FillWithRandomFiles(const QString& folder, int count) {
    QByteArray data(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/plik%2.bin").arg(folder).arg(i);
        if (QFile::exists(path))
            continue;
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        MakeFile(path, data);
    }
}

bool CommandsTest::PackAndCancel(const QString& folder, const QString& archive) {
    Select(folder);
    bool pressedWhileBusy = false;
    const TProgressEvent fixtureHook = zip_->OnProgress;
    zip_->OnProgress = [&](TObject* sender, ProgressType type, const std::string& name, int64_t size) {
        fixtureHook(sender, type, name, size);
        // After the handler, so the window the user clicks is on screen.
        if (type == ptItemStart && !pressedWhileBusy && zip_->ZipLibraryBusy()) {
            pressedWhileBusy = true;
            QTest::mouseClick(progressFrm_->BtnCancel, Qt::LeftButton);
        }
    };
    QString message;
    ModalScript script{[&](QWidget* modal) {
                           arcNameFrm_->EditArcName->setText(QFileInfo(archive).fileName());
                           AcceptName(modal);
                       },
                       ClickYes,
                       [&](QWidget* modal) {
                           message = ModalScript::Describe(modal);
                           ModalScript::Close(modal);
                       }};
    mainForm_->MenuAddArcClick();
    zip_->OnProgress = fixtureHook;
    // QVERIFY returns from a void function; the caller sees a failure through currentTestFailed.
    [&] {
        QVERIFY(script.Unexpected().isEmpty());
        if (pressedWhileBusy)
            QVERIFY2(message.endsWith("|Przerwano na życzenie użytkownika."), qPrintable(message));
    }();
    return pressedWhileBusy;
}

// Cancel pressed while a pack into an existing archive runs: the library stops, and the archive
// keeps every byte it had, with no temporary file left beside it. Whether the press still finds
// the library at work depends on the machine's speed, so a pack that ended first is repeated with
// more data.
void CommandsTest::cancelDuringAPackIntoAnExistingArchiveKeepsIt() {
    const QString big = work_->filePath("Duze");
    const QString archive = work_->filePath("Stare.zip");
    bool stopped = false;
    for (int files = 200; files <= 1600 && !stopped; files *= 2) {
        FillWithRandomFiles(big, files);
        QFile::remove(archive);
        ZipWithInfoZip("Dane", "Stare.zip");
        QFile before(archive);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray original = before.readAll();
        before.close();

        const bool pressedWhileBusy = PackAndCancel(big, archive);
        if (QTest::currentTestFailed())
            return;
        stopped = pressedWhileBusy && zip_->ErrCode() != 0;
        if (!stopped)
            continue;
        QFile after(archive);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() == original);
        QCOMPARE(QDir(work_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"Dane", "Duze", "Stare.zip"}));
        QVERIFY(!progressFrm_->isVisible());
    }
    QVERIFY2(stopped, "every pack ended before Cancel could stop it");
}

void CommandsTest::volumeSizeAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("size");
    QTest::newRow("floppy size") << "1457664" << true << 1457664;
    QTest::newRow("not a number") << "dużo" << true << 0;
    QTest::newRow("cancelled") << "999" << false << 12345;
}

// The size is taken before the confirmation, so the pack is stopped there.
void CommandsTest::volumeSizeAnswers() {
    QFETCH(QString, answer);
    QFETCH(bool, accept);
    opcjeFrm_->CheckAddDiskSpan->SetChecked(true);
    zip_->SetMaxVolumeSize(12345);
    Select(dane_);
    QString box;
    ModalScript script{AcceptName,
                       [&](QWidget* modal) {
                           auto* input = qobject_cast<QInputDialog*>(modal);
                           QVERIFY(input);
                           box = input->windowTitle() + "|" + input->labelText() + "|" + input->textValue();
                           input->setTextValue(answer);
                           accept ? input->accept() : input->reject();
                       },
                       ClickNo};
    mainForm_->MenuAddArcClick();
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(script.StepsLeft(), 0);
    QCOMPARE(box, QString("Archiwum wieloczęściowe |Maks. rozmiar dla dyskietek w bajtach: 1457664|12345"));
    QTEST(zip_->MaxVolumeSize(), "size");
    QVERIFY(!QFile::exists(work_->filePath("Dane.zip")));
}

// The engine asks for the password (answered here through its dialog hook); the next pack without
// the option runs without AddEncrypt and asks nothing.
void CommandsTest::encryptedPackThenPlainPack() {
    int passwordQuestions = 0;
    zip_->OnZipDialog = [&](TObject*, const std::string&, std::string& msg, int& result, TMsgDlgButtons) {
        ++passwordQuestions;
        msg = "tajne";
        result = mrOk;
    };
    opcjeFrm_->CheckAddEncrypt->SetChecked(true);
    Select(dane_);
    {
        ModalScript encrypted{AcceptName, ClickYes};
        mainForm_->MenuAddArcClick();
    }
    QVERIFY(zip_->AddOptions().Contains(AddOptsEnum::AddEncrypt));
    QVERIFY(passwordQuestions > 0);
    QCOMPARE(EncryptionFlags(work_->filePath("Dane.zip")), QByteArray("111"));
    QCOMPARE(Run("unzip", {"-P", "tajne", "-t", work_->filePath("Dane.zip")}), 0);

    const int questionsBefore = passwordQuestions;
    opcjeFrm_->CheckAddEncrypt->SetChecked(false);
    Select(dane_);
    ModalScript plain{[](QWidget* modal) {
                          ArcNameFrm->EditArcName->setText("Jawne.zip");
                          AcceptName(modal);
                      },
                      ClickYes};
    mainForm_->MenuAddArcClick();
    zip_->OnZipDialog = nullptr;
    QVERIFY(!zip_->AddOptions().Contains(AddOptsEnum::AddEncrypt));
    QCOMPARE(passwordQuestions, questionsBefore);
    QCOMPARE(EncryptionFlags(work_->filePath("Jawne.zip")), QByteArray("000"));
}

// Neither kind chosen: pack and extract ask nothing and only refresh the list.
void CommandsTest::bothArchiveKindsUnticked() {
    opcjeFrm_->CheckZip->SetChecked(false);
    opcjeFrm_->CheckRar->SetChecked(false);
    const std::string nameBefore = zip_->ZipFileName();
    Select(dane_);
    int round = 0;
    for (Command command : {&TMainForm::MenuAddArcClick, &TMainForm::MenuExtractArcClick}) {
        const QString created = QString("nowy%1.txt").arg(++round);
        MakeFile(work_->filePath(created), "x");
        QVERIFY(!ListShows(created));
        ModalScript script;
        (mainForm_->*command)();
        QTest::qWait(30);
        QVERIFY(script.Unexpected().isEmpty());
        QVERIFY(ListShows(created));
    }
    QCOMPARE(zip_->ZipFileName(), nameBefore);
    QVERIFY(!progressFrm_->isVisible());
}

void CommandsTest::extractThenTest() {
    ZipWithInfoZip("Dane", "Dane.zip");
    const QString out = work_->filePath("wynik") + "/";
    opcjeFrm_->EditDestDecompr->setText(out);
    opcjeFrm_->CheckSound->SetChecked(true);
    Select(work_->filePath("Dane.zip"));
    QString confirmation;
    {
        ModalScript extract{[&](QWidget* modal) {
            confirmation = okFrm_->windowTitle() + "|" + okFrm_->ArcNameLab->text();
            ClickYes(modal);
        }};
        mainForm_->MenuExtractArcClick();
        QVERIFY(extract.Unexpected().isEmpty());
    }
    QCOMPARE(confirmation, QString(" Tobolar ...|Rozpakować archiwum ? "));
    const ExtrOpts five = {ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrOverWrite, ExtrOptsEnum::ExtrFreshen,
                           ExtrOptsEnum::ExtrUpdate, ExtrOptsEnum::ExtrForceDirs};
    QCOMPARE(zip_->ExtrOptions(), five);
    QCOMPARE(zip_->ExtrBaseDir(), out.toStdString());
    QCOMPARE(specsAtFirstReport_, std::vector<std::string>{"*.*"});
    QFile extracted(out + "Dane/pod/c.txt");
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    QCOMPARE(extracted.readAll(), QByteArray("gamma ").repeated(500));
    QCOMPARE(sounds_, 1);
    QVERIFY(!progressFrm_->isVisible());

    // The test keeps the extraction's options and folder and adds ExtrTest.
    reported_ = false;
    const QString created = "po_rozpakowaniu.txt";
    MakeFile(work_->filePath(created), "x");
    QString verdict;
    ModalScript test{[&](QWidget* modal) {
                         confirmation = okFrm_->windowTitle() + "|" + okFrm_->ArcNameLab->text();
                         ClickYes(modal);
                     },
                     [&](QWidget* modal) {
                         verdict = ModalScript::Describe(modal);
                         ModalScript::Close(modal);
                     }};
    mainForm_->MenuTestArchiveClick();
    QVERIFY(test.Unexpected().isEmpty());
    QCOMPARE(confirmation, QString(" Tobolar ...|Testować archiwum ? "));
    // Nothing is written by a test: its confirmation names no folder.
    QVERIFY(okFrm_->LabWhere->isHidden());
    QCOMPARE(verdict,
             QString("QMessageBox| Tobolar - test archiwum|Archiwum jest poprawne.\nSprawdzone pliki: 3."));
    QCOMPARE(zip_->ExtrOptions(), five + ExtrOpts{ExtrOptsEnum::ExtrTest});
    QCOMPARE(zip_->ExtrBaseDir(), out.toStdString());
    QVERIFY(reported_);
    QCOMPARE(zip_->ErrCode(), 0);
    QCOMPARE(sounds_, 2);
    QVERIFY(!progressFrm_->isVisible());
    // The test does not refresh.
    QVERIFY(!ListShows(created));
}

void CommandsTest::packAfterAFailedCommandAddsOnlyTheChosenFolder_data() {
    QTest::addColumn<Command>("command");
    QTest::newRow("test") << Command(&TMainForm::MenuTestArchiveClick);
    QTest::newRow("extract") << Command(&TMainForm::MenuExtractArcClick);
}

// A test or extract of a damaged archive stops before its library call and leaves its mask in the
// engine's list; the next pack must not add what that mask names in the current folder.
void CommandsTest::packAfterAFailedCommandAddsOnlyTheChosenFolder() {
    QFETCH(Command, command);
    MakeFile(work_->filePath("zepsute.zip"), QByteArray("to nie jest archiwum ").repeated(50));
    MakeFile(work_->filePath("obcy.txt"), "nie do spakowania");
    Select(work_->filePath("zepsute.zip"));
    {
        // The engine's own error messages follow the confirmation; the script closes them.
        ModalScript failing{ClickYes};
        (mainForm_->*command)();
        for (const QString& window : failing.Unexpected())
            QVERIFY2(window.startsWith("TZipDialogBox|"), qPrintable(window));
    }
    reported_ = false;
    Select(dane_);
    ModalScript pack{AcceptName, ClickYes};
    mainForm_->MenuAddArcClick();
    QVERIFY(pack.Unexpected().isEmpty());
    QCOMPARE(specsAtFirstReport_, std::vector<std::string>{(dane_ + "/*.*").toStdString()});
    QByteArray names;
    QCOMPARE(Run("unzip", {"-Z1", work_->filePath("Dane.zip")}, &names), 0);
    QStringList entries = QString::fromUtf8(names).split('\n', Qt::SkipEmptyParts);
    entries.sort();
    QCOMPARE(entries, (QStringList{"Dane/a.txt", "Dane/b.txt", "Dane/pod/c.txt"}));
}

// Arrow keys choose the item as a click does: the pack takes the folder the keyboard moved to, not
// the one clicked before.
void CommandsTest::packWhatTheKeyboardChose() {
    MakeFile(work_->filePath("inny.txt"), "clicked before");
    Select(work_->filePath("inny.txt"));
    ChooseByKeyboard(dane_);
    QCOMPARE(mainForm_->LsFilelistView28->SelectedItem(), dane_);
    QString proposed;
    ModalScript pack{[&](QWidget* modal) {
                         proposed = arcNameFrm_->EditArcName->text();
                         AcceptName(modal);
                     },
                     ClickYes};
    mainForm_->MenuAddArcClick();
    QVERIFY(pack.Unexpected().isEmpty());
    QCOMPARE(proposed, QString("Dane.zip"));
    QCOMPARE(specsAtFirstReport_, std::vector<std::string>{(dane_ + "/*.*").toStdString()});
}

// The archive-name and confirmation windows tell where the archive and the extracted files go; after
// the command the list shows what it made, selected and chosen for the next command.
void CommandsTest::packAndExtractSayWhereAndChooseWhatTheyMade() {
    Select(dane_);
    QString nameWhere;
    QString confirmWhere;
    {
        ModalScript pack{[&](QWidget* modal) {
                             nameWhere = arcNameFrm_->LabWhere->toolTip();
                             QVERIFY(arcNameFrm_->LabWhere->isVisible());
                             AcceptName(modal);
                         },
                         [&](QWidget* modal) {
                             confirmWhere = okFrm_->LabWhere->toolTip();
                             QVERIFY(okFrm_->LabWhere->isVisible());
                             ClickYes(modal);
                         }};
        mainForm_->MenuAddArcClick();
        QVERIFY(pack.Unexpected().isEmpty());
    }
    QCOMPARE(nameWhere, "Do folderu: " + work_->path());
    QCOMPARE(confirmWhere, "Archiwum: " + work_->filePath("Dane.zip"));
    TLsFilelistView28* list = mainForm_->LsFilelistView28;
    QCOMPARE(list->SelectedItem(), work_->filePath("Dane.zip"));
    QCOMPARE(list->SelectedPaths(), QStringList{work_->filePath("Dane.zip")});

    // The folder packed goes away; extracting the archive brings it back, chosen in the list.
    QVERIFY(QDir(dane_).removeRecursively());
    mainForm_->Refresh();
    ModalScript extract{[&](QWidget* modal) {
        confirmWhere = okFrm_->LabWhere->toolTip();
        ClickYes(modal);
    }};
    mainForm_->MenuExtractArcClick();
    QVERIFY(extract.Unexpected().isEmpty());
    QCOMPARE(confirmWhere, "Do folderu: " + work_->path());
    QVERIFY(QFileInfo(dane_ + "/pod/c.txt").isFile());
    QCOMPARE(list->SelectedItem(), dane_);
    QCOMPARE(list->SelectedPaths(), QStringList{dane_});
}

// The size in the status bar follows the selection the program makes after a pack, not only clicks.
void CommandsTest::statusBarTellsTheSizeOfWhatThePackChose() {
    Select(dane_);
    mainForm_->StatusPanel(1)->setText("przed");
    ModalScript pack{AcceptName, ClickYes};
    mainForm_->MenuAddArcClick();
    QVERIFY(pack.Unexpected().isEmpty());
    const qint64 archiveSize = QFileInfo(work_->filePath("Dane.zip")).size();
    QVERIFY(archiveSize > 0);
    QCOMPARE(mainForm_->StatusPanel(1)->text().section("   ", 0, 0),
             TMainForm::StatisticsText(true, archiveSize, 0).section("   ", 0, 0));
}

void CommandsTest::unreadableArchiveIsReportedOnce_data() {
    QTest::addColumn<Command>("command");
    QTest::newRow("test") << Command(&TMainForm::MenuTestArchiveClick);
    QTest::newRow("extract") << Command(&TMainForm::MenuExtractArcClick);
}

// The engine's message about an archive it cannot read comes once, and nothing else follows.
void CommandsTest::unreadableArchiveIsReportedOnce() {
    QFETCH(Command, command);
    MakeFile(work_->filePath("zepsute.zip"), QByteArray("to nie jest archiwum ").repeated(50));
    Select(work_->filePath("zepsute.zip"));
    ModalScript script{ClickYes};
    (mainForm_->*command)();
    QCOMPARE(script.Unexpected().size(), 1);
    QVERIFY2(script.Unexpected().first().startsWith("TZipDialogBox|"),
             qPrintable(script.Unexpected().first()));
    QVERIFY(!progressFrm_->isVisible());
}

// A test of an archive with a damaged entry names the entry and why it failed, in Polish.
void CommandsTest::testVerdictNamesTheDamagedEntries() {
    QProcess zip;
    zip.setWorkingDirectory(work_->path());
    zip.start("zip", {"-q", "-0", "-r", "Dane.zip", "Dane"});
    QVERIFY(zip.waitForFinished(60000));
    QFile archive(work_->filePath("Dane.zip"));
    QVERIFY(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    const qsizetype stored = bytes.indexOf("alfa alfa");
    QVERIFY(stored > 0);
    bytes[stored] = 'X';
    archive.seek(0);
    archive.write(bytes);
    archive.close();

    Select(work_->filePath("Dane.zip"));
    QString verdict;
    ModalScript test{ClickYes, [&](QWidget* modal) {
                         verdict = ModalScript::Describe(modal);
                         ModalScript::Close(modal);
                     }};
    mainForm_->MenuTestArchiveClick();
    QVERIFY(test.Unexpected().isEmpty());
    QVERIFY2(verdict.contains("|Archiwum jest uszkodzone.\nPoprawne pliki: 2, uszkodzone: 1."),
             qPrintable(verdict));
    QVERIFY2(verdict.endsWith("\n\nDane/a.txt: błąd sumy kontrolnej (CRC)"), qPrintable(verdict));
}

void CommandsTest::packRefusesASourceThatIsNoChoice_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("item"); // the path of the item chosen; empty: the " [ ... ]" entry
    QTest::addColumn<QString>("message");
    QTest::newRow("the parent entry")
        << QString() << QString() << "Najpierw zaznacz na liście folder lub plik do spakowania.";
    QTest::newRow("the root of the file system")
        << explorer::MyComputer << QDir::rootPath()
        << "Nie można spakować całego systemu plików. Zaznacz na liście folder lub plik do spakowania.";
}

// The pack does not start: no name is asked, nothing is written, and the user is told what to choose.
void CommandsTest::packRefusesASourceThatIsNoChoice() {
    QFETCH(QString, folder);
    QFETCH(QString, item);
    QFETCH(QString, message);
    TLsFilelistView28* list = mainForm_->LsFilelistView28;
    list->SetDirectory(folder.isEmpty() ? work_->path() : folder);
    if (item.isEmpty()) {
        list->CurrentView()->setFocus();
        QTest::keyClick(list->CurrentView(), Qt::Key_Home);
        QCOMPARE(list->Item(list->Selected()).Kind, TListItemKind::Parent);
    } else {
        ChooseByKeyboard(item);
    }
    QString shown;
    ModalScript script{[&](QWidget* modal) {
        shown = ModalScript::Describe(modal);
        ModalScript::Close(modal);
    }};
    mainForm_->MenuAddArcClick();
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(shown, "QMessageBox|Tobolar|" + message);
    QVERIFY(!reported_);
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files), QStringList());
}

// Started in one folder and working in another: the archive goes to the folder the list shows, with
// names starting there, and an extraction without a default folder unpacks there.
void CommandsTest::archivesLandInTheFolderTheListShows() {
    QTemporaryDir start;
    QVERIFY(QDir::setCurrent(start.path()));
    Select(dane_);
    {
        ModalScript pack{AcceptName, ClickYes};
        mainForm_->MenuAddArcClick();
        QVERIFY(pack.Unexpected().isEmpty());
    }
    QByteArray names;
    QCOMPARE(Run("unzip", {"-Z1", work_->filePath("Dane.zip")}, &names), 0);
    QVERIFY2(names.startsWith("Dane/"), names.constData());
    QVERIFY(QDir(dane_).removeRecursively());

    Select(work_->filePath("Dane.zip"));
    ModalScript extract{ClickYes};
    mainForm_->MenuExtractArcClick();
    QVERIFY(extract.Unexpected().isEmpty());
    QFile extracted(dane_ + "/pod/c.txt");
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    QCOMPARE(extracted.readAll(), QByteArray("gamma ").repeated(500));
    QCOMPARE(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void CommandsTest::symbolicLinksFollowedOrStoredAsTheOptionSays_data() {
    QTest::addColumn<bool>("storeLinks");
    QTest::addColumn<QByteArray>("linkEntry"); // as zipinfo lists the link's name
    QTest::newRow("followed") << false << QByteArray("-rw");
    QTest::newRow("stored as links") << true << QByteArray("lrwxrwxrwx");
}

// What "Zapisz dowiązania symboliczne" changes: the link itself or what it leads to goes in.
void CommandsTest::symbolicLinksFollowedOrStoredAsTheOptionSays() {
    QFETCH(bool, storeLinks);
    QFETCH(QByteArray, linkEntry);
    QVERIFY(QFile::link("a.txt", dane_ + "/do_a.txt"));
    opcjeFrm_->CheckAddStoreLinks->SetChecked(storeLinks);
    Select(dane_);
    ModalScript pack{AcceptName, ClickYes};
    mainForm_->MenuAddArcClick();
    QVERIFY(pack.Unexpected().isEmpty());
    QByteArray listing;
    QCOMPARE(Run("unzip", {"-Zl", work_->filePath("Dane.zip")}, &listing), 0);
    const QList<QByteArray> lines = listing.split('\n');
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const QByteArray& l) { return l.endsWith("Dane/do_a.txt"); });
    QVERIFY2(line != lines.end(), listing.constData());
    QVERIFY2(line->startsWith(linkEntry), line->constData());
}

void CommandsTest::cancellingTheConfirmation_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("asksName");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("pack") << Command(&TMainForm::MenuAddArcClick) << true << " Tobolar|Dodać do archiwum ? "
                          << true;
    QTest::newRow("extract") << Command(&TMainForm::MenuExtractArcClick) << false
                             << " Tobolar ...|Rozpakować archiwum ? " << true;
    QTest::newRow("test") << Command(&TMainForm::MenuTestArchiveClick) << false
                          << " Tobolar ...|Testować archiwum ? " << false;
    QTest::newRow("sfx") << Command(&TMainForm::MenuSfxClick) << false << " Tobolar ...|Zrobić archiwum SFX ?"
                         << false;
    QTest::newRow("sfx to zip") << Command(&TMainForm::MenuSfxToZipClick) << false
                                << " Tobolar ...|Zrobić archiwum ZIP z SFX ? " << false;
}

// No sound, no progress window, no archive work; only pack and extract refresh.
void CommandsTest::cancellingTheConfirmation() {
    QFETCH(Command, command);
    QFETCH(bool, asksName);
    ZipWithInfoZip("Dane", "Dane.zip");
    opcjeFrm_->CheckSound->SetChecked(true);
    // The pack works on a folder, the others on an archive.
    Select(asksName ? dane_ : work_->filePath("Dane.zip"));
    const QString created = "nowy.txt";
    MakeFile(work_->filePath(created), "x");
    QString confirmation;
    ModalScript script;
    if (asksName)
        script.Add(AcceptName);
    script.Add([&](QWidget* modal) {
        confirmation = okFrm_->windowTitle() + "|" + okFrm_->ArcNameLab->text();
        ClickNo(modal);
    });
    (mainForm_->*command)();
    QVERIFY(script.Unexpected().isEmpty());
    QTEST(confirmation, "confirmation");
    QCOMPARE(sounds_, 0);
    QVERIFY(!progressFrm_->isVisible());
    QVERIFY(!reported_);
    QTEST(ListShows(created), "refreshes");
    QVERIFY(!QFile::exists(work_->filePath("Dane.exe")));
}

void CommandsTest::sfxAndBackToZip() {
    if (!QFile::exists(QString(TOBOLAR_BIN_DIR) + "/Dremlox.exe"))
        QSKIP("the self-extractor stub is not built");
    ZipWithInfoZip("Dane", "Dane.zip");
    Select(work_->filePath("Dane.zip"));
    {
        ModalScript sfx{ClickYes};
        mainForm_->MenuSfxClick();
        QVERIFY(sfx.Unexpected().isEmpty());
    }
    QCOMPARE(zip_->SFXPath(), std::string(TOBOLAR_BIN_DIR) + "/Dremlox.exe");
    const QString program = work_->filePath("Dane.exe");
    QVERIFY(QFileInfo(program).isExecutable());
    QVERIFY(ListShows("Dane.exe"));

    QVERIFY(QFile::remove(work_->filePath("Dane.zip")));
    Select(program);
    ModalScript back{ClickYes};
    mainForm_->MenuSfxToZipClick();
    QVERIFY(back.Unexpected().isEmpty());
    QCOMPARE(Run("unzip", {"-t", work_->filePath("Dane.zip")}), 0);
    QVERIFY(ListShows("Dane.zip"));
}

// A damaged archive without extension: the central directory is cut off.
void CommandsTest::repairOfAFileWithoutExtension() {
    ZipWithInfoZip("Dane", "pelne.zip");
    QFile whole(work_->filePath("pelne.zip"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    bytes.truncate(bytes.lastIndexOf("PK\x01\x02"));
    bytes.truncate(bytes.indexOf("PK\x01\x02"));
    MakeFile(work_->filePath("dane"), bytes);
    opcjeFrm_->CheckSound->SetChecked(true);
    Select(work_->filePath("dane"));
    ModalScript script;
    mainForm_->MenuRepairArcClick();
    QVERIFY(script.Unexpected().isEmpty());

    const QString repaired = work_->filePath("dane_rec.zip");
    QByteArray output;
    QCOMPARE(Run("unzip", {"-t", repaired}, &output), 0);
    QVERIFY2(output.contains("Dane/pod/c.txt"), output.constData());
    const commands::TRepairReport& report = commands::LastRepair();
    QVERIFY(report.Found >= 3);
    QCOMPARE(report.Sound, report.Found);
    QVERIFY(report.Lines.contains("Dane/pod/c.txt\t jest dobry"));
    QCOMPARE(sounds_, 1);
    QVERIFY(ListShows("dane_rec.zip"));

    auto* window = mainForm_->findChild<QDialog*>("RepairReportFrm");
    QVERIFY(window && window->isVisible());
    QVERIFY(window->findChild<QLabel*>("LabRepairSummary")->text().contains(QString::number(report.Found)));
    QVERIFY(window->findChild<QPlainTextEdit*>("MemoRepairLines")->toPlainText().contains("jest dobry"));
    window->close();
}

void CommandsTest::elapsedText_data() {
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("stop");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 1000u << 1000u << "00:00";
    QTest::newRow("just under a minute") << 0u << 59999u << "00:59";
    QTest::newRow("a minute") << 0u << 60000u << "01:00";
    QTest::newRow("75 seconds") << 5u << 75005u << "01:15";
    QTest::newRow("125 minutes") << 0u << 125u * 60000u << "125:00";
    QTest::newRow("across the wrap of the count") << 4294967000u << 704u << "00:01";
}

void CommandsTest::elapsedText() {
    QFETCH(uint, start);
    QFETCH(uint, stop);
    QTEST(commands::ElapsedText(start, stop), "text");
}

void CommandsTest::repairedArchiveName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("repaired");
    QTest::newRow("no extension") << "/tmp/x/dane"
                                  << "/tmp/x/dane_rec.zip";
    QTest::newRow("zip") << "/tmp/x/archiwum.zip"
                         << "/tmp/x/archiwum_rec.zip";
    QTest::newRow("two extensions") << "/tmp/x/kopia.tar.gz"
                                    << "/tmp/x/kopia.tar_rec.zip";
    QTest::newRow("dot in a folder only") << "/tmp/x.y/dane"
                                          << "/tmp/x.y/dane_rec.zip";
}

void CommandsTest::repairedArchiveName() {
    QFETCH(QString, path);
    QTEST(commands::RepairedArchiveName(path), "repaired");
}

void CommandsTest::exceptionRule_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("report");
    QTest::newRow("none") << 0 << true << QString();
    QTest::newRow("conversion error") << 1 << true << QString();
    QTest::newRow("other error") << 2 << false << "QMessageBox|Tobolar|dysk pełny";
}

void CommandsTest::exceptionRule() {
    QFETCH(int, kind);
    QString report;
    ModalScript script{[&](QWidget* modal) {
        report = ModalScript::Describe(modal);
        ModalScript::Close(modal);
    }};
    const bool goesOn = commands::RunOperation([kind] {
        if (kind == 1)
            throw std::invalid_argument("'x' is not a valid integer value");
        if (kind == 2)
            throw std::runtime_error("dysk pełny");
    });
    QTEST(goesOn, "goesOn");
    QTEST(report, "report");
}

// The sound is a PCM wave stored as "ID_WAVE"; playing it where there is no audio device is silent.
void CommandsTest::completionSoundIsAWaveResource() {
    QFile wave(":/ID_WAVE");
    QVERIFY(wave.open(QIODevice::ReadOnly));
    const QByteArray header = wave.read(36);
    QCOMPARE(header.mid(0, 4), QByteArray("RIFF"));
    QCOMPARE(header.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 20), quint16(1));
    QVERIFY(realSound_);
    realSound_();
    QTest::qWait(50);
}

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
