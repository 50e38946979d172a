// The main window as designed: size, caption, toolbar, function-key bar, path bar, status bar, panes
// and every menu with its captions, shortcuts and check marks.
#include "app/FrmMain.h"
#include "explorer/LsFilelistView28.h"
#include "widgets/kvSmoothShow.h"
#include "widgets/kvXPMenu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// One menu entry as the table below writes it: "-" for a separator, otherwise
// "name|caption|shortcut|mark" where mark is "" (no mark), "o" (may carry one) or "x" (carries one).
QString Describe(const QAction* action) {
    // A separator is answered before any other field is read, so its name, caption and shortcut
    // never reach the table.
    if (action->isSeparator())
        return "-";
    // Only a checkable action gets a mark, and the mark is its check state right now. For example,
    // an unchecked "Ukryj przyciski" gives "o", and a plain command gives the empty field.
    QString mark;
    if (action->isCheckable())
        mark = action->isChecked() ? "x" : "o";
    // A missing shortcut and a missing mark are both empty fields, so "MenuCompress" comes out as
    // "MenuCompress|&Kompresja ...||". PortableText writes keys the way the table spells them,
    // such as "Alt+Return" or "Shift+F9".
    return QStringList{action->objectName(), action->text(),
                       action->shortcut().toString(QKeySequence::PortableText), mark}
        .join('|');
}

// A submenu entry is written as "menu|objectName|caption" with no shortcut or mark, and it is not
// descended into. Its own items are compared by a separate row keyed on the submenu's object name,
// as "Styl" is.
QStringList DescribeMenu(const QMenu* menu) {
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << (action->menu() ? "menu|" + action->menu()->objectName() + "|" + action->text()
                                   : Describe(action));
    return entries;
}

} // namespace

// QtTest runs each private slot as one test case, with init before it and cleanup after it. The
// window is therefore rebuilt for every case, and no state carries from one case to the next.
class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowHasItsDesignedSizeAndCaption();
    void menuBarHoldsTheMenusInOrder();
    void menusHoldTheirItems_data();
    void menusHoldTheirItems();
    void noTwoItemsShareAShortcut();
    void toolbarButtons_data();
    void toolbarButtons();
    void functionKeyButtons_data();
    void functionKeyButtons();
    void rightAnchoredButtonsFollowTheRightEdge();
    void panelsHaveTheirDesignedHeights();
    void explorerPanesAndDivider();
    void pathBar();
    void statusBarHasSevenPanels();
    void showingRunsTheRedFrameEffect();
    void menusTakeTheStylingOfTheWindowsXPStyle();
    void separatorsAreDrawn();
    void ctrlASelectsEveryItemOfTheList();
    void trayOpenRestoresTheStateBeforeMinimizing();

private:
    // Owned by the test: created in init and deleted in cleanup, so it is null between cases.
    TMainForm* form_ = nullptr;
    // The window reads its settings when it is created; these cases run with an empty store.
    QTemporaryDir config_;
};

// The settings path is redirected before any window exists, so the window built in init finds the
// empty store in the temporary folder and not the user's real settings.
void MainFormTest::initTestCase() {
    QVERIFY(config_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
}

// Waiting until the window is exposed lets geometry, layout and the show effect start before any
// case measures them.
void MainFormTest::init() {
    form_ = new TMainForm;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
}

void MainFormTest::cleanup() {
    // The global MainForm must name the live window, and deleting the window must set it back to
    // null. A leftover pointer would outlive the window it refers to.
    QCOMPARE(MainForm, form_);
    delete form_;
    form_ = nullptr;
    QVERIFY(!MainForm);
}

// The designed size is 883×610, and the caption keeps its leading space. The flags require the
// minimize, maximize, system-menu and context-help buttons in the title bar.
void MainFormTest::windowHasItsDesignedSizeAndCaption() {
    QCOMPARE(form_->size(), QSize(883, 610));
    QCOMPARE(form_->windowTitle(), QString(" Tobolar"));
    QVERIFY(!form_->windowIcon().isNull());
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowContextHelpButtonHint));
}

