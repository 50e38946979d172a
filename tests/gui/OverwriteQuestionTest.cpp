// The overwrite question of the extract command, run from the main window against the real engine and
// libraries: each answer on a table of cases, answered by a script, with the files left behind
// compared byte for byte; the question shows both files' sizes and dates.
#include "CommandWindows.h"
#include "ModalScript.h"
#include "commands/FrmOverwriteDlg.h"
#include "kvZipMstr.h"
#include "widgets/kvCheck.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList kExisting = {"a.txt", "b.txt", "pod/c.txt"};
const QDateTime kExistingTime(QDate(2001, 2, 3), QTime(4, 5, 6));
const QDateTime kArchivedTime(QDate(2020, 5, 6), QTime(7, 8, 10));

QByteArray OldBytes(const QString& name) {
    return "stary " + name.toUtf8();
}

QByteArray NewBytes(const QString& name) {
    return "nowa treść pliku " + name.toUtf8() + " z archiwum";
}

// A step that clicks the question's button with this caption, or closes the window for "x".
ModalScript::Step Answer(const QString& caption, QStringList& asked) {
    return [caption, &asked](QWidget* modal) {
        auto* window = qobject_cast<TOverwriteFrm*>(modal);
        if (!window) {
            asked << "not the question: " + ModalScript::Describe(modal);
            ModalScript::Close(modal);
            return;
        }
        asked << window->LabFile->text();
        if (caption == "x") {
            window->close();
            return;
        }
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == caption) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        asked << "no button " + caption;
        ModalScript::Close(modal);
    };
}

} // namespace

class OverwriteQuestionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void theQuestionShowsBothFiles();

private:
    void MakeFile(const QString& path, const QByteArray& data, const QDateTime& modified);
    QByteArray Read(const QString& path) const;

    std::unique_ptr<CommandWindows> windows_;
    TkvZipMaster* zip_ = nullptr;
    std::unique_ptr<QTemporaryDir> work_;
    QString out_;
};

void OverwriteQuestionTest::initTestCase() {
    windows_ = std::make_unique<CommandWindows>();
    QVERIFY(windows_->Open());
    zip_ = windows_->mainForm->ZipMaster.get();
    zip_->SetDLLDirectory(TOBOLAR_BIN_DIR);
    QVERIFY(zip_->LoadZipLibrary() > 0);
    QVERIFY(zip_->LoadUnzipLibrary() > 0);
}

void OverwriteQuestionTest::cleanupTestCase() {
    windows_.reset();
}

// Dane.zip holds its two folders, the three files and d.txt, in that order; the destination holds
// older copies of the three, dated long before the archive's.
void OverwriteQuestionTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QStringList names = kExisting;
    names << "d.txt";
    // Folder entries first, as zip -r stores them: the directory list leaves them out, so the
    // library's entry numbers and the list's differ.
    QStringList members = {"Dane/", "Dane/pod/"};
    for (const QString& name : names) {
        MakeFile(work_->filePath("Dane/" + name), NewBytes(name), kArchivedTime);
        members << "Dane/" + name;
    }
    QProcess zip;
    zip.setWorkingDirectory(work_->path());
    zip.start("zip", QStringList{"-q", "Dane.zip"} + members);
    QVERIFY(zip.waitForFinished(60000));
    QCOMPARE(zip.exitCode(), 0);

    out_ = work_->filePath("wynik");
    for (const QString& name : kExisting)
        MakeFile(out_ + "/Dane/" + name, OldBytes(name), kExistingTime);
    windows_->opcjeFrm->EditDestDecompr->setText(out_ + "/");
    windows_->opcjeFrm->EditMask->setText("*.*");
    windows_->opcjeFrm->CheckAskOverwrite->SetChecked(true);
}

void OverwriteQuestionTest::cleanup() {
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    windows_->mainForm->LsFilelistView28->SetDirectory(QDir::tempPath());
    work_.reset();
}

void OverwriteQuestionTest::MakeFile(const QString& path, const QByteArray& data, const QDateTime& modified) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    // Written out first: bytes still buffered would be written on closing and date the file now.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// The bytes of the file, or "-" when there is none.
QByteArray OverwriteQuestionTest::Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("-");
}

