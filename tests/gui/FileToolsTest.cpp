// The file-manager tools of the main window on temporary folders: the date/time command, the
// new-folder window, the clipboard both ways in the formats of Linux file managers, delete to the
// trash, and the desktop launcher component.
#include "ModalScript.h"
#include "app/FrmMain.h"
#include "explorer/FileClipboard.h"
#include "explorer/LsFilelistView28.h"
#include "tools/FrmFileDate.h"
#include "tools/FrmFind.h"
#include "tools/FrmNewFolderDlg.h"
#include "tools/kvShortcut.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Each test drives the main window's menu commands against its own folder inside one temporary
// root, where initTestCase points HOME, the XDG folders and QSettings so that trash, launchers and
// settings stay inside it. init builds a fresh main window and date window per test or data row
// and points the file list at that row's folder; cleanup deletes both and empties the clipboard.
// Modal windows are answered by ModalScript steps in order, and the tests check that every step
// was used and that no window came up that no step handled. The helpers below write files and set
// their modification time before a command runs.
const QDateTime kOld(QDate(2001, 2, 3), QTime(4, 5, 6));

// QVERIFY inside this void helper only returns from the helper, so the calling test keeps running
// after a failure; the QFile destructor closes and flushes the file. Callers that pass no bytes
// get "data".
void WriteFile(const QString& path, const QByteArray& bytes = "data") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QDateTime Modified(const QString& path) {
    return QFileInfo(path).lastModified();
}

// setFileTime needs an open file; ReadWrite is used because it opens without truncating the
// content, as WriteOnly would.
void SetModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// A missing or unreadable file gives an empty string, which pasteOverATakenName relies on to
// assert that nothing reached the trash.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// QtTest calls initTestCase once, then init and cleanup around every test function and every data
// row; each _data slot supplies the rows that its test reads with QFETCH.
class FileToolsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dateTimeModes_data();
    void dateTimeModes();
    void readOnlyFileStopsTheCommand();
    void cancelTouchesNothing();
    void noSelectionIsReported();
    void newFolderGoesIntoTheListsFolder();
    void cutThenPasteMoves();
    void clipboardHoldsAllThreeFormats_data();
    void clipboardHoldsAllThreeFormats();
    void pasteOfAnotherProgramsFiles_data();
    void pasteOfAnotherProgramsFiles();
    void pasteOverATakenName_data();
    void pasteOverATakenName();
    void deleteGoesToTheTrash();
    void findMatchesMasks_data();
    void findMatchesMasks();
    void shortcutForAllWritesThreeLaunchers();
    void folderDestinationWithoutFolderFallsBack();
    void launcherPassesDesktopFileValidate();
    void execArgumentsAreQuoted_data();
    void execArgumentsAreQuoted();

private:
    // Selects the items of the list named in `names`.
    void Select(const QStringList& names);
    void FocusList();

    // Holds config, home and one subfolder per test row, and is removed with the test object, so
    // nothing touches the real home.
    QTemporaryDir root_;
    QString work_;
    // Owned by the test: created in init and deleted in cleanup, so every row starts from a fresh
    // window.
    TMainForm* form_ = nullptr;
    // The date tests compare the shown modal with this pointer, so they expect the date command to
    // show this very instance.
    TFileDateFrm* dateFrm_ = nullptr;
};