// Captions are compared with their & mnemonics, so a changed access key fails here as well as a
// changed order.
void MainFormTest::menuBarHoldsTheMenusInOrder() {
    QStringList captions;
    for (const QAction* action : form_->menuBar()->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{"&Plik", "&Edycja", "Op&cje", "&Narzędzia", "&Widok", "P&omoc"}));
}

// Each row pairs a menu's object name with its entries in order. The two leading separators most
// menus start with are expected, and separatorsAreDrawn checks that they take room.
void MainFormTest::menusHoldTheirItems_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("Plik") << "MenuPlik"
                          << QStringList{"-",
                                         "-",
                                         "MenuOpen|&Otwórz|Ctrl+O|",
                                         "MenuNewFolder|Nowy &folder|F7|",
                                         "MenuNew|&Nowy plik|F4|",
                                         "MenuQuickView|Po&dgląd|F3|",
                                         "MenuRename|Z&mień nazwę|F2|",
                                         "-",
                                         "MenuRefresh|Odświ&eż|F5|",
                                         "-",
                                         "MenuAddArc|&Dodaj do archiwum|Alt+F5|",
                                         "MenuExtractArc|&Rozpakuj archiwum|Alt+F9|",
                                         "MenuSfx|Zrób archiwum SF&X|Shift+F5|",
                                         "MenuSfxToZip|Konwertuj z SFX na &ZIP|Shift+F9|",
                                         "MenuTestArchive|Te&stuj archiwum|F9|",
                                         "MenuViewArc|&Podgląd archiwum|Ctrl+P|",
                                         "MenuRepairArc|Napraw &archiwum|Ctrl+R|",
                                         "-",
                                         "MenuRenameDateTime|Zmiana daty/godziny - pliku|Ctrl+T|",
                                         "MenuProperties|&Właściwości|Alt+Return|",
                                         "-",
                                         "MenuExit|Za&kończ|F10|"};
    QTest::newRow("Edycja") << "MenuEdycja"
                            << QStringList{"-",
                                           "-",
                                           "MenuDelete|&Usuń|F8|",
                                           "-",
                                           "MenuFind|&Szukaj  ...|Shift+F3|",
                                           "-",
                                           "MenuCut|Wyt&nij|Ctrl+X|",
                                           "MenuCopy|&Kopiuj|Ctrl+C|",
                                           "MenuPaste|Wkl&ej|Ctrl+V|",
                                           "-",
                                           "MenuSelectAll|Zaznacz &wszystko|Ctrl+A|"};
    // In each Show/Hide pair the Show item carries the mark and the Hide item can take one, so
    // each part of the window starts out shown.
    QTest::newRow("Opcje") << "MenuOpcje"
                           << QStringList{"-",
                                          "-",
                                          "menu|MenuStyle|Styl ...",
                                          "-",
                                          "MenuCompress|&Kompresja ...||",
                                          "-",
                                          "MenuShowButtons|&Pokaż przyciski||x",
                                          "MenuHideButtons|&Ukryj przyciski||o",
                                          "MenuShowBtnFunctions|Pokaż klawisze &funkcyjne||x",
                                          "MenuHideBtnFunctions|Ukryj klawisze funkcyjne||o",
                                          "MenuShowTreeView|Pokaż &drzewo katalogów||x",
                                          "MenuHideTreeView|Ukryj drzewo katalogów||o",
                                          "-",
                                          "MenuShortCut|Pulpit ( utwórz &skrót )||"};
    // The submenu holds three pairs of choices. In each pair exactly one is marked by design: the
    // Windows XP style, normal buttons and normal scroll bars.
    QTest::newRow("Styl") << "MenuStyle"
                          << QStringList{"SubMenuNormal|&Normalny||o",
                                         "SubMenuWinXP|&Windows XP||x",
                                         "-",
                                         "SubMenuButtonsNormal|Przyciski nor&malne||x",
                                         "SubMenuButtonsFlat|Przyciski &flat||o",
                                         "-",
                                         "SubMenuNormalScrollBars|P&aski przewijania - normalne||x",
                                         "SubMenuFlatScrollBars|Pa&ski przewijania - flat||o"};
    QTest::newRow("Narzędzia") << "MenuNarzedzia"
                               << QStringList{"-",
                                              "-",
                                              "MenuConnectNetwork|&Połącz z dyskiem sieciowym||",
                                              "MenuDisconnectNetwork|&Rozłącz dysk sieciowy||",
                                              "-",
                                              "MenuFormatDiskiette|&Formatuj dyskietkę||",
                                              "MenuCopyDyskiette|&Kopuj dyskietkę||",
                                              "-",
                                              "MenuDosConsole|Linia poleceń &DOS|Ctrl+F10|"};
    QTest::newRow("Widok") << "MenuWidok"
                           << QStringList{"-",
                                          "-",
                                          "MenuLargeIco|&Duże ikony||o",
                                          "MenuSmallIco|&Małe ikony||o",
                                          "MenuListIco|Pokaż &listę||o",
                                          "MenuReportIco|Pokaż &szczegóły||x"};
    QTest::newRow("Pomoc") << "MenuPomoc"
                           << QStringList{"-",
                                          "-",
                                          "MenuAbout|I&nformacja ...||",
                                          "-",
                                          "MenuHelp|Obsługa &programu|F1|",
                                          "-",
                                          "MenuWebUpdate|&Sprawdź czy jest nowa wersja programu||"};
    // The tray menu has no leading separators but two adjacent ones before the exit item; both
    // must stay, as separatorsAreDrawn also checks.
    QTest::newRow("tray") << "PopupTrayIcon" << QStringList{"PopUpTrayShowZipFrm|&Otwórz||",
                                                            "-",
                                                            "PopUpTrayAbout|I&nformacja||",
                                                            "-",
                                                            "-",
                                                            "PopUpTrayExit|Za&kończ||"};
}

