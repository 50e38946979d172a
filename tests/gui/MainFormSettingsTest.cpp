// The main window's life: the settings it reads and writes (first run, stored values, damaged values,
// the stored state winning again on activation), the save on exit and on close, the layout commands,
// the command state, the status and path bars, the file panel's events, Refresh and the engine set-up.
#include "app/FrmMain.h"
#include "app/WindowPlacement.h"
#include "explorer/ExplorerRoots.h"
#include "explorer/LsDirTree21.h"
#include "explorer/LsFilelistView28.h"
#include "kvZipMstr.h"
#include "platform/ProgramInfo.h"
#include "widgets/kvXPMenu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QSplitterHandle>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

using TValues = QMap<QString, QString>;

// On a failed open, QVERIFY records the failure and returns from this helper only; the caller
// carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// initTestCase points the user scope at config_, so this store and the form's stored values live
// in a temporary folder for the whole run.
QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar");
}

void StoreValues(const TValues& values) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar");
    for (auto it = values.begin(); it != values.end(); ++it)
        store.setValue(it.key(), it.value());
    // The sync puts the values on disk before a form is created and reads them.
    store.sync();
}

QString StoredValue(const QString& key) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quenvar", "Tobolar");
    return store.value(key).toString();
}

// The window's layout as the layout commands change it, one entry per thing they change.
QVariantMap Layout(const TMainForm& form) {
    // Starts true and stays true only if every tool button in PanelBtn raises on hover; with no
    // buttons it stays true.
    bool toolbarFlat = true;
    for (const QToolButton* button : form.PanelBtn->findChildren<QToolButton*>())
        toolbarFlat = toolbarFlat && button->autoRaise();
    // The visibility entries rely on isVisible, so the map reflects the screen only once the form
    // is shown.
    return {{"menuStyling", form.kvXPMenu->Active()},
            {"toolbarFlat", toolbarFlat},
            {"scrollBarsFlat", form.LsFilelistView28->FlatScrollBars()},
            {"PanelBtn", form.PanelBtn->isVisible()},
            {"PanelBottom", form.PanelBottom->isVisible()},
            {"tree", form.LsDirTree21->isVisible() && form.PanelCenterFileExplorers->isVisible()},
            {"viewStyle", int(form.LsFilelistView28->ViewStyle())}};
}

// Names of the checkable actions that are checked, sorted so that a comparison does not depend on
// the order the form created them in.
QStringList CheckedMarks(const TMainForm& form) {
    QStringList marks;
    for (const QAction* action : form.findChildren<QAction*>())
        if (action->isCheckable() && action->isChecked())
            marks << action->objectName();
    marks.sort();
    return marks;
}

// Sorted already, so it compares directly with CheckedMarks on a first run.
const QStringList kDefaultMarks{"MenuReportIco",    "MenuShowBtnFunctions", "MenuShowButtons",
                                "MenuShowTreeView", "SubMenuButtonsNormal", "SubMenuNormalScrollBars",
                                "SubMenuWinXP"};

} // namespace

class MainFormSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRunWithEmptyStore();
    void storedWindowState_data();
    void storedWindowState();
    void storedValuesAreAppliedAndStoredFoldersWinOnActivation();
    void geometryOfTheScreenItOpensOn_data();
    void geometryOfTheScreenItOpensOn();
    void damagedStoreOrMissingFolderOpensNormally_data();
    void damagedStoreOrMissingFolderOpensNormally();
    void activationBringsBackTheStoredMarksButNotTheLayout();
    void exitSavesOnceAndClosingSavesTwiceAlike();
    void savedValuesAreText();
    void layoutCommands_data();
    void layoutCommands();
    void buttonStyleIsAnnouncedBeforeTheSave();
    void statisticsText_data();
    void statisticsText();
    void statisticsOfTheSelectionInTheStatusBar();
    void commandStateFollowsTheListsSelection();
    void treeEventsUpdateTheStatistics();
    void pathBarShortensLongFolders();
    void keysInTheList_data();
    void keysInTheList();
    void tabIntoTheList_data();
    void tabIntoTheList();
    void refreshKeepsTheFolder();
    void openCommandOpensTheSelectedFolder();
    void trayCopesWithoutANotificationArea();
    void engineIsSetUp();

private:
    TMainForm* CreateForm();
    void ShowAndActivate(TMainForm* form);
    void Reactivate(TMainForm* form);

    // Holds the settings files for the whole run; initTestCase redirects the store's user path
    // here.
    QTemporaryDir config_;
    // Created again for every case, so the files and folders each case changes do not leak into
    // the next one.
    std::unique_ptr<QTemporaryDir> folder_;
    // Kept so that cleanup deletes the form even when a check fails partway through a case.
    TMainForm* form_ = nullptr;
    QString previousCurrent_;
};