void FileToolsTest::initTestCase() {
    QVERIFY(root_.isValid());
    // Settings written by the program land in root_/config rather than in the user's real
    // configuration.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.filePath("config"));
    // The trash, the applications menu and the desktop live in the test's folder.
    qputenv("HOME", QFile::encodeName(root_.filePath("home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath("home/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath("home/.config")));
    // Removed so that nothing in the test can reach the desktop session bus of whoever runs it.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The message box titles the tests expect ("QMessageBox|Tobolar|…") and the menu launcher's
    // name Tobolar.desktop both follow this name.
    QApplication::setApplicationName("Tobolar");
    QVERIFY(QDir().mkpath(root_.filePath("home/.config")));
    QVERIFY(QDir().mkpath(root_.filePath("home/Pulpit")));
    // Declares the desktop folder as $HOME/Pulpit, which is where the launcher tests expect the
    // desktop copy to appear.
    WriteFile(root_.filePath("home/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Pulpit\"\n");
}

void FileToolsTest::init() {
    // For example, the row "date mode" of dateTimeModes gets "dateTimeModes_date_mode"; a test
    // without rows has an empty tag and gets "newFolderGoesIntoTheListsFolder_".
    work_ = root_.filePath(QString::fromLatin1(QTest::currentTestFunction()) + "_" +
                           QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(QDir().mkpath(work_));
    form_ = new TMainForm;
    dateFrm_ = new TFileDateFrm;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    // The list opens in the row's folder, so files the test writes there show up once the list is
    // refreshed.
    form_->LsFilelistView28->SetDirectory(work_);
}

void FileToolsTest::cleanup() {
    delete dateFrm_;
    delete form_;
    // Cut or copied files would otherwise still sit on the clipboard when the next test pastes.
    QGuiApplication::clipboard()->clear();
}

// UpdateFileList runs first so files written after SetDirectory are listed; names are matched
// exactly against Caption, names not found are ignored, and an empty list leaves nothing selected.
void FileToolsTest::Select(const QStringList& names) {
    TLsFilelistView28* list = form_->LsFilelistView28;
    list->UpdateFileList();
    list->ClearSelection();
    for (int row = 0; row < list->ItemCount(); ++row)
        if (names.contains(list->Item(row).Caption))
            list->SetItemSelected(row, true);
}

// The clipboard tests call this before each cut, copy or paste so those commands run with the list
// view in focus; QTRY_VERIFY polls because focus arrives through queued events.
void FileToolsTest::FocusList() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    form_->LsFilelistView28->CurrentView()->setFocus();
    QTRY_VERIFY(form_->LsFilelistView28->CurrentView()->hasFocus());
}

void FileToolsTest::dateTimeModes_data() {
    QTest::addColumn<bool>("timeMode");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QTime>("expectedTime");
    // In date mode the picker's time half is the moment the window opened; set here to an odd second.
    QTest::newRow("date mode") << false << QDate(2020, 1, 2) << QTime(10, 20, 31) << QTime(10, 20, 30);
    // The expected time is the chosen one rounded down to an even second: 10:20:31 gives 10:20:30
    // and 13:14:15 gives 13:14:14. Time mode keeps the picker's date, which is today.
    QTest::newRow("time mode") << true << QDate::currentDate() << QTime(13, 14, 15) << QTime(13, 14, 14);
    // An even second such as 23:59:58 is stored unchanged.
    QTest::newRow("even second stays")
        << true << QDate::currentDate() << QTime(23, 59, 58) << QTime(23, 59, 58);
}

void FileToolsTest::dateTimeModes() {
    QFETCH(bool, timeMode);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QTime, expectedTime);
    for (const char* name : {"a.txt", "b.txt"}) {
        WriteFile(QDir(work_).filePath(name));
        SetModified(QDir(work_).filePath(name), kOld);
    }
    // c.txt is not selected, so it must keep kOld and shows that only the selection is changed.
    WriteFile(QDir(work_).filePath("c.txt"));
    SetModified(QDir(work_).filePath("c.txt"), kOld);
    Select({"a.txt", "b.txt"});

    ModalScript script{[&](QWidget* modal) {
        QCOMPARE(modal, dateFrm_);
        // It opens on the present moment.
        QVERIFY(qAbs(dateFrm_->DTPicker->dateTime().secsTo(QDateTime::currentDateTime())) < 60);
        QTest::mouseClick(timeMode ? dateFrm_->RadioTime : dateFrm_->RadioDate, Qt::LeftButton);
        // Each mode edits its own half; the other keeps what it had.
        const QDateTime before = dateFrm_->DTPicker->dateTime();
        if (timeMode) {
            dateFrm_->DTPicker->setTime(time);
            QCOMPARE(dateFrm_->DTPicker->date(), before.date());
        } else {
            // Fixes the time half first, since otherwise it holds the moment the window opened,
            // then changes only the date and checks the time survived.
            dateFrm_->DTPicker->setDateTime(QDateTime(before.date(), time));
            dateFrm_->DTPicker->setDate(date);
            QCOMPARE(dateFrm_->DTPicker->time(), time);
        }
        QTest::mouseClick(dateFrm_->BtnOK, Qt::LeftButton);
    }};
    // The script's step runs while this call is inside the modal window, so when it returns the
    // command has already finished.
    form_->MenuRenameDateTimeClick();
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(script.StepsLeft(), 0);
    const QDateTime expected(date, expectedTime);
    QCOMPARE(Modified(QDir(work_).filePath("a.txt")), expected);
    QCOMPARE(Modified(QDir(work_).filePath("b.txt")), expected);
    QCOMPARE(Modified(QDir(work_).filePath("c.txt")), kOld);
}

void FileToolsTest::readOnlyFileStopsTheCommand() {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        WriteFile(QDir(work_).filePath(name));
        SetModified(QDir(work_).filePath(name), kOld);
    }
    // Without write permission the command cannot open 2.txt; the first step picks the date, the
    // second answers the error.
    QVERIFY(QFile::setPermissions(QDir(work_).filePath("2.txt"), QFile::ReadOwner | QFile::ReadGroup));
    Select({"1.txt", "2.txt", "3.txt"});
    const QDateTime chosen(QDate(2015, 6, 7), QTime(8, 9, 10));
    ModalScript script{[&](QWidget*) {
                           dateFrm_->DTPicker->setDateTime(chosen);
                           QTest::mouseClick(dateFrm_->BtnOK, Qt::LeftButton);
                       },
                       [](QWidget* modal) {
                           // section('|', 2) keeps everything after the second '|', i.e. the
                           // message text after the class name and title.
                           QCOMPARE(ModalScript::Describe(modal).section('|', 2),
                                    QString("Nie mogę otworzyć 2.txt"));
                           ModalScript::Close(modal);
                       }};
    form_->MenuRenameDateTimeClick();
    QCOMPARE(script.StepsLeft(), 0);
    QVERIFY(script.Unexpected().isEmpty());
    // The command stops at the first file it cannot open: 1.txt before it takes the chosen time,
    // while 3.txt after it keeps kOld.
    QCOMPARE(Modified(QDir(work_).filePath("1.txt")), chosen);
    QCOMPARE(Modified(QDir(work_).filePath("2.txt")), kOld);
    QCOMPARE(Modified(QDir(work_).filePath("3.txt")), kOld);
}