// Per existing file: "new" (replaced), "old" (kept), "both" (kept, the extracted one beside it as
// "name (2).ext"). d.txt exists nowhere before: it is extracted unless the extraction was cancelled.
void OverwriteQuestionTest::answers_data() {
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("outcome");
    QTest::addColumn<bool>("extractsTheNewFile");

    const QStringList allNew = {"new", "new", "new"};
    const QStringList allOld = {"old", "old", "old"};
    QTest::newRow("Zastąp each") << true << QStringList{"Zastąp", "Zastąp", "Zastąp"} << allNew << true;
    QTest::newRow("Zastąp wszystkie") << true << QStringList{"Zastąp wszystkie"} << allNew << true;
    QTest::newRow("Pomiń each") << true << QStringList{"Pomiń", "Pomiń", "Pomiń"} << allOld << true;
    QTest::newRow("Pomiń wszystkie") << true << QStringList{"Pomiń wszystkie"} << allOld << true;
    QTest::newRow("Zmień nazwę each") << true << QStringList{"Zmień nazwę", "Zmień nazwę", "Zmień nazwę"}
                                      << QStringList{"both", "both", "both"} << true;
    QTest::newRow("one of each") << true << QStringList{"Zastąp", "Pomiń", "Zmień nazwę"}
                                 << QStringList{"new", "old", "both"} << true;
    QTest::newRow("Zastąp, then Pomiń wszystkie")
        << true << QStringList{"Zastąp", "Pomiń wszystkie"} << QStringList{"new", "old", "old"} << true;
    QTest::newRow("Anuluj stops the extraction") << true << QStringList{"Anuluj"} << allOld << false;
    QTest::newRow("closing the question cancels") << true << QStringList{"x"} << allOld << false;
    QTest::newRow("Zastąp, then Anuluj")
        << true << QStringList{"Zastąp", "Anuluj"} << QStringList{"new", "old", "old"} << false;
    QTest::newRow("without the option older files are replaced unasked")
        << false << QStringList{} << allNew << true;
}

void OverwriteQuestionTest::answers() {
    QFETCH(bool, ask);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, outcome);
    QFETCH(bool, extractsTheNewFile);
    windows_->opcjeFrm->CheckAskOverwrite->SetChecked(ask);

    QStringList asked;
    QVERIFY(SelectInFileList(*windows_->mainForm, work_->filePath("Dane.zip")));
    ModalScript script{ClickYes};
    for (const QString& caption : answers)
        script.Add(Answer(caption, asked));
    windows_->mainForm->MenuExtractArcClick();
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
    QCOMPARE(script.StepsLeft(), 0);

    QStringList expectedQuestions;
    for (int i = 0; i < answers.size(); ++i)
        expectedQuestions << "Plik „Dane/" + kExisting[i] +
                                 "” już istnieje. Czy zastąpić go plikiem z archiwum?";
    QCOMPARE(asked, expectedQuestions);
    for (int i = 0; i < kExisting.size(); ++i) {
        const QString& name = kExisting[i];
        const QString path = out_ + "/Dane/" + name;
        const QString renamed = out_ + "/Dane/" + QString(name).replace(".txt", " (2).txt");
        QCOMPARE(Read(path), outcome[i] == "new" ? NewBytes(name) : OldBytes(name));
        QCOMPARE(Read(renamed), outcome[i] == "both" ? NewBytes(name) : QByteArray("-"));
    }
    QCOMPARE(Read(out_ + "/Dane/d.txt"), extractsTheNewFile ? NewBytes("d.txt") : QByteArray("-"));
    QVERIFY(!windows_->progressFrm->isVisible());
}

void OverwriteQuestionTest::theQuestionShowsBothFiles() {
    QString existing;
    QString archived;
    QStringList asked;
    const ModalScript::Step read = [&](QWidget* modal) {
        if (auto* window = qobject_cast<TOverwriteFrm*>(modal)) {
            existing = window->LabExisting->text();
            archived = window->LabArchived->text();
        }
        Answer("Pomiń wszystkie", asked)(modal);
    };
    QVERIFY(SelectInFileList(*windows_->mainForm, work_->filePath("Dane.zip")));
    ModalScript script{ClickYes, read};
    windows_->mainForm->MenuExtractArcClick();
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(existing,
             QString("Istniejący plik: %1 bajtów, 2001-02-03 04:05:06").arg(OldBytes("a.txt").size()));
    QCOMPARE(archived,
             QString("Plik z archiwum: %1 bajtów, 2020-05-06 07:08:10").arg(NewBytes("a.txt").size()));
}

QTEST_MAIN(OverwriteQuestionTest)
#include "OverwriteQuestionTest.moc"