void MainFormSettingsTest::initTestCase() {
    QVERIFY(config_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    // Both formats are redirected, so neither kind of store reaches the real user settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
    // English number formats make expected texts such as "1.50KB" and "10,240" hold on any
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    previousCurrent_ = QDir::currentPath();
}

// Every case starts with an empty store, in a folder of a subfolder and two files of 1000 and 536
// bytes.
void MainFormSettingsTest::init() {
    // Removes the file that damagedStoreOrMissingFolderOpensNormally writes directly, then clears
    // whatever keys the store still holds.
    QFile::remove(config_.filePath("Quenvar/Tobolar.conf"));
    Store().clear();
    // After this, the folder holds the parent entry's target, "sub", a.txt and b.txt, which the
    // list tests rely on by index.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    QVERIFY(QDir(folder_->path()).mkdir("sub"));
    WriteFile(folder_->filePath("a.txt"), QByteArray(1000, 'a'));
    WriteFile(folder_->filePath("b.txt"), QByteArray(536, 'b'));
    // The form opens in the process's current folder, so this makes every new form start in
    // folder_.
    QVERIFY(QDir::setCurrent(folder_->path()));
}

void MainFormSettingsTest::cleanup() {
    delete form_;
    form_ = nullptr;
    // The old current folder comes back before folder_ is removed, so the temporary folder is not
    // the current one when it is deleted.
    QDir::setCurrent(previousCurrent_);
    folder_.reset();
}

TMainForm* MainFormSettingsTest::CreateForm() {
    form_ = new TMainForm;
    return form_;
}

void MainFormSettingsTest::ShowAndActivate(TMainForm* form) {
    form->show();
    form->activateWindow();
    // Activation matters here: the stored values are read once more on activation, as
    // storedValuesAreAppliedAndStoredFoldersWinOnActivation checks.
    QVERIFY(QTest::qWaitForWindowActive(form));
}

// Another window of the program takes the focus and gives it back.
void MainFormSettingsTest::Reactivate(TMainForm* form) {
    // A plain widget on the stack; it is destroyed when this helper returns, after the form has
    // the focus back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

void MainFormSettingsTest::firstRunWithEmptyStore() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    // 883 by 610 is the size with no stored values.
    QCOMPARE(form->size(), QSize(883, 610));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Centred on the primary screen's available area: its centre minus the centre of the form's
    // own rectangle.
    QCOMPARE(form->pos(), screen->availableGeometry().center() - form->rect().center());
    QVERIFY(!form->isMaximized());
    QCOMPARE(CheckedMarks(*form), kDefaultMarks);
    const QVariantMap expected{{"menuStyling", true},
                               {"toolbarFlat", false},
                               {"scrollBarsFlat", false},
                               {"PanelBtn", true},
                               {"PanelBottom", true},
                               {"tree", true},
                               {"viewStyle", int(TViewStyle::vsReport)}};
    QCOMPARE(Layout(*form), expected);
    QCOMPARE(form->LsFilelistView28->Directory(), folder_->path());
    QCOMPARE(form->LsDirTree21->SelectedPath(), folder_->path());
    QCOMPARE(form->LabelPath->text(), folder_->path());
    // Nothing is selected, so the commands on the selection are off.
    QVERIFY(!form->MenuCopy->isEnabled());
}

void MainFormSettingsTest::storedWindowState_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("maximized");
    // Any nonzero integer maximizes; a non-number and an empty value count as not maximized.
    QTest::newRow("1") << "1" << true;
    QTest::newRow("any other number") << "7" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("not a number") << "yes" << false;
    QTest::newRow("empty") << "" << false;
}

void MainFormSettingsTest::storedWindowState() {
    QFETCH(QString, state);
    QFETCH(bool, maximized);
    StoreValues({{"Window/State", state}});
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    QCOMPARE(form->isMaximized(), maximized);
    // The two ways of asking must agree, so the window state flag is set and not just the widget's
    // look.
    QCOMPARE(form->isMaximized(), form->windowState().testFlag(Qt::WindowMaximized));
}

void MainFormSettingsTest::storedValuesAreAppliedAndStoredFoldersWinOnActivation() {
    const QString sub = folder_->filePath("sub");
    // Keys come in pairs, one per choice: Large 1 with Report 0 gives the icon view, Flat 1 flat
    // buttons, ShowBtn/Hide 1 a hidden button panel, WinStyle/Normal 1 no menu styling.
    StoreValues({{"Window/Left", "10"},
                 {"Window/Top", "20"},
                 {"Window/Width", "800"},
                 {"Window/Height", "500"},
                 {"Dir/Path", sub},
                 {"Directory/Dir", sub},
                 {"ViewStyle/Large", "1"},
                 {"ViewStyle/Report", "0"},
                 {"BtnFlat/Normal", "0"},
                 {"BtnFlat/Flat", "1"},
                 {"ShowBtn/View", "0"},
                 {"ShowBtn/Hide", "1"},
                 {"WinStyle/Normal", "1"},
                 {"WinStyle/WinXP", "0"}});
    TMainForm* form = CreateForm();
    // At creation the process's current folder overrides the stored folders.
    QCOMPARE(form->LsFilelistView28->Directory(), folder_->path());
    ShowAndActivate(form);
    QCOMPARE(form->pos(), QPoint(10, 20));
    QCOMPARE(form->size(), QSize(800, 500));
    // The first activation reads the settings again: now the stored folders win.
    QCOMPARE(form->LsFilelistView28->Directory(), sub);
    QCOMPARE(form->LsDirTree21->SelectedPath(), sub);
    const QVariantMap layout = Layout(*form);
    QCOMPARE(layout["viewStyle"].toInt(), int(TViewStyle::vsIcon));
    QCOMPARE(layout["toolbarFlat"].toBool(), true);
    QCOMPARE(layout["PanelBtn"].toBool(), false);
    QCOMPARE(layout["menuStyling"].toBool(), false);
    // The hide marks are kept, but only the show marks decide the layout.
    QVERIFY(form->MenuHideButtons->isChecked());
    // No ShowBtnFunc keys are stored, so the bottom panel keeps its first-run state and stays
    // shown.
    QCOMPARE(layout["PanelBottom"].toBool(), true);
}