void FileToolsTest::cancelTouchesNothing() {
    WriteFile(QDir(work_).filePath("a.txt"));
    SetModified(QDir(work_).filePath("a.txt"), kOld);
    Select({"a.txt"});
    // Both ways of leaving the window, closing it and pressing Cancel, are tried on the same file,
    // each with its own script.
    for (bool closeBox : {false, true}) {
        ModalScript script{[&](QWidget*) {
            if (closeBox)
                dateFrm_->close();
            else
                QTest::mouseClick(dateFrm_->BtnCancel, Qt::LeftButton);
        }};
        form_->MenuRenameDateTimeClick();
        QVERIFY(script.Unexpected().isEmpty());
        QCOMPARE(Modified(QDir(work_).filePath("a.txt")), kOld);
    }
}

void FileToolsTest::noSelectionIsReported() {
    WriteFile(QDir(work_).filePath("a.txt"));
    Select({});
    // A script with no steps, so any modal window that opens is recorded as unexpected.
    ModalScript script;
    form_->MenuRenameDateTimeClick();
    QCOMPARE(script.Unexpected(), QStringList{"QMessageBox|Tobolar|Nie wybrano żadnego pliku"});
}

void FileToolsTest::newFolderGoesIntoTheListsFolder() {
    const QString elsewhere = root_.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir::setCurrent(elsewhere));
    {
        ModalScript script{[](QWidget* modal) {
            auto* form = qobject_cast<TNewFolderFrm*>(modal);
            QVERIFY(form);
            // The window must open at its design size, TNewFolderFrm::DesignWidth by DesignHeight.
            QCOMPARE(form->size(), QSize(TNewFolderFrm::DesignWidth, TNewFolderFrm::DesignHeight));
            QCOMPARE(form->LabNewFolder->text(), QString("Nowy Folder :"));
            // A non-ASCII name checks that the folder name is passed through intact.
            form->EditFolder->setText("Nowy folder ą");
            QTest::mouseClick(form->BtnOk, Qt::LeftButton);
        }};
        form_->MenuNewFolderClick();
        QCOMPARE(script.StepsLeft(), 0);
        QVERIFY(script.Unexpected().isEmpty());
        QVERIFY(QFileInfo(QDir(work_).filePath("Nowy folder ą")).isDir());
        QVERIFY(!QFileInfo::exists(QDir(elsewhere).filePath("Nowy folder ą")));
        // The list shows it at once.
        bool listed = false;
        for (int row = 0; row < form_->LsFilelistView28->ItemCount(); ++row)
            listed |= form_->LsFilelistView28->Item(row).Caption == "Nowy folder ą";
        QVERIFY(listed);
    }

    // A name that is taken is reported and the window stays for another.
    ModalScript again{[](QWidget* modal) {
                          auto* form = qobject_cast<TNewFolderFrm*>(modal);
                          form->EditFolder->setText("Nowy folder ą");
                          // The message opens from the click; the click comes after this step so that the
                          // script sees it.
                          QTimer::singleShot(0, form->BtnOk, &QToolButton::click);
                      },
                      [](QWidget* box) {
                          QVERIFY(ModalScript::Describe(box).contains("Nie mogę utworzyć folderu"));
                          ModalScript::Close(box);
                      },
                      [](QWidget* modal) {
                          auto* form = qobject_cast<TNewFolderFrm*>(modal);
                          QVERIFY(form);
                          QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
                      }};
    form_->MenuNewFolderClick();
    QCOMPARE(again.StepsLeft(), 0);
}