void MainFormTest::menusHoldTheirItems() {
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    // findChild searches the window's whole child tree by object name, so a submenu is found as
    // well as a top-level menu.
    auto* found = form_->findChild<QMenu*>(menu);
    QVERIFY(found);
    QCOMPARE(DescribeMenu(found), entries);
}

// Two actions of one window with the same shortcut are ambiguous: Qt then runs neither.
void MainFormTest::noTwoItemsShareAShortcut() {
    // Maps each key, in portable text, to the first action that claimed it. A second claim fails
    // and names both actions.
    QHash<QString, QString> owner;
    for (const QAction* action : form_->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            const QString text = key.toString(QKeySequence::PortableText);
            QVERIFY2(!owner.contains(text),
                     qPrintable(text + " on " + owner.value(text) + " and " + action->objectName()));
            owner.insert(text, action->objectName());
        }
    }
    // Properties answers both the main Return key and the keypad Enter key with Alt. Both
    // sequences take part in the uniqueness loop above, so neither may appear on another action.
    QCOMPARE(
        form_->MenuProperties->shortcuts(),
        (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)}));
}

// The x positions are inside PanelBtn, not the window. The wider gaps, such as 284 to 417, leave
// room between groups of buttons.
void MainFormTest::toolbarButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("left");
    QTest::newRow("BtnAddArc") << "BtnAddArc"
                               << "Dodaj do archiwum" << 0;
    QTest::newRow("BtnExtract") << "BtnExtract"
                                << "Rozpakuj archiwum" << 46;
    QTest::newRow("BtnSfx") << "BtnSfx"
                            << "Zrób archiwum SFX" << 92;
    QTest::newRow("BtnSfxToZip") << "BtnSfxToZip"
                                 << "Konwertuj z SFX na ZIP" << 137;
    QTest::newRow("BtnTestZip") << "BtnTestZip"
                                << "Testuj archiwum" << 182;
    QTest::newRow("BtnViewArc") << "BtnViewArc"
                                << "Podgląd archiwum" << 238;
    QTest::newRow("BtnRepair") << "BtnRepair"
                               << "Napraw archiwum" << 284;
    QTest::newRow("BtnDelete") << "BtnDelete"
                               << "Usuń" << 417;
    QTest::newRow("BtnCopyDiskiette") << "BtnCopyDiskiette"
                                      << "Kopiuj dyskietkę" << 495;
    QTest::newRow("BtnHelp") << "BtnHelp"
                             << "Pomoc" << 710;
    QTest::newRow("BtnExit") << "BtnExit"
                             << "Zakończ" << 823;
}