void MainFormSettingsTest::geometryOfTheScreenItOpensOn_data() {
    QTest::addColumn<TValues>("stored");
    QTest::addColumn<QRect>("geometry");
    // The screen's section name plus a slash prefixes the keys that hold a geometry saved for that
    // screen.
    const QString screen = ScreenSection(DesktopScreens().first()) + QLatin1Char('/');
    const QRect available = DesktopScreens().first().Available;
    // The 780 by 450 size is kept, and the rectangle is moved so that its centre is the centre of
    // the available area.
    QRect centred(0, 0, 780, 450);
    centred.moveCenter(available.center());
    // Last on a monitor that is not there now: this screen's own geometry.
    QTest::newRow("this screen's geometry")
        << TValues{{"Window/Left", "3000"},   {"Window/Top", "40"},      {"Window/Width", "780"},
                   {"Window/Height", "450"},  {screen + "Left", "30"},   {screen + "Top", "40"},
                   {screen + "Width", "770"}, {screen + "Height", "480"}}
        << QRect(30, 40, 770, 480);
    // Only the window keys are stored; with a left edge of 3000, the stored size is kept and
    // centred.
    QTest::newRow("no geometry of this screen: off every screen, centred")
        << TValues{{"Window/Left", "3000"},
                   {"Window/Top", "40"},
                   {"Window/Width", "780"},
                   {"Window/Height", "450"}}
        << centred;
    // The screen's keys put the window at -4000, -4000, outside the screen, so the same centring
    // applies to its 780 by 450.
    QTest::newRow("this screen's geometry off the screen: centred") << TValues{{screen + "Left", "-4000"},
                                                                               {screen + "Top", "-4000"},
                                                                               {screen + "Width", "780"},
                                                                               {screen + "Height", "450"}}
                                                                    << centred;
}

void MainFormSettingsTest::geometryOfTheScreenItOpensOn() {
    QFETCH(TValues, stored);
    QFETCH(QRect, geometry);
    StoreValues(stored);
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    QCOMPARE(QRect(form->pos(), form->size()), geometry);
}

void MainFormSettingsTest::damagedStoreOrMissingFolderOpensNormally_data() {
    QTest::addColumn<QByteArray>("contents");
    // Each key has a value of the wrong shape or kind for what it holds; the case expects the
    // first-run state all the same.
    QTest::newRow("garbage values") << QByteArray("[Window]\nLeft=abc\nTop=@Variant(\\0\\0\\0\\x7f\\0\\0)\n"
                                                  "Height=1, 2, 3\nWidth=0x\nState=@ByteArray(1)\n"
                                                  "[ViewStyle]\nLarge=maybe\nReport=\n"
                                                  "[BtnFlat]\nFlat=@Invalid()\n"
                                                  "[Dir]\nPath=@ByteArray(\\xff\\xfe)\n"
                                                  "[Directory]\nDir=1, 2\n");
    // Folders that do not exist must give way to the current folder.
    QTest::newRow("missing folders") << QByteArray("[Dir]\nPath=/no/such/folder/anywhere\n"
                                                   "[Directory]\nDir=/no/such/folder/anywhere\n");
    // The length is passed explicitly, so the zero byte at the start and everything after it are
    // written; the constructor that takes only a pointer stops at the first zero.
    QTest::newRow("not a settings file") << QByteArray("\x00\x01\x02\xff garbage = = [[\n[\n=\n", 22);
}

void MainFormSettingsTest::damagedStoreOrMissingFolderOpensNormally() {
    QFETCH(QByteArray, contents);
    // init removes only the file, so the folder may be missing and is made here.
    QVERIFY(QDir().mkpath(config_.filePath("Quenvar")));
    // Written straight into the store's file under config_, without going through QSettings, so
    // the form reads the contents exactly as given.
    WriteFile(config_.filePath("Quenvar/Tobolar.conf"), contents);
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    QCOMPARE(form->size(), QSize(883, 610));
    QVERIFY(!form->isMaximized());
    QCOMPARE(CheckedMarks(*form), kDefaultMarks);
    QCOMPARE(form->LsFilelistView28->Directory(), folder_->path());
    QCOMPARE(form->LsDirTree21->SelectedPath(), folder_->path());
}