void FileToolsTest::cutThenPasteMoves() {
    const QString source = QDir(work_).filePath("source");
    const QString target = QDir(work_).filePath("target");
    // A nested folder checks that moving carries whole subtrees along, not just plain files.
    QVERIFY(QDir().mkpath(source + "/folder/inner"));
    QVERIFY(QDir().mkpath(target));
    WriteFile(source + "/a.txt", "alpha");
    WriteFile(source + "/folder/inner/b.txt", "beta");
    form_->LsFilelistView28->SetDirectory(source);
    Select({"a.txt", "folder"});
    FocusList();
    form_->MenuCutClick();
    QVERIFY(form_->MenuCut->isEnabled()); // enabled again: the list still has a selection

    form_->LsFilelistView28->SetDirectory(target);
    FocusList();
    // No question is expected, since the target holds no clashing names.
    ModalScript script;
    form_->MenuPasteClick();
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(ReadAll(target + "/a.txt"), QString("alpha"));
    QCOMPARE(ReadAll(target + "/folder/inner/b.txt"), QString("beta"));
    QVERIFY(!QFileInfo::exists(source + "/a.txt"));
    QVERIFY(!QFileInfo::exists(source + "/folder"));
    // Cut files move once: the clipboard is empty afterwards.
    QVERIFY(!explorer::FilesOnClipboard());
}

void FileToolsTest::clipboardHoldsAllThreeFormats_data() {
    QTest::addColumn<bool>("cut");
    QTest::newRow("cut") << true;
    QTest::newRow("copy") << false;
}

void FileToolsTest::clipboardHoldsAllThreeFormats() {
    QFETCH(bool, cut);
    // The blank and the Polish letter make the URLs percent-encoded, e.g. "a b.txt" becomes
    // "a%20b.txt" in toEncoded().
    WriteFile(QDir(work_).filePath("a b.txt"));
    WriteFile(QDir(work_).filePath("ż.txt"));
    Select({"a b.txt", "ż.txt"});
    FocusList();
    cut ? form_->MenuCutClick() : form_->MenuCopyClick();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    const QList<QUrl> urls{QUrl::fromLocalFile(QDir(work_).filePath("a b.txt")),
                           QUrl::fromLocalFile(QDir(work_).filePath("ż.txt"))};
    QCOMPARE(data->urls(), urls);
    // text/uri-list ends every URL, the last one included, with CRLF.
    QCOMPARE(data->data("text/uri-list"), urls[0].toEncoded() + "\r\n" + urls[1].toEncoded() + "\r\n");
    QCOMPARE(data->data("x-special/gnome-copied-files"),
             QByteArray(cut ? "cut" : "copy") + "\n" + urls[0].toEncoded() + "\n" + urls[1].toEncoded());
    // The KDE flag is "1" for cut and "0" for copy.
    QCOMPARE(data->data("application/x-kde-cutselection"), QByteArray(cut ? "1" : "0"));
}

void FileToolsTest::pasteOfAnotherProgramsFiles_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("moves");
    QTest::newRow("uri-list cut by Dolphin") << "kde" << true;
    QTest::newRow("gnome-copied-files cut by Nautilus") << "gnome" << true;
    QTest::newRow("plain uri-list") << "uri" << false;
}