void MainFormTest::toolbarButtons() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(int, left);
    // The search is limited to PanelBtn, so a button with this name elsewhere in the window does
    // not pass.
    auto* button = form_->PanelBtn->findChild<QToolButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->x(), left);
    QCOMPARE(button->size(), QSize(45, 45));
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(!button->icon().isNull());
    // The icon must give a pixmap at 32×32, not merely be non-null.
    QVERIFY(!button->icon().pixmap(32, 32).isNull());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // Without auto-raise the button is drawn raised at all times, not only under the mouse.
    QVERIFY(!button->autoRaise());
}

// The buttons step by 108 from x = 2 up to F8 at 650. F10 sits at 766, 116 past F8, because it
// follows the right edge, as rightAnchoredButtonsFollowTheRightEdge shows.
void MainFormTest::functionKeyButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    QTest::newRow("F1") << "BtnF1"
                        << "F1  Pomoc" << 2;
    QTest::newRow("F3") << "BtnF3"
                        << "F3  Podgląd" << 110;
    QTest::newRow("F4") << "BtnF4"
                        << "F4  Edycja" << 218;
    QTest::newRow("Alt+F5") << "BtnAltF5"
                            << "Alt+F5  Spakuj" << 326;
    QTest::newRow("Alt+F9") << "BtnAltF9"
                            << "Alt+F9  Rozpakuj" << 434;
    QTest::newRow("F7") << "BtnF7"
                        << "F7  Nowy Folder" << 542;
    QTest::newRow("F8") << "BtnF8"
                        << "F8  Usuń" << 650;
    QTest::newRow("F10") << "BtnF10"
                         << "F10  Koniec" << 766;
}

void MainFormTest::functionKeyButtons() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, left);
    // Every function-key button is 105×22 and bold.
    auto* button = form_->PanelBottom->findChild<QToolButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->x(), left);
    QCOMPARE(button->size(), QSize(105, 22));
    QVERIFY(button->font().bold());
    // The caption fits the designed width, in the same font on every function-key button.
    QVERIFY(button->fontMetrics().horizontalAdvance(caption) < button->width());
    // Comparing each button's font with F1's catches a single button whose font was set on its
    // own.
    QCOMPARE(button->font(), form_->BtnF1->font());
    // No tooltip is expected, since the caption already names the key and the command.
    QVERIFY(button->toolTip().isEmpty());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
}

void MainFormTest::rightAnchoredButtonsFollowTheRightEdge() {
    // Growing the width from 883 to 1000 adds 117. QTRY waits until the layout has applied the new
    // width to the toolbar.
    form_->resize(1000, 700);
    QTRY_COMPARE(form_->PanelBtn->width(), 1000);
    // The anchored buttons move by exactly the added width, keeping their distance to the right
    // edge; for example, Exit goes from 823 to 823 + 117 = 940.
    QCOMPARE(form_->BtnExit->x(), 823 + 117);
    QCOMPARE(form_->BtnHelp->x(), 710 + 117);
    QCOMPARE(form_->BtnF10->x(), 766 + 117);
    // The others stay where they were placed.
    QCOMPARE(form_->BtnCopyDiskiette->x(), 495);
    QCOMPARE(form_->BtnF8->x(), 650);
}