void MainFormSettingsTest::activationBringsBackTheStoredMarksButNotTheLayout() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    // Stores the first-run marks: the report view and the bottom panel shown.
    form->SaveSettings();

    // Both changes and the change of folder come after the save, so the store no longer matches
    // the screen.
    form->MenuLargeIcoClick();
    form->MenuHideBtnFunctionsClick();
    form->LsFilelistView28->SetDirectory(folder_->filePath("sub"));
    // Activation reads the store again.
    Reactivate(form);

    // The stored marks are back; what is on screen and the folder the user is in stay.
    QVERIFY(form->MenuReportIco->isChecked());
    QVERIFY(!form->MenuLargeIco->isChecked());
    QVERIFY(form->MenuShowBtnFunctions->isChecked());
    // The report mark is back, yet the list still shows icons: only the marks are taken from the
    // store.
    QCOMPARE(form->LsFilelistView28->ViewStyle(), TViewStyle::vsIcon);
    QVERIFY(!form->PanelBottom->isVisible());
    QCOMPARE(form->LsFilelistView28->Directory(), folder_->filePath("sub"));

    // Exiting then saves the marks as shown.
    form->MenuExitClick();
    // The stored values follow the marks, so they read as the report view even though icons are on
    // screen.
    QCOMPARE(StoredValue("ViewStyle/Report"), QString("1"));
    QCOMPARE(StoredValue("ViewStyle/Large"), QString("0"));
    QCOMPARE(StoredValue("ShowBtnFunc/View"), QString("1"));
}

void MainFormSettingsTest::exitSavesOnceAndClosingSavesTwiceAlike() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    QStringList saved;
    // Reads the file at each SettingsSaved signal, so each entry is what was on disk right after
    // that save.
    connect(form, &TMainForm::SettingsSaved, this, [&] {
        QFile file(config_.filePath("Quenvar/Tobolar.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        saved << QString::fromUtf8(file.readAll());
    });
    form->MenuExitClick();
    // Exit saves exactly once.
    QCOMPARE(saved.size(), 1);
    const QString onExit = saved.first();

    saved.clear();
    // Closing saves twice, and both saves must write the same contents as the save on exit.
    form->close();
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0], saved[1]);
    QCOMPARE(saved[0], onExit);
    QVERIFY(!form->isVisible());
}

void MainFormSettingsTest::savedValuesAreText() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    form->SaveSettings();
    // Every expected value is text; Window/State "0" stands for not maximized, and the position
    // comes from wherever the form opened.
    TValues expected{{"App/Dir", QCoreApplication::applicationFilePath()},
                     {"App/Name", "Tobolar"},
                     {"CurrVer/Version", "3.0.1"},
                     {"Window/Left", QString::number(form->x())},
                     {"Window/Top", QString::number(form->y())},
                     {"Window/Height", "610"},
                     {"Window/Width", "883"},
                     {"Dir/Path", folder_->path()},
                     {"Directory/Dir", folder_->path()},
                     {"ViewStyle/Large", "0"},
                     {"ViewStyle/Small", "0"},
                     {"ViewStyle/List", "0"},
                     {"ViewStyle/Report", "1"},
                     {"WinStyle/Normal", "0"},
                     {"WinStyle/WinXP", "1"},
                     {"BtnFlat/Normal", "1"},
                     {"BtnFlat/Flat", "0"},
                     {"ScrollBars/Normal", "1"},
                     {"ScrollBars/Flat", "0"},
                     {"ShowBtn/View", "1"},
                     {"ShowBtn/Hide", "0"},
                     {"ShowBtnFunc/View", "1"},
                     {"ShowBtnFunc/Hide", "0"},
                     {"ShowTreeView/View", "1"},
                     {"ShowTreeView/Hide", "0"},
                     {"Window/State", "0"}};
    // The geometry once more for the screen the window is on.
    const QString screen = ScreenSection(DesktopScreens().first()) + QLatin1Char('/');
    // Left, Top, Height, Width and State are stored a second time under the screen's section, with
    // the same values as the Window keys.
    for (const char* ident : {"Left", "Top", "Height", "Width", "State"})
        expected[screen + ident] = expected[QStringLiteral("Window/") + ident];
    QSettings store = Store();
    // Equal key counts mean no key beyond the expected ones was written.
    QCOMPARE(store.allKeys().size(), expected.size());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant value = store.value(it.key());
        // Each value must read back as a string, not as a number or other type.
        QCOMPARE(value.typeId(), int(QMetaType::QString));
        QCOMPARE(value.toString(), it.value());
    }
}

