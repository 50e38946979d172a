// Every menu item, tray item, toolbar button and function-key button of the main window does its
// work: one row per entry names what the user sees happen (a window, a question, a program started,
// a file written, a check mark), the entry is triggered on a prepared folder, and the row's effect
// is looked for. An entry of the window without a row, or one whose trigger shows nothing, fails.
#include "CommandWindows.h"
#include "ModalScript.h"
#include "app/FrmMain.h"
#include "commands/CompressZip.h"
#include "commands/FrmArcNameDlg.h"
#include "commands/FrmOkDlg.h"
#include "commands/FrmProgress.h"
#include "explorer/FileClipboard.h"
#include "explorer/LsDirTree21.h"
#include "explorer/LsFilelistView28.h"
#include "options/FrmOption.h"
#include "platform/SimulatedDrive.h"
#include "tools/DesktopPrograms.h"
#include "tools/FrmFileDate.h"
#include "update/FrmMainUpdate.h"
#include "update/FrmMessageUpdate.h"
#include "viewer/FrmArcView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

void WriteFile(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("text");
}

// A program of the desktop that only has to be found; the test never starts it.
void WriteTool(const QString& path) {
    WriteFile(path);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Each entry with what it does, as Seen() tells it:
const QList<QPair<QString, QString>>& Rows() {
    static const QList<QPair<QString, QString>> rows = {
        // "&Plik"
        {"MenuOpen", "opened:a.txt"},
        {"MenuNewFolder", "modal:TNewFolderFrm"},
        {"MenuNew", "launched:gedit"},
        {"MenuQuickView", "opened:a.txt"},
        {"MenuRename", "renaming"},
        {"MenuRefresh", "listed:late.txt"},
        {"MenuAddArc", "modal:TArcNameFrm"},
        {"MenuExtractArc", "modal:"},
        {"MenuSfx", "modal:"},
        {"MenuSfxToZip", "modal:"},
        {"MenuTestArchive", "modal:"},
        {"MenuViewArc", "window:ViewArcFrm"},
        {"MenuRepairArc", "window:RepairReportFrm"},
        {"MenuRenameDateTime", "modal:TFileDateFrm"},
        {"MenuProperties", "modal:TPropertiesFrm"},
        {"MenuExit", "saved"},
        // "&Edycja"
        {"MenuDelete", "modal:Czy przenieść \"a.txt\" do kosza?"},
        {"MenuFind", "window:FindFrm"},
        {"MenuCut", "clipboard:cut"},
        {"MenuCopy", "clipboard:copy"},
        {"MenuPaste", "listed:pasted.txt"},
        {"MenuSelectAll", "selected:2"},
        // "Op&cje"
        {"SubMenuNormal", "checked"},
        {"SubMenuWinXP", "checked"},
        {"SubMenuButtonsNormal", "checked"},
        {"SubMenuButtonsFlat", "checked"},
        {"SubMenuNormalScrollBars", "checked"},
        {"SubMenuFlatScrollBars", "checked"},
        {"MenuCompress", "window:OpcjeFrm"},
        {"MenuShowButtons", "checked"},
        {"MenuHideButtons", "checked"},
        {"MenuShowBtnFunctions", "checked"},
        {"MenuHideBtnFunctions", "checked"},
        {"MenuShowTreeView", "checked"},
        {"MenuHideTreeView", "checked"},
        {"MenuShortCut", "file:home/Desktop/Tobolar.desktop"},
        // "&Narzędzia"
        {"MenuConnectNetwork", "modal:TNetworkFrm"},
        {"MenuDisconnectNetwork", "ran:gio mount -l"},
        {"MenuFormatDiskiette", "modal:Włóż dyskietkę do stacyjki"},
        {"MenuCopyDyskiette", "modal:Włóż dyskietkę do stacyjki"},
        {"MenuDosConsole", "launched:x-terminal-emulator"},
        // "&Widok"
        {"MenuLargeIco", "checked"},
        {"MenuSmallIco", "checked"},
        {"MenuListIco", "checked"},
        {"MenuReportIco", "checked"},
        // "P&omoc"
        {"MenuAbout", "modal:TAboutFrm"},
        {"MenuHelp", "window:HelpFrm"},
        {"MenuWebUpdate", "window:FrmMainWindowUpdate"},
        // Tray menu
        {"PopUpTrayShowZipFrm", "shown"},
        {"PopUpTrayAbout", "modal:TAboutFrm"},
        {"PopUpTrayExit", "saved"},
        // Toolbar
        {"BtnAddArc", "modal:TArcNameFrm"},
        {"BtnExtract", "modal:"},
        {"BtnSfx", "modal:"},
        {"BtnSfxToZip", "modal:"},
        {"BtnTestZip", "modal:"},
        {"BtnViewArc", "window:ViewArcFrm"},
        {"BtnRepair", "window:RepairReportFrm"},
        {"BtnDelete", "modal:Czy przenieść \"a.txt\" do kosza?"},
        {"BtnCopyDiskiette", "modal:Włóż dyskietkę do stacyjki"},
        {"BtnHelp", "window:HelpFrm"},
        {"BtnExit", "saved"},
        // Function keys
        {"BtnF1", "window:HelpFrm"},
        {"BtnF3", "opened:a.txt"},
        {"BtnF4", "launched:gedit"},
        {"BtnAltF5", "modal:TArcNameFrm"},
        {"BtnAltF9", "modal:"},
        {"BtnF7", "modal:TNewFolderFrm"},
        {"BtnF8", "modal:Czy przenieść \"a.txt\" do kosza?"},
        {"BtnF10", "saved"},
    };
    return rows;
}

} // namespace

class MenuHandlersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyEntryHasARow();
    void everyEntryDoesItsWork_data();
    void everyEntryDoesItsWork();

private:
    // The entries of the window by name: menu and tray items and buttons.
    QMap<QString, QObject*> Entries() const;
    // Gives the list the focus and moves its selection with the arrow keys to the item `caption`, as a
    // user chooses what the commands act on.
    void ChooseByKeyboard(const QString& caption);
    // What is visible and what happened since init, as the rows name it.
    bool Seen(const QString& effect, const ModalScript& script, const QSignalSpy& saved) const;

    QTemporaryDir root_;
    QString folder_;
    QStringList launched_;
    QStringList toolRuns_;
    QStringList opened_;
    TMainForm* form_ = nullptr;
    QList<QWidget*> windows_;
};

void MenuHandlersTest::initTestCase() {
    QVERIFY(root_.isValid());
    QApplication::setApplicationName("Tobolar");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.filePath("config"));
    qputenv("HOME", QFile::encodeName(root_.filePath("home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath("home/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath("home/.config")));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("TERMINAL");
    QVERIFY(QDir().mkpath(root_.filePath("home/.config")));
    QVERIFY(QDir().mkpath(root_.filePath("home/Desktop")));
    // The desktop's programs: a text editor, a terminal and gio, first on the search path.
    const QString bin = root_.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    for (const char* tool : {"gedit", "x-terminal-emulator", "gio"})
        WriteTool(bin + "/" + tool);
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    // A removable drive with no disk in it.
    QVERIFY(QDir().mkpath(root_.filePath("floppy")));
    platform::SetSimulatedDriveFolder(root_.filePath("floppy").toStdString());

    tools::StartProgram = [this](const tools::TLaunch& launch, const QString& folder) {
        launched_ << QFileInfo(launch.Program).fileName() + "@" + folder;
        return true;
    };
    tools::RunTool = [this](const tools::TLaunch& launch, const QByteArray&, int) {
        toolRuns_ << QFileInfo(launch.Program).fileName() + " " + launch.Arguments.join(' ');
        tools::TToolResult result;
        result.Finished = true;
        result.ExitCode = 0;
        result.Output = "Mount(0): share on server -> smb://server/share/\n";
        return result;
    };
    tools::ShowPropertiesInFileManager = [](const QString&) { return false; };
    commands::PlayCompletionSound = [] {};

    form_ = new TMainForm;
    form_->LsFilelistView28->FileOpener = [this](const QString& path) {
        opened_ << QFileInfo(path).fileName();
    };
    windows_ = {new TOpcjeFrm,    new TArcNameFrm,          new TOkFrm,     new TProgressFrm, new TViewArcFrm,
                new TFileDateFrm, new TFrmMainWindowUpdate, new TFrmMessage};
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
}

void MenuHandlersTest::cleanupTestCase() {
    qDeleteAll(windows_);
    delete form_;
    platform::SetSimulatedDriveFolder({});
}

void MenuHandlersTest::init() {
    folder_ = root_.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder_));
    WriteFile(folder_ + "/a.txt");
    WriteFile(folder_ + "/b.txt");
    WriteFile(root_.filePath("pasted.txt"));
    launched_.clear();
    toolRuns_.clear();
    opened_.clear();
    // Only the main window is up; the list shows the folder with its file selected and has the focus.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != form_ && window->isVisible())
            window->close();
    form_->showNormal();
    // The window as designed: every part shown, details view.
    form_->MenuShowButtonsClick();
    form_->MenuShowBtnFunctionsClick();
    form_->MenuShowTreeViewClick();
    form_->MenuReportIcoClick();
    form_->LsFilelistView28->SetDirectory(folder_);
    // The window reads its stored state each time it becomes active again: the store holds this one.
    form_->LsDirTree21->OpenPath(folder_);
    form_->SaveSettings();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    ChooseByKeyboard("a.txt");
    form_->SetBtnMenuState();
    // A file copied by another program waits on the clipboard.
    explorer::PutFilesOnClipboard({{root_.filePath("pasted.txt")}, explorer::TClipboardAction::Copy});
}