void FileToolsTest::pasteOfAnotherProgramsFiles() {
    QFETCH(QString, format);
    QFETCH(bool, moves);
    const QString source = QDir(work_).filePath("other");
    QVERIFY(QDir().mkpath(source));
    WriteFile(source + "/x y.txt", "xy");
    const QUrl url = QUrl::fromLocalFile(source + "/x y.txt");
    auto* data = new QMimeData;
    if (format == "gnome") {
        data->setData("x-special/gnome-copied-files", "cut\n" + url.toEncoded() + "\n");
    } else {
        data->setData("text/uri-list", url.toEncoded() + "\r\n");
        // Without this flag a bare uri-list is a copy, so the "plain uri-list" row expects the
        // source to remain.
        if (format == "kde")
            data->setData("application/x-kde-cutselection", "1");
    }
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);

    FocusList();
    ModalScript script;
    form_->MenuPasteClick();
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(ReadAll(QDir(work_).filePath("x y.txt")), QString("xy"));
    QCOMPARE(QFileInfo::exists(source + "/x y.txt"), !moves);
}

void FileToolsTest::pasteOverATakenName_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("restOfTheBatch");
    // The answers are matched against the button texts exactly, ampersand mnemonics included; kept
    // is the content expected in target/a.txt, and restOfTheBatch says whether b.txt was still
    // copied.
    QTest::newRow("replace") << "&Zastąp"
                             << "new" << true;
    QTest::newRow("skip") << "&Pomiń"
                          << "old" << true;
    // Cancel stops the whole paste, so b.txt never arrives.
    QTest::newRow("cancel") << "&Anuluj"
                            << "old" << false;
}

// The question names the item and stands in front of the progress window; a replaced file can be had
// back from the trash.
void FileToolsTest::pasteOverATakenName() {
    QFETCH(QString, answer);
    QFETCH(QString, kept);
    QFETCH(bool, restOfTheBatch);
    const QString trash = root_.filePath("home/.local/share/Trash");
    // All rows share one trash under root_, so it is emptied to keep one row's replaced file from
    // showing up in the next.
    QDir(trash).removeRecursively();
    const QString source = QDir(work_).filePath("source");
    const QString target = QDir(work_).filePath("target");
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QDir().mkpath(target));
    WriteFile(source + "/a.txt", "new");
    WriteFile(source + "/b.txt", "beta");
    WriteFile(target + "/a.txt", "old");
    explorer::PutFilesOnClipboard({{source + "/a.txt", source + "/b.txt"}, explorer::TClipboardAction::Copy});

    form_->LsFilelistView28->SetDirectory(target);
    Select({"a.txt"});
    FocusList();
    ModalScript script{[&](QWidget* modal) {
                           auto* box = qobject_cast<QMessageBox*>(modal);
                           QVERIFY(box);
                           QVERIFY(box->text().contains("\"a.txt\""));
                           // The question must be owned by the progress window so that it is shown
                           // in front of it.
                           QVERIFY(qobject_cast<QProgressDialog*>(box->parentWidget()));
                           for (QAbstractButton* button : box->buttons())
                               if (button->text() == answer)
                                   button->click();
                       },
                       // The progress window, when it is seen again before the work is done.
                       [](QWidget* modal) { QVERIFY(qobject_cast<QProgressDialog*>(modal)); }};
    form_->MenuPasteClick();
    QVERIFY(script.Unexpected().isEmpty());
    // The progress step may or may not be reached, depending on whether that window comes up again
    // before the work ends.
    QVERIFY(script.StepsLeft() <= 1);
    QCOMPARE(ReadAll(target + "/a.txt"), kept);
    QCOMPARE(QFileInfo::exists(target + "/b.txt"), restOfTheBatch);
    // Only a replace sends the old file to the trash; for skip and cancel the missing file reads
    // as an empty string.
    QCOMPARE(ReadAll(trash + "/files/a.txt"), QString(kept == "new" ? "old" : ""));
    QCOMPARE(ReadAll(source + "/a.txt"), QString("new"));
}