void MainFormSettingsTest::layoutCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QStringList>("unmarked");
    QTest::addColumn<QString>("aspect");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("saved");
    // The command's name also serves as the row's name; marked is the action the command checks,
    // and unmarked lists its partners.
    const auto row = [](const char* command, const char* marked, QStringList unmarked, const char* aspect,
                        QVariant value, bool saved) {
        QTest::newRow(command) << command << marked << unmarked << aspect << value << saved;
    };
    // Only the menu style and button style commands save at once, so only their rows expect one
    // save.
    row("SubMenuNormalClick", "SubMenuNormal", {"SubMenuWinXP"}, "menuStyling", false, true);
    row("SubMenuWinXPClick", "SubMenuWinXP", {"SubMenuNormal"}, "menuStyling", true, true);
    row("SubMenuButtonsFlatClick", "SubMenuButtonsFlat", {"SubMenuButtonsNormal"}, "toolbarFlat", true, true);
    row("SubMenuButtonsNormalClick", "SubMenuButtonsNormal", {"SubMenuButtonsFlat"}, "toolbarFlat", false,
        true);
    // Scroll bars, panels, tree and view commands change the screen without saving.
    row("SubMenuFlatScrollBarsClick", "SubMenuFlatScrollBars", {"SubMenuNormalScrollBars"}, "scrollBarsFlat",
        true, false);
    row("SubMenuNormalScrollBarsClick", "SubMenuNormalScrollBars", {"SubMenuFlatScrollBars"},
        "scrollBarsFlat", false, false);
    row("MenuHideButtonsClick", "MenuHideButtons", {"MenuShowButtons"}, "PanelBtn", false, false);
    row("MenuShowButtonsClick", "MenuShowButtons", {"MenuHideButtons"}, "PanelBtn", true, false);
    row("MenuHideBtnFunctionsClick", "MenuHideBtnFunctions", {"MenuShowBtnFunctions"}, "PanelBottom", false,
        false);
    row("MenuShowBtnFunctionsClick", "MenuShowBtnFunctions", {"MenuHideBtnFunctions"}, "PanelBottom", true,
        false);
    row("MenuHideTreeViewClick", "MenuHideTreeView", {"MenuShowTreeView"}, "tree", false, false);
    row("MenuShowTreeViewClick", "MenuShowTreeView", {"MenuHideTreeView"}, "tree", true, false);
    const QStringList views{"MenuLargeIco", "MenuSmallIco", "MenuListIco", "MenuReportIco"};
    const TViewStyle styles[] = {TViewStyle::vsIcon, TViewStyle::vsSmallIcon, TViewStyle::vsList,
                                 TViewStyle::vsReport};
    // For each view, the other three views are its partners; for example, MenuLargeIcoClick marks
    // MenuLargeIco, clears the other three and expects the icon view.
    for (int i = 0; i < views.size(); ++i) {
        QStringList others = views;
        others.removeAt(i);
        const QByteArray command = (views[i] + "Click").toLatin1();
        row(command.constData(), views[i].toLatin1().constData(), others, "viewStyle", int(styles[i]), false);
    }
}

// Each command is used twice: from the designed state and from its partner's state.
void MainFormSettingsTest::layoutCommands() {
    QFETCH(QString, command);
    QFETCH(QString, marked);
    QFETCH(QStringList, unmarked);
    QFETCH(QString, aspect);
    QFETCH(QVariant, value);
    QFETCH(bool, saved);
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    // Each partner runs before the command, so the command runs once from every partner's state; a
    // view row does this three times.
    for (const QString& partner : unmarked) {
        const QByteArray partnerCommand = (partner + "Click").toLatin1();
        QVERIFY(QMetaObject::invokeMethod(form, partnerCommand.constData()));
        QVERIFY(QMetaObject::invokeMethod(form, command.toLatin1().constData()));
    }
    // The spy starts after the setup, so only the last call's saves are counted.
    QSignalSpy saves(form, &TMainForm::SettingsSaved);
    QVERIFY(QMetaObject::invokeMethod(form, command.toLatin1().constData()));
    QCOMPARE(saves.size(), saved ? 1 : 0);
    QVERIFY(form->findChild<QAction*>(marked)->isChecked());
    for (const QString& other : unmarked)
        QVERIFY2(!form->findChild<QAction*>(other)->isChecked(), qPrintable(other));
    QCOMPARE(Layout(*form).value(aspect), value);
    // Nothing else of the layout changed.
    QVariantMap others = Layout(*form);
    others.remove(aspect);
    // The first-run layout, as firstRunWithEmptyStore expects; with the command's own aspect
    // removed, everything else must match it.
    QVariantMap designed{{"menuStyling", true},
                         {"toolbarFlat", false},
                         {"scrollBarsFlat", false},
                         {"PanelBtn", true},
                         {"PanelBottom", true},
                         {"tree", true},
                         {"viewStyle", int(TViewStyle::vsReport)}};
    designed.remove(aspect);
    QCOMPARE(others, designed);
}

void MainFormSettingsTest::buttonStyleIsAnnouncedBeforeTheSave() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    QStringList order;
    // At the moment of the signal the buttons must already have the announced style.
    connect(form, &TMainForm::ButtonStyleChanged, this, [&](bool flat) {
        order << QString("flat %1").arg(flat);
        QVERIFY(form->BtnAddArc->autoRaise() == flat);
    });
    connect(form, &TMainForm::SettingsSaved, this, [&] { order << "saved"; });
    form->SubMenuButtonsFlatClick();
    form->SubMenuButtonsNormalClick();
    // Each click first announces its style and then saves.
    QCOMPARE(order, (QStringList{"flat 1", "saved", "flat 0", "saved"}));
    // The last click was the normal style, so the stored value marks normal buttons.
    QCOMPARE(StoredValue("BtnFlat/Normal"), QString("1"));
}

