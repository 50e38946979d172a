// The file manager's actions, tobolar --pack PATHS... and --extract-here ARCHIVES...: they run the main
// window's pack and extract flows (the name window, the confirmation, the progress window, the
// messages) on the paths given, with the windows answered by a script, and leave the archive or the
// extracted files beside what they were given.
#include "CommandWindows.h"
#include "ModalScript.h"
#include "TestFiles.h"
#include "app/LaunchOptions.h"
#include "commands/CompressZip.h"
#include "widgets/kvCheck.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

namespace {

// Fixture files are found under the folder compiled in as TOBOLAR_FIXTURES_DIR.
QString Sample(const QString& name) {
    return QStringLiteral(TOBOLAR_FIXTURES_DIR) + QLatin1Char('/') + name;
}

// Confirms the archive-name window by clicking its OK button; the modal passed in is not used.
void AcceptName(QWidget*) {
    QTest::mouseClick(ArcNameFrm->BtnOk, Qt::LeftButton);
}

} // namespace

class FileManagerActionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void optionsAreParsed_data();
    void optionsAreParsed();
    void packOneFolder();
    void packSeveralFilesIntoOneArchive();
    void packRefusesPathsOfDifferentFolders_data();
    void packRefusesPathsOfDifferentFolders();
    void extractHereUnpacksBesideTheArchive_data();
    void extractHereUnpacksBesideTheArchive();
    void extractHereCancelledLeavesNothing();
    void extractToTheChosenFolder();

private:
    // Opened once in initTestCase and shared by every test, so each test resets the options it
    // depends on in init.
    std::unique_ptr<CommandWindows> windows_;
    std::unique_ptr<QTemporaryDir> work_;
    // Where the options send archives and extracted files; the actions must not use it unless told.
    std::unique_ptr<QTemporaryDir> elsewhere_;
};

void FileManagerActionsTest::initTestCase() {
    windows_ = std::make_unique<CommandWindows>();
    QVERIFY(windows_->Open());
    // The completion sound is replaced with a function that does nothing, so finished operations
    // stay silent.
    commands::PlayCompletionSound = [] {};
}

void FileManagerActionsTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    elsewhere_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid() && elsewhere_->isValid());
    // ZIP is the chosen format, no packing destination is set, and the extract destination is
    // elsewhere_, with a trailing slash.
    windows_->opcjeFrm->CheckZip->SetChecked(true);
    windows_->opcjeFrm->EditDestCompr->clear();
    windows_->opcjeFrm->EditDestDecompr->setText(elsewhere_->path() + QLatin1Char('/'));
    // "Zdjęcia" holds a file and a subfolder with one more, beside a loose list.txt.
    MakeFile(work_->filePath("Zdjęcia/a.txt"), "pierwszy");
    MakeFile(work_->filePath("Zdjęcia/pod/b.txt"), "drugi");
    MakeFile(work_->filePath("list.txt"), "trzeci");
}

void FileManagerActionsTest::cleanup() {
    // The main list is moved away before the folders it may be showing are deleted.
    windows_->mainForm->LsFilelistView28->SetDirectory(QDir::tempPath());
    work_.reset();
    elsewhere_.reset();
}

void FileManagerActionsTest::optionsAreParsed_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("paths");
    using A = TLaunchOptions::TAction;
    // The action is compared as an int.
    QTest::newRow("pack") << QStringList{"--pack", "a", "b c"} << int(A::Pack) << QStringList{"a", "b c"};
    QTest::newRow("extract here") << QStringList{"--extract-here", "x.zip"} << int(A::ExtractHere)
                                  << QStringList{"x.zip"};
    QTest::newRow("extract to") << QStringList{"--extract-to", "x.zip", "y.rar"} << int(A::ExtractTo)
                                << QStringList{"x.zip", "y.rar"};
    // An option is recognised only as the first argument; otherwise the result is the plain View
    // action with no paths.
    QTest::newRow("an option later is a name")
        << QStringList{"/nonexistent", "--pack"} << int(A::View) << QStringList{};
    QTest::newRow("nothing") << QStringList{} << int(A::View) << QStringList{};
}