void MainFormTest::panelsHaveTheirDesignedHeights() {
    // The fixed heights are 50 for the toolbar, 19 for the path bar and 28 for the function-key
    // bar. The panes take what is left.
    QCOMPARE(form_->PanelBtn->height(), 50);
    QCOMPARE(form_->PanelPath->height(), 19);
    QCOMPARE(form_->PanelBottom->height(), 28);
    // Top to bottom: toolbar, panes, path bar, function keys, status bar.
    const int y[] = {
        form_->PanelBtn->mapTo(form_, QPoint()).y(), form_->PanelClient->mapTo(form_, QPoint()).y(),
        form_->PanelPath->mapTo(form_, QPoint()).y(), form_->PanelBottom->mapTo(form_, QPoint()).y(),
        form_->StatusBar->mapTo(form_, QPoint()).y()};
    // is_sorted allows equal neighbours, so this checks order only. The height check on the next
    // line keeps the panes from collapsing.
    QVERIFY(std::is_sorted(std::begin(y), std::end(y)));
    QVERIFY(form_->PanelClient->height() > 300);
}

void MainFormTest::explorerPanesAndDivider() {
    // The tree pane is 188 wide and the divider 15. The file pane takes the rest, so the three
    // widths add up to the splitter's width.
    QCOMPARE(form_->PanelLeft->width(), 188);
    QCOMPARE(form_->PanelCenterFileExplorers->objectName(), QString("PanelCenterFileExplorers"));
    QCOMPARE(form_->PanelCenterFileExplorers->width(), 15);
    QVERIFY(form_->PanelRight->x() > form_->PanelLeft->x());
    QCOMPARE(form_->PanelRight->width() + 188 + 15, form_->SplitterExplorers->width());
    // The divider goes away with the tree pane.
    form_->PanelLeft->hide();
    // The divider is hidden as a result of hiding the tree pane, which may happen only after
    // events are processed; hence QTRY.
    QTRY_VERIFY(form_->PanelCenterFileExplorers->isHidden());
}

void MainFormTest::pathBar() {
    QVERIFY(form_->LabelPath->font().bold());
    // The path label keeps a fixed width of 1557, wider than the window. LabelLeft is hidden yet
    // keeps its width of 190.
    QCOMPARE(form_->LabelPath->width(), 1557);
    QVERIFY(form_->LabelLeft->isHidden());
    QCOMPARE(form_->LabelLeft->width(), 190);
}

void MainFormTest::statusBarHasSevenPanels() {
    // Only direct QLabel children are counted, so labels nested deeper in the status bar do not
    // change the count.
    const QList<QLabel*> panels = form_->StatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), TMainForm::StatusPanelCount);
    // The first six panels have fixed widths. The seventh only has a minimum of 50, so it may take
    // the remaining room.
    const int widths[] = {1, 480, 20, 80, 20, 65};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(form_->StatusPanel(i)->width(), widths[i]);
    QVERIFY(form_->StatusPanel(6)->width() >= 50);
    // Panels 3 and 5 are centred, while the wide message panel 1 is not.
    QVERIFY(form_->StatusPanel(3)->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(form_->StatusPanel(5)->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(!form_->StatusPanel(1)->alignment().testFlag(Qt::AlignHCenter));
    // Panels stand left to right in their order.
    for (int i = 1; i < TMainForm::StatusPanelCount; ++i)
        QVERIFY(form_->StatusPanel(i)->x() > form_->StatusPanel(i - 1)->x());
}

// Each showing grows a red frame to the window, forwards, while the window stays invisible.
void MainFormTest::showingRunsTheRedFrameEffect() {
    TkvSmoothShow* effect = form_->kvSmoothShow;
    // The effect started by init's show must end first, within 5 s. While idle, the window has no
    // mask.
    QVERIFY(QTest::qWaitFor([&] { return !effect->Running(); }, 5000));
    QVERIFY(form_->mask().isEmpty());
    form_->hide();
    form_->show();
    // Hiding and showing again restarts the effect right away. The non-empty mask checked below is
    // what keeps the window unseen while it runs.
    QVERIFY(effect->Running());
    QCOMPARE(effect->Control(), form_);
    QCOMPARE(effect->Color(), QColor(Qt::red));
    QVERIFY(!effect->Reverse());
    QCOMPARE(effect->Delay(), 50);
    QVERIFY(!form_->mask().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !effect->Running(); }, 5000));
    // When the effect ends, its frame has grown to the window's frame geometry and the mask is
    // cleared, so the window becomes visible.
    QCOMPARE(effect->FrameRect(), form_->frameGeometry());
    QVERIFY(form_->mask().isEmpty());
}