void MainFormSettingsTest::statisticsText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<qint64>("selectedBytes");
    QTest::addColumn<qint64>("freeKilobytes");
    QTest::addColumn<QString>("expected");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    // Ten GiB in kilobytes: 10 × 1024 × 1024 kB is 10240 MB, shown with a group separator as
    // 10,240.
    const qint64 tenGiB = 10ll * 1024 * 1024;
    // Taken from the locale, so the expected text uses whatever separator character the Polish
    // locale has.
    const QString pl = polish.groupSeparator();
    // 1536 bytes / 1024 = 1.5, shown with two decimals as 1.50KB.
    QTest::newRow("1536 bytes, 10 GiB free")
        << english << true << qint64(1536) << tenGiB << " Rozmiar = 1.50KB   Wolnego na dysku: 10,240 MB )";
    QTest::newRow("Polish separators") << polish << true << qint64(1536) << tenGiB
                                       << " Rozmiar = 1,50KB   Wolnego na dysku: 10" + pl + "240 MB )";
    // With no selection the size reads "0 KB", with a space, whatever byte count is passed.
    QTest::newRow("nothing selected")
        << english << false << qint64(1536) << tenGiB << " Rozmiar = 0 KB   Wolnego na dysku: 10,240 MB )";
    // 0 bytes selected gives 0.00KB, and 2048 kB is exactly 2 MB.
    QTest::newRow("empty files selected")
        << english << true << qint64(0) << qint64(2048) << " Rozmiar = 0.00KB   Wolnego na dysku: 2 MB )";
    // 1234567 / 1024 ≈ 1205.63 KB, shown with a group separator; 1536 kB is 1.5 MB, which shows as
    // 2.
    QTest::newRow("thousands of kilobytes") << english << true << qint64(1234567) << qint64(1536)
                                            << " Rozmiar = 1,205.63KB   Wolnego na dysku: 2 MB )";
    // Zero megabytes shows as nothing between the colon and "MB".
    QTest::newRow("full disk") << english << false << qint64(0) << qint64(0)
                               << " Rozmiar = 0 KB   Wolnego na dysku:  MB )";
    // 511 kB is just under half a megabyte, so it rounds to zero and also shows as nothing.
    QTest::newRow("under half a megabyte")
        << english << false << qint64(0) << qint64(511) << " Rozmiar = 0 KB   Wolnego na dysku:  MB )";
    // 512 kB is exactly 0.5 MB and rounds up to 1.
    QTest::newRow("half a megabyte rounds up")
        << english << false << qint64(0) << qint64(512) << " Rozmiar = 0 KB   Wolnego na dysku: 1 MB )";
}

void MainFormSettingsTest::statisticsText() {
    QFETCH(QLocale, locale);
    QFETCH(bool, selection);
    QFETCH(qint64, selectedBytes);
    QFETCH(qint64, freeKilobytes);
    QFETCH(QString, expected);
    // The locale is restored before the comparison, so a failing QCOMPARE, which returns at once,
    // does not leave the test locale changed.
    const QLocale previous;
    QLocale::setDefault(locale);
    const QString text = TMainForm::StatisticsText(selection, selectedBytes, freeKilobytes);
    QLocale::setDefault(previous);
    QCOMPARE(text, expected);
}

void MainFormSettingsTest::statisticsOfTheSelectionInTheStatusBar() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    TLsFilelistView28* list = form->LsFilelistView28;
    // Item 0 is the parent entry and 1 is "sub"; selecting items 2 and 3 gives 1000 + 536 = 1536
    // bytes, shown as 1.50KB.
    QCOMPARE(list->Item(2).Caption, QString("a.txt"));
    list->SetItemSelected(2, true);
    list->SetItemSelected(3, true);
    // Cleared first, so the later check shows that GetStatistics writes the full folder into the
    // path bar again.
    form->LabelPath->clear();
    form->GetStatistics();
    const QString text = form->StatusPanel(1)->text();
    QVERIFY2(text.startsWith(" Rozmiar = 1.50KB   Wolnego na dysku: "), qPrintable(text));
    QVERIFY(text.endsWith(" MB )"));
    QCOMPARE(form->LabelPath->text(), folder_->path());
    // Only panel 1 carries text; every other status panel stays empty.
    for (int panel : {0, 2, 3, 4, 5, 6})
        QVERIFY(form->StatusPanel(panel)->text().isEmpty());

    // A left click in the list counts again; nothing selected then.
    list->ClearSelection();
    QWidget* viewport = list->CurrentView()->viewport();
    // Five pixels above the bottom-left corner of the viewport, below the four items, so the click
    // selects nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
    QVERIFY(form->StatusPanel(1)->text().startsWith(" Rozmiar = 0 KB   Wolnego na dysku: "));
}

void MainFormSettingsTest::commandStateFollowsTheListsSelection() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    // These eight commands depend on the selection; every other action and tool button must stay
    // enabled.
    const QList<QAction*> selectionCommands{form->MenuCut,    form->MenuCopy,      form->MenuPaste,
                                            form->MenuOpen,   form->MenuQuickView, form->MenuDelete,
                                            form->MenuRename, form->MenuProperties};
    const auto enabledOnes = [&] {
        QList<bool> states;
        for (QAction* item : selectionCommands)
            states << item->isEnabled();
        return states;
    };
    const QList<bool> allOff(selectionCommands.size(), false);
    const QList<bool> allOn(selectionCommands.size(), true);
    QCOMPARE(enabledOnes(), allOff);

    // A click on an item enables them; selecting by keyboard alone changes nothing until a caller runs.
    TLsFilelistView28* list = form->LsFilelistView28;
    QAbstractItemView* view = list->CurrentView();
    // Index 2 is a.txt, so the click selects a file.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(2, 0)).center());
    QCOMPARE(enabledOnes(), allOn);
    QCOMPARE(list->SelectedItem(), folder_->filePath("a.txt"));
    list->ClearSelection();
    // Clearing the selection alone leaves the commands enabled; only the SetBtnMenuState call
    // recomputes them.
    QCOMPARE(enabledOnes(), allOn);
    form->SetBtnMenuState();
    QCOMPARE(enabledOnes(), allOff);

    // Everything else stays enabled whatever is selected.
    for (QAction* item : form->findChildren<QAction*>())
        if (!selectionCommands.contains(item) && !item->isSeparator())
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
    for (QToolButton* button : form->findChildren<QToolButton*>())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
}