void FileToolsTest::deleteGoesToTheTrash() {
    const QString trash = root_.filePath("home/.local/share/Trash");
    WriteFile(QDir(work_).filePath("gone.txt"), "bye");
    WriteFile(QDir(work_).filePath("stays.txt"));
    Select({"gone.txt"});
    {
        ModalScript declined{[](QWidget* box) {
            QVERIFY(ModalScript::Describe(box).contains("gone.txt"));
            // Answering No must leave the file where it is.
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
        }};
        form_->MenuDeleteClick();
        QCOMPARE(declined.StepsLeft(), 0);
        QVERIFY(QFileInfo::exists(QDir(work_).filePath("gone.txt")));
    }

    Select({"gone.txt"});
    ModalScript script{
        [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); }};
    form_->MenuDeleteClick();
    QVERIFY(script.Unexpected().isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(work_).filePath("gone.txt")));
    QVERIFY(QFileInfo::exists(QDir(work_).filePath("stays.txt")));
    // The trash keeps the content under files/ and a matching .trashinfo record under info/.
    QCOMPARE(ReadAll(trash + "/files/gone.txt"), QString("bye"));
    const QString info = ReadAll(trash + "/info/gone.txt.trashinfo");
    // Path is the original full path percent-encoded with '/' kept as is, so a blank in it would
    // become %20; on failure the record is printed.
    QVERIFY2(info.startsWith("[Trash Info]\nPath=" +
                             QUrl::toPercentEncoding(QDir(work_).filePath("gone.txt"), "/")),
             qPrintable(info));
    QVERIFY(info.contains("\nDeletionDate="));
}

void FileToolsTest::findMatchesMasks_data() {
    QTest::addColumn<QString>("masks");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("found");
    // A blank inside a mask does not split it; "nowy plik*" is one mask and matches only the file
    // in sub.
    QTest::newRow("blank in a mask") << "nowy plik*" << true << QStringList{"sub/nowy plik ą.txt"};
    // Masks are separated by ';', surrounding blanks are dropped, and *.TXT also matches
    // lower-case .txt.
    QTest::newRow("two masks, any case")
        << "*.zip; *.TXT" << true << QStringList{"a.zip", "b.txt", "sub/nowy plik ą.txt"};
    QTest::newRow("this folder only") << "*.txt" << false << QStringList{"b.txt"};
    // An empty mask matches every name, the folder sub included.
    QTest::newRow("no mask is every name") << "" << false << QStringList{"a.zip", "b.txt", "sub"};
}

// The find window searches the list's folder; a double click shows the item selected in the list.
void FileToolsTest::findMatchesMasks() {
    QFETCH(QString, masks);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, found);
    QVERIFY(QDir().mkpath(work_ + "/sub"));
    WriteFile(work_ + "/a.zip");
    WriteFile(work_ + "/b.txt");
    WriteFile(work_ + "/sub/nowy plik ą.txt");
    TFindFrm* find = tools::ShowFind(form_, form_->LsFilelistView28);
    // The window opens with the list's current folder filled in.
    QCOMPARE(find->EditFolder->text(), work_);
    find->EditMask->setText(masks);
    find->CheckSubfolders->setChecked(subfolders);
    find->Find();
    QStringList results;
    for (int row = 0; row < find->Results->count(); ++row)
        results << QDir(work_).relativeFilePath(find->Results->item(row)->text());
    results.sort();
    QCOMPARE(results, found);

    const int last = find->Results->count() - 1;
    // The last result, whatever it is, is shown in the list; for the nested file the list must
    // switch to work_/sub.
    find->ShowFound(last);
    const QFileInfo shown(find->Results->item(last)->text());
    QCOMPARE(form_->LsFilelistView28->Directory(), shown.absolutePath());
    const int selected = form_->LsFilelistView28->Selected();
    // Selected gives the index of the selected item and a negative value when none is selected.
    QVERIFY(selected >= 0);
    QCOMPARE(form_->LsFilelistView28->Item(selected).Caption, shown.fileName());
    find->close();
}