void MenuHandlersTest::cleanup() {
    QGuiApplication::clipboard()->clear();
}

void MenuHandlersTest::ChooseByKeyboard(const QString& caption) {
    const QString path = QDir(folder_).filePath(caption);
    QVERIFY2(ChooseInFileListByKeyboard(*form_, path), qPrintable("the keyboard does not reach " + caption));
}

QMap<QString, QObject*> MenuHandlersTest::Entries() const {
    QMap<QString, QObject*> entries;
    std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                walk(action->menu());
            else if (!action->isSeparator())
                entries.insert(action->objectName(), action);
        }
    };
    for (QAction* top : form_->menuBar()->actions())
        walk(top->menu());
    walk(form_->PopupTrayIcon);
    for (QToolButton* button : form_->findChildren<QToolButton*>())
        if (button->objectName().startsWith("Btn"))
            entries.insert(button->objectName(), button);
    return entries;
}

void MenuHandlersTest::everyEntryHasARow() {
    QStringList rows;
    for (const auto& row : Rows())
        rows << row.first;
    QStringList entries = Entries().keys();
    rows.sort();
    entries.sort();
    QCOMPARE(rows, entries);
}

void MenuHandlersTest::everyEntryDoesItsWork_data() {
    QTest::addColumn<QString>("effect");
    for (const auto& [name, effect] : Rows())
        QTest::newRow(qPrintable(name)) << effect;
}

bool MenuHandlersTest::Seen(const QString& effect, const ModalScript& script, const QSignalSpy& saved) const {
    const QString kind = effect.section(':', 0, 0);
    const QString what = effect.section(':', 1);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    TLsFilelistView28* list = form_->LsFilelistView28;
    if (kind == "modal")
        return std::any_of(script.Unexpected().begin(), script.Unexpected().end(),
                           [&](const QString& shown) { return shown.contains(what); });
    if (kind == "window")
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == what && window->isVisible())
                return true;
    if (kind == "launched")
        return launched_.contains(what + "@" + folder_);
    if (kind == "opened")
        return opened_.contains(what);
    if (kind == "ran")
        return toolRuns_.contains(what);
    if (kind == "renaming")
        return list->RenamingItem() >= 0;
    if (kind == "listed" || kind == "selected") {
        int listed = 0;
        int selected = 0;
        for (int row = 0; row < list->ItemCount(); ++row) {
            listed += list->Item(row).Caption == what;
            selected += list->ItemSelected(row);
        }
        return kind == "listed" ? listed == 1 : selected == what.toInt();
    }
    if (kind == "clipboard") {
        const auto files = explorer::FilesOnClipboard();
        return files && files->Paths == QStringList{folder_ + "/a.txt"} &&
               (files->Action == explorer::TClipboardAction::Cut) == (what == "cut");
    }
    if (kind == "checked")
        return form_->findChild<QAction*>(name)->isChecked();
    if (kind == "file")
        return QFileInfo(root_.filePath(what)).isFile();
    if (kind == "saved")
        return saved.count() > 0;
    if (kind == "shown")
        return QTest::qWaitForWindowActive(form_, 1000);
    return false;
}

void MenuHandlersTest::everyEntryDoesItsWork() {
    QFETCH(QString, effect);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QObject* entry = Entries().value(name);
    QVERIFY2(entry, "no such entry in the window");
    // Things the entry acts on that only appear through it.
    WriteFile(folder_ + "/late.txt");
    if (effect == "shown") {
        // Another window of the program is in front.
        ViewArcFrm->show();
        ViewArcFrm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ViewArcFrm));
    }
    if (effect == "checked") {
        const QAction* action = qobject_cast<QAction*>(entry);
        for (QAction* other : action->actionGroup()->actions())
            if (other != action)
                other->setChecked(true);
    }
    QVERIFY(!Seen(effect, ModalScript{}, QSignalSpy(form_, &TMainForm::SettingsSaved)));

    QSignalSpy saved(form_, &TMainForm::SettingsSaved);
    ModalScript script;
    if (auto* action = qobject_cast<QAction*>(entry))
        action->trigger();
    else
        qobject_cast<QToolButton*>(entry)->click();
    QTest::qWait(20);
    QVERIFY2(Seen(effect, script, saved), qPrintable(script.Unexpected().join("; ")));
}

QTEST_MAIN(MenuHandlersTest)
#include "MenuHandlersTest.moc"