void MainFormSettingsTest::treeEventsUpdateTheStatistics() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    TLsDirTree21* tree = form->LsDirTree21;
    tree->setFocus();
    // Focus arrives through the event loop, so the check retries until it holds.
    QTRY_VERIFY(tree->hasFocus());
    const QString unchanged = "unchanged";
    form->StatusPanel(1)->setText(unchanged);
    // Left leaves the statistics alone, while Return counts them again.
    QTest::keyClick(tree, Qt::Key_Left);
    QCOMPARE(form->StatusPanel(1)->text(), unchanged);
    QTest::keyClick(tree, Qt::Key_Return);
    QVERIFY(form->StatusPanel(1)->text().startsWith(" Rozmiar = 0 KB"));

    // A left click on a node chooses its folder, shown in the list and the path bar.
    tree->OpenPath(folder_->path());
    tree->expandItem(tree->currentItem());
    QTreeWidgetItem* sub = tree->currentItem()->child(0);
    QVERIFY(sub);
    tree->scrollToItem(sub);
    // On the folder's caption, which begins the row.
    const QPoint onSub = tree->visualItemRect(sub).topLeft() + QPoint(12, 8);
    form->StatusPanel(1)->setText(unchanged);
    // A right click must not choose the folder or touch the statistics.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, onSub);
    QCOMPARE(form->StatusPanel(1)->text(), unchanged);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onSub);
    QCOMPARE(form->LsFilelistView28->Directory(), folder_->filePath("sub"));
    QCOMPARE(form->LabelPath->text(), folder_->filePath("sub"));
    QVERIFY(form->StatusPanel(1)->text().startsWith(" Rozmiar = 0 KB"));
}

// Middle folders give way to "..." so that the last ones stay readable in the label's width.
void MainFormSettingsTest::pathBarShortensLongFolders() {
    QString deep = folder_->path();
    // Twelve levels of long names make the full path wider than PathLabelWidth.
    for (int level = 0; level < 12; ++level)
        deep += QString("/folder-%1-with-a-rather-long-name").arg(level);
    QVERIFY(QDir().mkpath(deep));
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    form->LsDirTree21->OpenPath(deep);
    form->GetStatistics();
    const QString shown = form->LabelPath->text();
    // A precondition: the full path must not fit, or the shortening would not be tested.
    QVERIFY(form->LabelPath->fontMetrics().horizontalAdvance(deep) > TMainForm::PathLabelWidth);
    QVERIFY(form->LabelPath->fontMetrics().horizontalAdvance(shown) <= TMainForm::PathLabelWidth);
    QVERIFY2(shown.startsWith("/.../"), qPrintable(shown));
    // The last two folders are kept whole.
    QVERIFY(shown.endsWith("/folder-10-with-a-rather-long-name/folder-11-with-a-rather-long-name"));
    // For the computer root the bar shows its caption instead of a path.
    QCOMPARE(form->PathBarText(explorer::MyComputer), explorer::MyComputerCaption());
}

void MainFormSettingsTest::keysInTheList_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("statistics");
    // A letter and Right leave the statistics as they were; Down, Up, Page Down and Space count
    // them again.
    QTest::newRow("letter") << int(Qt::Key_B) << false;
    QTest::newRow("Right") << int(Qt::Key_Right) << false;
    QTest::newRow("Down") << int(Qt::Key_Down) << true;
    QTest::newRow("Up") << int(Qt::Key_Up) << true;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
}

void MainFormSettingsTest::keysInTheList() {
    QFETCH(int, key);
    QFETCH(bool, statistics);
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    QAbstractItemView* view = form->LsFilelistView28->CurrentView();
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    form->StatusPanel(1)->setText("unchanged");
    form->LabelPath->setText("unchanged");
    QTest::keyClick(view, Qt::Key(key));
    QCOMPARE(form->StatusPanel(1)->text().startsWith(" Rozmiar = "), statistics);
    if (!statistics)
        QCOMPARE(form->StatusPanel(1)->text(), QString("unchanged"));
    // The folder in full, whatever the key.
    QCOMPARE(form->LabelPath->text(), folder_->path());
}

void MainFormSettingsTest::tabIntoTheList_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("firstSelected");
    // "sub" with only.txt holds the parent entry and one file; an empty "sub" holds only the
    // parent entry; "." holds the parent entry, sub, a.txt and b.txt.
    QTest::newRow("two items") << "sub" << 2 << true;
    QTest::newRow("parent entry alone") << "sub" << 1 << false;
    QTest::newRow("many items") << "." << 4 << true;
}