void FileToolsTest::shortcutForAllWritesThreeLaunchers() {
    const QString folder = QDir(work_).filePath("folder");
    QVERIFY(QDir().mkpath(folder));
    TkvShortcut shortcut;
    // A new shortcut targets the desktop until told otherwise.
    QCOMPARE(shortcut.Destination(), TShortcutDest::sdDeskTop);
    shortcut.SetFullExecPath(QCoreApplication::applicationFilePath());
    shortcut.SetShortcutCaption("Tobolar test");
    shortcut.SetShortcutFolder(folder);
    ModalScript script;
    // The folder is set before choosing sdAll, so no message appears;
    // folderDestinationWithoutFolderFallsBack covers the other order.
    shortcut.SetDestination(TShortcutDest::sdAll);
    QVERIFY(script.Unexpected().isEmpty());
    QCOMPARE(shortcut.Destination(), TShortcutDest::sdAll);
    shortcut.CreateShortcut();
    // Desktop (from user-dirs.dirs), the applications menu under XDG_DATA_HOME, and the chosen
    // folder.
    const QStringList launchers{root_.filePath("home/Pulpit/Tobolar test.desktop"),
                                root_.filePath("home/.local/share/applications/Tobolar test.desktop"),
                                folder + "/Tobolar test.desktop"};
    for (const QString& launcher : launchers) {
        const QString text = ReadAll(launcher);
        QVERIFY2(text.contains("\nExec=" + QCoreApplication::applicationFilePath() + "\n"),
                 qPrintable(launcher));
        QVERIFY(text.contains("\nName=Tobolar test\n"));
        // Path is the program's folder with a trailing slash.
        QVERIFY(text.contains("\nPath=" + QCoreApplication::applicationDirPath() + "/\n"));
        QVERIFY(QFileInfo(launcher).isExecutable());
    }
    // The desktop and folder copies must be byte for byte the same.
    QCOMPARE(ReadAll(launchers[0]), ReadAll(launchers[2]));

    // The menu command puts one for the program itself on the desktop, replacing the last one.
    form_->MenuShortCutClick();
    // Run twice: the second launcher must replace Tobolar.desktop, named after the application
    // name.
    form_->MenuShortCutClick();
    QVERIFY(ReadAll(root_.filePath("home/Pulpit/Tobolar.desktop")).contains("\nName=Tobolar\n"));
}

void FileToolsTest::folderDestinationWithoutFolderFallsBack() {
    for (TShortcutDest wanted : {TShortcutDest::sdFolder, TShortcutDest::sdAll}) {
        TkvShortcut shortcut;
        // Starting from sdStartMenu shows that the fallback is the desktop rather than the
        // previous choice.
        shortcut.SetDestination(TShortcutDest::sdStartMenu);
        ModalScript script;
        shortcut.SetDestination(wanted);
        QCOMPARE(script.Unexpected(),
                 QStringList{"QMessageBox|Tobolar|Najpierw musisz określić folder dla skrótu !"});
        QCOMPARE(shortcut.Destination(), TShortcutDest::sdDeskTop);
    }
}

void FileToolsTest::launcherPassesDesktopFileValidate() {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (scripts/deps.sh installs desktop-file-utils)");
    // The folder and program names carry a blank, a dollar, quotes and a percent sign, all of
    // which need escaping in Exec; the program is a copy of the test binary so Exec points at a
    // real executable.
    const QString folder = QDir(work_).filePath("odd folder $x");
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + "/prog \"q\" 100%";
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    TkvShortcut shortcut;
    shortcut.SetFullExecPath(program);
    shortcut.SetShortcutCaption("Tobolar");
    // Parameters with single quotes and a backslash are written next to the odd program path.
    shortcut.SetExecParameters("--first 'two words' back\\slash");
    shortcut.SetShortcutFolder(folder);
    shortcut.SetDestination(TShortcutDest::sdFolder);
    shortcut.CreateShortcut();
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {folder + "/Tobolar.desktop"});
    // The validator has 30 s to finish.
    QVERIFY(validate.waitForFinished(30000));
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    QVERIFY2(validate.readAll().trimmed().isEmpty(), "the validator had remarks");
}

void FileToolsTest::execArgumentsAreQuoted_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/usr/bin/tobolar"
                           << "/usr/bin/tobolar";
    QTest::newRow("blank") << "/opt/my app/tobolar"
                           << "\"/opt/my app/tobolar\"";
    QTest::newRow("quote dollar backquote backslash") << "a\"b$c`d\\e"
                                                      << "\"a\\\"b\\$c\\`d\\\\e\"";
    // A percent sign is doubled and needs no quotes.
    QTest::newRow("percent") << "100%"
                             << "100%%";
    // An empty argument becomes a pair of quotes so that it still counts as one argument.
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void FileToolsTest::execArgumentsAreQuoted() {
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    // QuoteExecArgument is static, so no shortcut object is needed.
    QCOMPARE(TkvShortcut::QuoteExecArgument(argument), quoted);
}

// Creates the application object and runs every private slot in order; the .moc include below is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(FileToolsTest)
#include "FileToolsTest.moc"