void FileManagerActionsTest::optionsAreParsed() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, paths);
    const TLaunchOptions launch = ParseLaunchOptions(arguments);
    QCOMPARE(int(launch.Action), action);
    QCOMPARE(launch.Paths, paths);
}

void FileManagerActionsTest::packOneFolder() {
    QString proposed;
    QString question;
    // The script answers modal windows in the order they appear: the name window first, then the
    // confirmation.
    ModalScript script{[&](QWidget* modal) {
                           proposed = ArcNameFrm->EditArcName->text();
                           AcceptName(modal);
                       },
                       [&](QWidget* modal) {
                           question = OkFrm->ArcNameLab->text();
                           ClickYes(modal);
                       }};
    // One folder proposes an archive named after it, and the entries keep the folder as their
    // prefix.
    RunFileManagerAction(*windows_->mainForm, ParseLaunchOptions({"--pack", work_->filePath("Zdjęcia")}));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    QCOMPARE(proposed, QString("Zdjęcia.zip"));
    QCOMPARE(question, QString("Dodać do archiwum ? "));
    QCOMPARE(EntryNames(work_->filePath("Zdjęcia.zip")), (QStringList{"Zdjęcia/a.txt", "Zdjęcia/pod/b.txt"}));
    // The progress window is hidden again when the flow ends.
    QVERIFY(!windows_->progressFrm->isVisible());
}

void FileManagerActionsTest::packSeveralFilesIntoOneArchive() {
    QString proposed;
    ModalScript script{[&](QWidget* modal) {
                           proposed = ArcNameFrm->EditArcName->text();
                           AcceptName(modal);
                       },
                       ClickYes};
    RunFileManagerAction(*windows_->mainForm, ParseLaunchOptions({"--pack", work_->filePath("Zdjęcia"),
                                                                  work_->filePath("list.txt")}));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    // Several paths propose a name taken from the folder that holds them.
    const QString folderName = QFileInfo(work_->path()).fileName();
    QCOMPARE(proposed, folderName + ".zip");
    const QStringList names = EntryNames(work_->filePath(folderName + ".zip"));
    QVERIFY2(names.contains("list.txt") && names.contains("Zdjęcia/pod/b.txt"), qPrintable(names.join(' ')));
}

void FileManagerActionsTest::packRefusesPathsOfDifferentFolders_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("message");
    QTest::newRow("two folders") << QStringList{"Zdjęcia/a.txt", "list.txt"}
                                 << "Pliki do spakowania muszą leżeć w jednym folderze.";
    QTest::newRow("missing") << QStringList{"brak.txt"} << "Nie ma takiego pliku ani folderu:";
    QTest::newRow("nothing") << QStringList{} << "Podaj pliki lub foldery do spakowania.";
}

void FileManagerActionsTest::packRefusesPathsOfDifferentFolders() {
    QFETCH(QStringList, paths);
    QFETCH(QString, message);
    QStringList arguments{"--pack"};
    for (const QString& path : paths)
        arguments << work_->filePath(path);
    // A script with no handlers records every modal window as unexpected; each refusal must
    // produce exactly one message box.
    ModalScript script;
    RunFileManagerAction(*windows_->mainForm, ParseLaunchOptions(arguments));
    QCOMPARE(script.Unexpected().size(), 1);
    // Recorded entries begin with the window class, then the title, then the text, separated by
    // '|', so a prefix check matches the message.
    QVERIFY2(script.Unexpected()[0].startsWith("QMessageBox|Tobolar|" + message),
             qPrintable(script.Unexpected()[0]));
    // No archive is written: list.txt remains the only file in the work folder.
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files), QStringList{"list.txt"});
}