// With the "Windows XP" mark (the design's) the menu bar, every menu and the tray menu draw in the
// flat look with gradient, flat border and system colours; "Normalny" gives them the platform's back.
void MainFormTest::menusTakeTheStylingOfTheWindowsXPStyle() {
    // The check mark on "Windows XP" in the Styl menu corresponds to the styling object being
    // active, with icons 24 wide.
    const TkvXPMenu* styling = form_->kvXPMenu;
    QVERIFY(styling->Active());
    QVERIFY(styling->Gradient());
    QVERIFY(styling->FlatMenu());
    QVERIFY(styling->UseSystemColors());
    QCOMPARE(styling->IconWidth(), 24);
    const QList<QWidget*> menus = {form_->menuBar(), form_->MenuPlik, form_->MenuStyle, form_->PopupTrayIcon};
    for (const QWidget* menu : menus)
        QVERIFY2(menu->style() == styling, qPrintable(menu->objectName()));
    // The click handlers are called directly. Going to Normal and back must move every listed
    // widget both ways, including the tray menu and a submenu.
    form_->SubMenuNormalClick();
    for (const QWidget* menu : menus)
        QVERIFY2(menu->style() == QApplication::style(), qPrintable(menu->objectName()));
    form_->SubMenuWinXPClick();
    for (const QWidget* menu : menus)
        QVERIFY2(menu->style() == styling, qPrintable(menu->objectName()));
}

// Qt folds leading and repeated separators away unless told not to; each one placed must take room.
void MainFormTest::separatorsAreDrawn() {
    // The tray menu and each top-level menu are checked. The Styl submenu has no separators before
    // its first item, so its two inner separators are not covered here.
    QList<QMenu*> menus{form_->PopupTrayIcon};
    for (const QAction* action : form_->menuBar()->actions())
        menus << action->menu();
    for (QMenu* menu : menus) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                QVERIFY2(menu->actionGeometry(action).height() > 0, qPrintable(menu->objectName()));
        }
    }
}

void MainFormTest::ctrlASelectsEveryItemOfTheList() {
    // The folder and its three empty files are removed when this case returns.
    QTemporaryDir folder;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TLsFilelistView28* list = form_->LsFilelistView28;
    list->SetDirectory(folder.path());
    // At least 3, since the list may add an entry leading to the parent folder beside the files.
    QTRY_VERIFY(list->ItemCount() >= 3);
    form_->activateWindow();
    // Key events reach the view only once the window is active and the view has the focus, so both
    // steps come before the key press.
    QTRY_VERIFY(form_->isActiveWindow());
    list->CurrentView()->setFocus();
    QTest::keyClick(list->CurrentView(), Qt::Key_A, Qt::ControlModifier);
    // Every file and folder; the way up to the parent folder is no item to act on.
    for (int i = 0; i < list->ItemCount(); ++i)
        QCOMPARE(list->ItemSelected(i), list->Item(i).Kind != TListItemKind::Parent);
}

void MainFormTest::trayOpenRestoresTheStateBeforeMinimizing() {
    // The maximized pass runs first, so the second pass also checks that showNormal undoes a
    // maximized state before minimizing.
    for (const bool maximized : {true, false}) {
        if (maximized)
            form_->showMaximized();
        else
            form_->showNormal();
        QTRY_COMPARE(form_->isMaximized(), maximized);
        form_->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(form_->isMinimized());
        // The tray "open" item must bring the window back to whichever state it had before it was
        // minimized, not always to normal.
        form_->PopUpTrayShowZipFrm->trigger();
        QTRY_VERIFY(!form_->isMinimized());
        QCOMPARE(form_->isMaximized(), maximized);
    }
}

// QTEST_MAIN supplies main for this test. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