void MainFormSettingsTest::tabIntoTheList() {
    QFETCH(QString, folder);
    QFETCH(int, items);
    QFETCH(bool, firstSelected);
    // only.txt is written only for the two-item row, so "sub" stays empty for the one-item row.
    if (items == 2)
        WriteFile(folder_->filePath("sub/only.txt"), "x");
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    TLsFilelistView28* list = form->LsFilelistView28;
    // cleanPath turns "folder/." into the folder itself, so Directory compares with plain paths.
    list->SetDirectory(QDir::cleanPath(folder_->filePath(folder)));
    QCOMPARE(list->ItemCount(), items);
    form->LsDirTree21->setFocus();
    QTRY_VERIFY(form->LsDirTree21->hasFocus());
    QTest::keyClick(form->LsDirTree21, Qt::Key_Tab);
    QTRY_VERIFY(list->CurrentView()->hasFocus());
    // Selected gives the selected index, or -1 when nothing is selected; entering the list selects
    // item 0 only when there is more than the parent entry.
    QCOMPARE(list->Selected(), firstSelected ? 0 : -1);
    if (firstSelected)
        QVERIFY(list->ItemFocused(0));

    // With an item selected already, entering again leaves the selection alone.
    if (items > 2) {
        form->LsDirTree21->setFocus();
        list->ClearSelection();
        // Item 2 is a.txt; the second Tab must leave it selected rather than move to item 0.
        list->SetItemSelected(2, true);
        QTest::keyClick(form->LsDirTree21, Qt::Key_Tab);
        QTRY_VERIFY(list->CurrentView()->hasFocus());
        QCOMPARE(list->Selected(), 2);
    }
}

void MainFormSettingsTest::refreshKeepsTheFolder() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    TLsFilelistView28* list = form->LsFilelistView28;
    // Without folders the list holds the parent entry, a.txt and b.txt: three items.
    list->SetShowFolders(false);
    QCOMPARE(list->ItemCount(), 3);
    WriteFile(folder_->filePath("c.txt"), "new");
    QVERIFY(QDir(folder_->path()).mkdir("newsub"));
    form->MenuRefreshClick();
    QCOMPARE(list->Directory(), folder_->path());
    QCOMPARE(form->LsDirTree21->SelectedPath(), folder_->path());
    // Refresh brings the folders back into the list.
    QVERIFY(list->ShowFolders());
    // Parent entry, two folders, three files.
    QCOMPARE(list->ItemCount(), 6);
    QTreeWidgetItem* node = form->LsDirTree21->currentItem();
    form->LsDirTree21->expandItem(node);
    // The tree is read again too: "sub" and the new "newsub".
    QCOMPARE(node->childCount(), 2);

    // A folder removed meanwhile: the list goes to the nearest folder still there.
    form->LsDirTree21->OpenPath(folder_->filePath("newsub"));
    QCOMPARE(list->Directory(), folder_->filePath("newsub"));
    // Removed while the list still shows it.
    QVERIFY(QDir(folder_->path()).rmdir("newsub"));
    form->Refresh();
    QCOMPARE(list->Directory(), folder_->path());
    QCOMPARE(form->LsDirTree21->SelectedPath(), folder_->path());
}

void MainFormSettingsTest::openCommandOpensTheSelectedFolder() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    TLsFilelistView28* list = form->LsFilelistView28;
    // Index 1 is "sub", the first entry after the parent entry.
    QCOMPARE(list->Item(1).Caption, QString("sub"));
    list->SetItemSelected(1, true);
    form->MenuOpenClick();
    QCOMPARE(list->Directory(), folder_->filePath("sub"));
    QCOMPARE(form->LsDirTree21->SelectedPath(), folder_->filePath("sub"));
    // Double click on the parent entry goes back up.
    QAbstractItemView* view = list->CurrentView();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       view->visualRect(view->model()->index(0, 0)).center());
    QCOMPARE(list->Directory(), folder_->path());
}

void MainFormSettingsTest::trayCopesWithoutANotificationArea() {
    TMainForm* form = CreateForm();
    ShowAndActivate(form);
    QCOMPARE(form->CoolTrayIcon->toolTip(), QString("Tobolar"));
    // The tray icon shows only where the system has a notification area.
    QCOMPARE(form->CoolTrayIcon->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    // Without a notification area a minimized window stays an ordinary minimized window.
    form->showMinimized();
    // A short wait lets the minimize take effect; with a tray the window is hidden, without one it
    // stays visible though minimized.
    QTest::qWait(50);
    QCOMPARE(form->isVisible(), !QSystemTrayIcon::isSystemTrayAvailable());
    // Brings the window back from either state, visible and no longer minimized.
    form->PopUpTrayShowZipFrmClick();
    QVERIFY(form->isVisible());
    QVERIFY(!form->isMinimized());
}

void MainFormSettingsTest::engineIsSetUp() {
    TMainForm* form = CreateForm();
    // Checked on a form that was never shown: the engine and its settings exist from construction.
    QVERIFY(form->ZipMaster);
    QCOMPARE(form->ZipMaster->ExtAddStoreSuffixes(), std::string(".tar"));
    QCOMPARE(form->ZipMaster->DLLDirectory(), platform::ProgramFolder());
}

// QTEST_MAIN makes the application object and runs every private slot as a test; the moc include
// supplies the slots' meta-data.
QTEST_MAIN(MainFormSettingsTest)
#include "MainFormSettingsTest.moc"