void FileManagerActionsTest::extractHereUnpacksBesideTheArchive_data() {
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("extracted");
    QTest::addColumn<QByteArray>("content");
    // The options choose ZIP; the RAR archive is recognised by its signature all the same.
    QTest::newRow("ZIP") << QString() << "Zdjęcia/pod/b.txt" << QByteArray("drugi");
    QTest::newRow("RAR") << "rar/test_read_format_rar.rar"
                         << "testdir/test.txt" << QByteArray("test text document\r\n");
}

void FileManagerActionsTest::extractHereUnpacksBesideTheArchive() {
    QFETCH(QString, sample);
    QFETCH(QString, extracted);
    QFETCH(QByteArray, content);
    const QString folder = work_->filePath("pobrane");
    QVERIFY(QDir().mkpath(folder));
    QString archive = folder + "/" + QFileInfo(sample).fileName();
    // An empty sample means the ZIP archive is built here rather than copied from the fixtures.
    if (sample.isEmpty()) {
        // A ZIP archive written by the command-line tool of the build.
        archive = folder + "/zdjecia.zip";
        QProcess cli;
        cli.setWorkingDirectory(work_->path());
        // Run from the work folder, so entries are stored as "Zdjęcia/..." paths; the run may take
        // up to 30 seconds.
        cli.start(TOBOLAR_BIN_DIR "/tobolar-cli", {"pack", "-r", archive, "Zdjęcia"});
        QVERIFY(cli.waitForFinished(30000) && cli.exitCode() == 0);
    } else {
        QVERIFY(QFile::copy(Sample(sample), archive));
    }
    QString question;
    ModalScript script{[&](QWidget* modal) {
        question = OkFrm->ArcNameLab->text();
        ClickYes(modal);
    }};
    RunFileManagerAction(*windows_->mainForm, ParseLaunchOptions({"--extract-here", archive}));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    // The confirmation for extracting differs from the one for packing.
    QCOMPARE(question, QString("Rozpakować archiwum ? "));
    QFile file(folder + "/" + extracted);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QCOMPARE(file.readAll(), content);
    // The extract destination set in the options stays unused.
    QVERIFY(QDir(elsewhere_->path()).isEmpty());
    QVERIFY(!windows_->progressFrm->isVisible());
}

void FileManagerActionsTest::extractHereCancelledLeavesNothing() {
    const QString archive = work_->filePath("test_read_format_rar.rar");
    QVERIFY(QFile::copy(Sample("rar/test_read_format_rar.rar"), archive));
    // The confirmation is refused, so nothing may be extracted.
    ModalScript script{ClickNo};
    RunFileManagerAction(*windows_->mainForm, ParseLaunchOptions({"--extract-here", archive}));
    QVERIFY(script.Unexpected().isEmpty());
    QVERIFY(!QFileInfo::exists(work_->filePath("test.txt")));
}

// --extract-to asks for the folder first, starting in the archive's own, then runs the same flow.
void FileManagerActionsTest::extractToTheChosenFolder() {
    const QString archive = work_->filePath("test_read_format_rar.rar");
    QVERIFY(QFile::copy(Sample("rar/test_read_format_rar.rar"), archive));
    const QString target = work_->filePath("Zdjęcia/pod");
    QString startFolder;
    ModalScript script{[&](QWidget* modal) {
                           auto* dialog = qobject_cast<QFileDialog*>(modal);
                           QVERIFY(dialog);
                           // Records where the folder dialog starts, then points it at the target
                           // before accepting.
                           startFolder = dialog->directory().absolutePath();
                           dialog->setDirectory(target);
                           static_cast<QDialog*>(dialog)->accept();
                       },
                       ClickYes};
    RunFileManagerAction(*windows_->mainForm, ParseLaunchOptions({"--extract-to", archive}));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    // The dialog starts in the archive's own folder.
    QCOMPARE(startFolder, work_->path());
    QVERIFY(QFileInfo::exists(target + "/testdir/test.txt"));
    // Files go only into the chosen folder, not beside the archive.
    QVERIFY(!QFileInfo::exists(work_->filePath("testdir")));
}

QTEST_MAIN(FileManagerActionsTest)
#include "FileManagerActionsTest.moc"
