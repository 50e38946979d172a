/*
 * Builds the program's main window and routes its menu items, toolbar buttons and function-key
 * buttons to the command units. The constructor creates the toolbar, the linked folder tree and
 * file list, the path bar, the function-key bar, the status bar, the menus, the tray icon and the
 * styling components; FormCreate then opens the settings store and loads it. Stored check marks
 * only set the menu; FormShow turns them into layout on each non-spontaneous show, and
 * FocusWindowChanged reloads the stored state through FormActivate. SaveSettings writes everything
 * back on exit, on close and on some style changes. MainForm points at the live window.
 */
#include "FrmMain.h"

#include "SettingsStore.h"
#include "WindowPlacement.h"
#include "commands/CompressZip.h"
#include "explorer/ExplorerRoots.h"
#include "explorer/LsDirTree21.h"
#include "explorer/LsFilelistView28.h"
#include "kvZipMstr.h"
#include "options/FrmOption.h"
#include "platform/ProgramInfo.h"
#include "rar/CompUnRar.h"
#include "tools/FrmAbout.h"
#include "tools/FrmFileDate.h"
#include "tools/FrmFind.h"
#include "tools/FrmNetwork.h"
#include "tools/FrmNewFolderDlg.h"
#include "tools/FrmProperties.h"
#include "tools/RemovableMedia.h"
#include "tools/kvHelp.h"
#include "update/FrmMainUpdate.h"
#include "viewer/FrmArcView.h"
#include "widgets/Task.h"
#include "widgets/kvSmoothShow.h"
#include "widgets/kvXPMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The window as designed; the toolbar and function-key buttons are placed for this width.
constexpr int kDesignWidth = 883;
constexpr int kDesignHeight = 610;

// The toolbar buttons are centred vertically by integer division: (50 - 45) / 2 puts them at y =
// 2.
constexpr int kToolbarHeight = 50;
constexpr int kToolbarButtonSize = 45;
constexpr int kToolbarIconSize = 32;
// With the 15-pixel divider these give the splitter's first sizes: 188 for the tree and 883 - 188
// - 15 = 680 for the list.
constexpr int kTreePanelWidth = 188;
constexpr int kDividerWidth = 15;
// Both path labels sit at (1, 1) and are 19 - 2 = 17 pixels high, inside the bar's single-line
// border.
constexpr int kPathBarHeight = 19;
constexpr int kPathLabelWidth = 1557;
constexpr int kPathLeftLabelWidth = 190;
// Function-key buttons are centred the same way: (28 - 22) / 2 = 3.
constexpr int kFunctionBarHeight = 28;
constexpr int kFunctionButtonWidth = 105;
constexpr int kFunctionButtonHeight = 22;

// Width in pixels and text alignment of one status-bar panel.
struct TStatusPanelDesign {
    int width;
    Qt::Alignment alignment;
};
// One row per panel, in status-bar order; GetStatistics writes into panel 1. Every width is fixed
// except the last one, which is only a minimum.
constexpr std::array<TStatusPanelDesign, TMainForm::StatusPanelCount> kStatusPanels = {{
    {1, Qt::AlignLeft},
    {480, Qt::AlignLeft},
    {20, Qt::AlignLeft},
    {80, Qt::AlignHCenter},
    {20, Qt::AlignLeft},
    {65, Qt::AlignHCenter},
    {50, Qt::AlignLeft},
}};

// A panel whose children stay where they were placed for the designed width, except those anchored
// to the right edge, which keep their distance to it when the window is resized.
class TAnchoredPanel : public QFrame {
public:
    explicit TAnchoredPanel(QWidget* parent) : QFrame(parent) {}

    // Must run after the child is placed at its designed x, because the distance is taken from the
    // designed width rather than the current one. BtnExit at x = 823 keeps 883 - 823 = 60, so in a
    // 1000-pixel panel it moves to 940.
    void AnchorRight(QWidget* child) { anchored_.emplace_back(child, kDesignWidth - child->x()); }

protected:
    // The base handler runs first; each anchored child then moves only horizontally and keeps its
    // y.
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        for (const auto& [child, distance] : anchored_)
            child->move(width() - distance, child->y());
    }

private:
    // Children of this panel paired with their distance from its right edge; the panel only points
    // at them, and Qt's parent ownership deletes them.
    std::vector<std::pair<QWidget*, int>> anchored_;
};

// The function-key buttons have their designed width; with a wide desktop font their captions' font
// shrinks, the same for all of them, until every caption fits, rather than being cut off.
void FitCaptionFonts(std::initializer_list<QToolButton*> buttons, int width) {
    // Eight pixels are left for the button's own margins: with a width of 105, a caption fits
    // while its advance is at most 97.
    constexpr int padding = 8;
    constexpr qreal smallestPointSize = 6.0;
    // The starting font is the first button's, so the list must not be empty; every button ends up
    // with the same font.
    QFont font = (*buttons.begin())->font();
    auto fits = [&] {
        const QFontMetrics fm(font);
        return std::all_of(buttons.begin(), buttons.end(), [&](QToolButton* b) {
            return fm.horizontalAdvance(b->text()) + padding <= width;
        });
    };
    // Steps down by half a point and stops at 6 points: a 9-point font tries 8.5, 8, 7.5 and so
    // on, and keeps 6 even if a caption still does not fit.
    while (!fits() && font.pointSizeF() - 0.5 >= smallestPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (QToolButton* button : buttons)
        button->setFont(font);
}

// Every panel of the window has a single-line border.
void SetPanelBorder(QFrame* panel) {
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
}

} // namespace

// Set by the constructor and cleared by the destructor, but only while it still points at the
// window being destroyed.
TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(tr(" Tobolar"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/tobolar.svg")));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    // Each of these sets the panel pointer that the column takes next, so they must run before the
    // addWidget calls.
    CreateToolbar();
    CreateExplorerPanes();
    CreatePathBar();
    CreateFunctionKeyBar();
    column->addWidget(PanelBtn);
    // Only the explorer panes have a stretch factor, so they take every pixel the fixed-height
    // bars leave.
    column->addWidget(PanelClient, 1);
    column->addWidget(PanelPath);
    column->addWidget(PanelBottom);
    CreateStatusBar();
    CreateMenus();
    CreateTrayIcon();
    CreateComponents();

    // The size is set before centring because CentreOnScreen works from the window's current rect.
    resize(kDesignWidth, kDesignHeight);
    CentreOnScreen();
    // The panes exist by now, so their callbacks can be bound to this window.
    ConnectFilePanel();
    // Activation of this window is judged from the application's focus window rather than from its
    // own window events; see FocusWindowChanged.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TMainForm::FocusWindowChanged);
    // Runs last: it loads the stored geometry, which replaces the centred position whenever the
    // two differ.
    FormCreate();
}

TMainForm::~TMainForm() {
    // Runs in the destructor body, before the base class deletes the child widgets, so the panes
    // are still alive when their callbacks and links are cleared.
    FormDestroy();
    DisconnectFilePanel();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::CentreOnScreen() {
    // Moves the window so its rect's centre meets the centre of the available area. On a 1920 by
    // 1040 area that centre is (959, 519) and the window's is (441, 304), so the window goes to
    // (518, 215). Without a primary screen it stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// ---- building the window

QToolButton* TMainForm::AddToolbarButton(const char* name, const QString& hint, const QString& icon, int left,
                                         THandler handler) {
    // The button is placed absolutely on PanelBtn, which must already exist, and gets y = 2. The
    // connection uses the window as context, so it ends with the window.
    auto* button = new QToolButton(PanelBtn);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(left, (kToolbarHeight - kToolbarButtonSize) / 2, kToolbarButtonSize,
                        kToolbarButtonSize);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

void TMainForm::CreateToolbar() {
    // The x positions are fixed for the 883-pixel design width; the toolbar has no layout.
    auto* panel = new TAnchoredPanel(this);
    PanelBtn = panel;
    PanelBtn->setObjectName(QStringLiteral("PanelBtn"));
    SetPanelBorder(PanelBtn);
    PanelBtn->setFixedHeight(kToolbarHeight);

    BtnAddArc = AddToolbarButton("BtnAddArc", tr("Dodaj do archiwum"), QStringLiteral(":/icons/add.svg"), 0,
                                 &TMainForm::MenuAddArcClick);
    BtnExtract = AddToolbarButton("BtnExtract", tr("Rozpakuj archiwum"),
                                  QStringLiteral(":/icons/extract.svg"), 46, &TMainForm::MenuExtractArcClick);
    BtnSfx = AddToolbarButton("BtnSfx", tr("Zrób archiwum SFX"), QStringLiteral(":/icons/sfx.svg"), 92,
                              &TMainForm::MenuSfxClick);
    BtnSfxToZip =
        AddToolbarButton("BtnSfxToZip", tr("Konwertuj z SFX na ZIP"), QStringLiteral(":/icons/sfxtozip.svg"),
                         137, &TMainForm::MenuSfxToZipClick);
    BtnTestZip = AddToolbarButton("BtnTestZip", tr("Testuj archiwum"), QStringLiteral(":/icons/test.svg"),
                                  182, &TMainForm::MenuTestArchiveClick);
    BtnViewArc = AddToolbarButton("BtnViewArc", tr("Podgląd archiwum"), QStringLiteral(":/icons/view.svg"),
                                  238, &TMainForm::MenuViewArcClick);
    BtnRepair = AddToolbarButton("BtnRepair", tr("Napraw archiwum"), QStringLiteral(":/icons/repair.svg"),
                                 284, &TMainForm::MenuRepairArcClick);
    BtnDelete = AddToolbarButton("BtnDelete", tr("Usuń"), QStringLiteral(":/icons/delete.svg"), 417,
                                 &TMainForm::MenuDeleteClick);
    BtnCopyDiskiette =
        AddToolbarButton("BtnCopyDiskiette", tr("Kopiuj dyskietkę"), QStringLiteral(":/icons/floppy.svg"),
                         495, &TMainForm::MenuCopyDyskietteClick);
    BtnHelp = AddToolbarButton("BtnHelp", tr("Pomoc"), QStringLiteral(":/icons/help.svg"), 710,
                               &TMainForm::MenuHelpClick);
    BtnExit = AddToolbarButton("BtnExit", tr("Zakończ"), QStringLiteral(":/icons/exit.svg"), 823,
                               &TMainForm::MenuExitClick);
    // Only Help and Exit follow the right edge, staying 883 - 710 = 173 and 883 - 823 = 60 pixels
    // from it.
    panel->AnchorRight(BtnHelp);
    panel->AnchorRight(BtnExit);
}

void TMainForm::CreateExplorerPanes() {
    PanelClient = new QFrame(this);
    PanelClient->setObjectName(QStringLiteral("PanelClient"));
    PanelClient->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    SplitterExplorers = new QSplitter(Qt::Horizontal, PanelClient);
    SplitterExplorers->setObjectName(QStringLiteral("SplitterExplorers"));
    // Dragging the divider cannot shrink either pane to nothing.
    SplitterExplorers->setChildrenCollapsible(false);
    // The handle width must match kDividerWidth, which is subtracted in the first sizes below.
    SplitterExplorers->setHandleWidth(kDividerWidth);

    PanelLeft = new QFrame(SplitterExplorers);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    SetPanelBorder(PanelLeft);
    new QHBoxLayout(PanelLeft);
    PanelLeft->layout()->setContentsMargins(0, 0, 0, 0);

    PanelRight = new QFrame(SplitterExplorers);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    SetPanelBorder(PanelRight);
    new QHBoxLayout(PanelRight);
    PanelRight->layout()->setContentsMargins(0, 0, 0, 0);

    // The tree fills its pane, so it follows when the divider is dragged.
    LsDirTree21 = new TLsDirTree21(PanelLeft);
    LsDirTree21->setObjectName(QStringLiteral("LsDirTree21"));
    PanelLeft->layout()->addWidget(LsDirTree21);
    LsFilelistView28 = new TLsFilelistView28(PanelRight);
    LsFilelistView28->setObjectName(QStringLiteral("LsFilelistView28"));
    PanelRight->layout()->addWidget(LsFilelistView28);
    // The tree and the list each keep a pointer to the other; DisconnectFilePanel clears both when
    // the window is taken down.
    LsDirTree21->SetFileList(LsFilelistView28);
    LsFilelistView28->SetDirTree(LsDirTree21);
    setTabOrder(LsDirTree21, LsFilelistView28);

    SplitterExplorers->addWidget(PanelLeft);
    SplitterExplorers->addWidget(PanelRight);
    // Only the list pane grows or shrinks when the window is resized; the tree keeps its width.
    SplitterExplorers->setStretchFactor(0, 0);
    SplitterExplorers->setStretchFactor(1, 1);
    SplitterExplorers->setSizes({kTreePanelWidth, kDesignWidth - kTreePanelWidth - kDividerWidth});
    // The divider between the panes is the splitter's handle; it hides together with the tree pane.
    PanelCenterFileExplorers = SplitterExplorers->handle(1);
    PanelCenterFileExplorers->setObjectName(QStringLiteral("PanelCenterFileExplorers"));

    auto* layout = new QHBoxLayout(PanelClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SplitterExplorers);
}

void TMainForm::CreatePathBar() {
    PanelPath = new QFrame(this);
    PanelPath->setObjectName(QStringLiteral("PanelPath"));
    SetPanelBorder(PanelPath);
    PanelPath->setFixedHeight(kPathBarHeight);

    // The height left inside the bar's one-pixel border at the top and bottom.
    const int inner = kPathBarHeight - 2;
    LabelLeft = new QLabel(PanelPath);
    LabelLeft->setObjectName(QStringLiteral("LabelLeft"));
    LabelLeft->setGeometry(1, 1, kPathLeftLabelWidth, inner);
    LabelLeft->hide();

    // The label is wider than any window and clipped by the bar; the folder shown in it is shortened
    // to fit its width.
    LabelPath = new QLabel(PanelPath);
    LabelPath->setObjectName(QStringLiteral("LabelPath"));
    QFont bold = LabelPath->font();
    bold.setBold(true);
    LabelPath->setFont(bold);
    LabelPath->setGeometry(1, 1, kPathLabelWidth, inner);
}

QToolButton* TMainForm::AddFunctionKeyButton(const char* name, const QString& caption, int left,
                                             THandler handler) {
    // Placed by the same rule as the toolbar buttons, on PanelBottom, at y = 3. The caption is
    // made bold here, and FitCaptionFonts later starts from that bold font.
    auto* button = new QToolButton(PanelBottom);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(left, (kFunctionBarHeight - kFunctionButtonHeight) / 2, kFunctionButtonWidth,
                        kFunctionButtonHeight);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

void TMainForm::CreateFunctionKeyBar() {
    auto* panel = new TAnchoredPanel(this);
    PanelBottom = panel;
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    SetPanelBorder(PanelBottom);
    PanelBottom->setFixedHeight(kFunctionBarHeight);

    // The keys named on the buttons work through the menu shortcuts; the buttons only click.
    BtnF1 = AddFunctionKeyButton("BtnF1", tr("F1  Pomoc"), 2, &TMainForm::MenuHelpClick);
    // Buttons are spaced 108 pixels apart starting at x = 2, each 105 wide, leaving 3 pixels
    // between them; F10 stands apart at 766.
    BtnF3 = AddFunctionKeyButton("BtnF3", tr("F3  Podgląd"), 110, &TMainForm::MenuQuickViewClick);
    BtnF4 = AddFunctionKeyButton("BtnF4", tr("F4  Edycja"), 218, &TMainForm::MenuNewClick);
    BtnAltF5 = AddFunctionKeyButton("BtnAltF5", tr("Alt+F5  Spakuj"), 326, &TMainForm::MenuAddArcClick);
    BtnAltF9 = AddFunctionKeyButton("BtnAltF9", tr("Alt+F9  Rozpakuj"), 434, &TMainForm::MenuExtractArcClick);
    BtnF7 = AddFunctionKeyButton("BtnF7", tr("F7  Nowy Folder"), 542, &TMainForm::MenuNewFolderClick);
    BtnF8 = AddFunctionKeyButton("BtnF8", tr("F8  Usuń"), 650, &TMainForm::MenuDeleteClick);
    BtnF10 = AddFunctionKeyButton("BtnF10", tr("F10  Koniec"), 766, &TMainForm::MenuExitClick);
    // Runs after every caption and bold font is set, so the shared size is chosen for the longest
    // caption.
    FitCaptionFonts({BtnF1, BtnF3, BtnF4, BtnAltF5, BtnAltF9, BtnF7, BtnF8, BtnF10}, kFunctionButtonWidth);
    // F10 keeps 883 - 766 = 117 pixels to the right edge.
    panel->AnchorRight(BtnF10);
}

void TMainForm::CreateStatusBar() {
    // Each panel is a sunken label. All but the last have a fixed width and no stretch, so the
    // last one, at least 50 pixels wide, takes the rest of the bar.
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    for (int i = 0; i < StatusPanelCount; ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setAlignment(kStatusPanels[i].alignment | Qt::AlignVCenter);
        const bool last = i == StatusPanelCount - 1;
        if (last)
            panel->setMinimumWidth(kStatusPanels[i].width);
        else
            panel->setFixedWidth(kStatusPanels[i].width);
        // The last panel takes what the others leave.
        StatusBar->addWidget(panel, last ? 1 : 0);
        // Kept by index for StatusPanel.
        statusPanels_[i] = panel;
    }
}

// ---- menus

QMenu* TMainForm::AddMenu(const char* name, const QString& caption) {
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    // Every top-level menu begins with two separators; Qt would fold them away.
    menu->setSeparatorsCollapsible(false);
    menu->addSeparator();
    menu->addSeparator();
    return menu;
}

QAction* TMainForm::AddItem(QMenu* menu, const char* name, const QString& caption, THandler handler,
                            const QKeySequence& shortcut) {
    // The shortcut is set even when empty, which leaves the item without one; the handler runs on
    // every trigger, whether from the menu or the key.
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, handler);
    return item;
}

QActionGroup* TMainForm::CheckGroup(std::initializer_list<QAction*> items, QAction* checked) {
    // The group is owned by the window. With the exclusive policy, checking any item unchecks the
    // others, which is why each layout handler only needs to call setChecked(true) on its own
    // item.
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* item : items) {
        item->setCheckable(true);
        group->addAction(item);
    }
    // This first mark is the default, because LoadWindowSettings falls back to the current mark
    // when a value is not stored.
    checked->setChecked(true);
    return group;
}

void TMainForm::CreateMenus() {
    // The menus are created in the order they appear on the bar.
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    CreateFileMenu();
    CreateEditMenu();
    CreateOptionsMenu();
    CreateToolsMenu();
    CreateViewMenu();
    CreateHelpMenu();
}

void TMainForm::CreateFileMenu() {
    MenuPlik = AddMenu("MenuPlik", tr("&Plik"));
    // The F-key shortcuts here match the captions of the function-key buttons, which only click
    // the same handlers.
    MenuOpen = AddItem(MenuPlik, "MenuOpen", tr("&Otwórz"), &TMainForm::MenuOpenClick, Qt::CTRL | Qt::Key_O);
    MenuNewFolder =
        AddItem(MenuPlik, "MenuNewFolder", tr("Nowy &folder"), &TMainForm::MenuNewFolderClick, Qt::Key_F7);
    MenuNew = AddItem(MenuPlik, "MenuNew", tr("&Nowy plik"), &TMainForm::MenuNewClick, Qt::Key_F4);
    MenuQuickView =
        AddItem(MenuPlik, "MenuQuickView", tr("Po&dgląd"), &TMainForm::MenuQuickViewClick, Qt::Key_F3);
    MenuRename = AddItem(MenuPlik, "MenuRename", tr("Z&mień nazwę"), &TMainForm::MenuRenameClick, Qt::Key_F2);
    MenuPlik->addSeparator();
    MenuRefresh = AddItem(MenuPlik, "MenuRefresh", tr("Odświ&eż"), &TMainForm::MenuRefreshClick, Qt::Key_F5);
    MenuPlik->addSeparator();
    MenuAddArc = AddItem(MenuPlik, "MenuAddArc", tr("&Dodaj do archiwum"), &TMainForm::MenuAddArcClick,
                         Qt::ALT | Qt::Key_F5);
    MenuExtractArc = AddItem(MenuPlik, "MenuExtractArc", tr("&Rozpakuj archiwum"),
                             &TMainForm::MenuExtractArcClick, Qt::ALT | Qt::Key_F9);
    MenuSfx = AddItem(MenuPlik, "MenuSfx", tr("Zrób archiwum SF&X"), &TMainForm::MenuSfxClick,
                      Qt::SHIFT | Qt::Key_F5);
    MenuSfxToZip = AddItem(MenuPlik, "MenuSfxToZip", tr("Konwertuj z SFX na &ZIP"),
                           &TMainForm::MenuSfxToZipClick, Qt::SHIFT | Qt::Key_F9);
    MenuTestArchive = AddItem(MenuPlik, "MenuTestArchive", tr("Te&stuj archiwum"),
                              &TMainForm::MenuTestArchiveClick, Qt::Key_F9);
    MenuViewArc = AddItem(MenuPlik, "MenuViewArc", tr("&Podgląd archiwum"), &TMainForm::MenuViewArcClick,
                          Qt::CTRL | Qt::Key_P);
    MenuRepairArc = AddItem(MenuPlik, "MenuRepairArc", tr("Napraw &archiwum"), &TMainForm::MenuRepairArcClick,
                            Qt::CTRL | Qt::Key_R);
    MenuPlik->addSeparator();
    MenuRenameDateTime = AddItem(MenuPlik, "MenuRenameDateTime", tr("Zmiana daty/godziny - pliku"),
                                 &TMainForm::MenuRenameDateTimeClick, Qt::CTRL | Qt::Key_T);
    MenuProperties = AddItem(MenuPlik, "MenuProperties", tr("&Właściwości"), &TMainForm::MenuPropertiesClick,
                             Qt::ALT | Qt::Key_Return);
    // Enter on the keypad opens the properties as well.
    MenuProperties->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    MenuPlik->addSeparator();
    MenuExit = AddItem(MenuPlik, "MenuExit", tr("Za&kończ"), &TMainForm::MenuExitClick, Qt::Key_F10);
}

void TMainForm::CreateEditMenu() {
    MenuEdycja = AddMenu("MenuEdycja", tr("&Edycja"));
    MenuDelete = AddItem(MenuEdycja, "MenuDelete", tr("&Usuń"), &TMainForm::MenuDeleteClick, Qt::Key_F8);
    MenuEdycja->addSeparator();
    MenuFind = AddItem(MenuEdycja, "MenuFind", tr("&Szukaj  ..."), &TMainForm::MenuFindClick,
                       Qt::SHIFT | Qt::Key_F3);
    MenuEdycja->addSeparator();
    MenuCut = AddItem(MenuEdycja, "MenuCut", tr("Wyt&nij"), &TMainForm::MenuCutClick, Qt::CTRL | Qt::Key_X);
    MenuCopy =
        AddItem(MenuEdycja, "MenuCopy", tr("&Kopiuj"), &TMainForm::MenuCopyClick, Qt::CTRL | Qt::Key_C);
    MenuPaste =
        AddItem(MenuEdycja, "MenuPaste", tr("Wkl&ej"), &TMainForm::MenuPasteClick, Qt::CTRL | Qt::Key_V);
    MenuEdycja->addSeparator();
    MenuSelectAll = AddItem(MenuEdycja, "MenuSelectAll", tr("Zaznacz &wszystko"),
                            &TMainForm::MenuSelectAllClick, Qt::CTRL | Qt::Key_A);
}

void TMainForm::CreateOptionsMenu() {
    MenuOpcje = AddMenu("MenuOpcje", tr("Op&cje"));

    // A plain submenu added with addMenu rather than AddMenu, so it has no leading separators.
    MenuStyle = MenuOpcje->addMenu(tr("Styl ..."));
    MenuStyle->setObjectName(QStringLiteral("MenuStyle"));
    SubMenuNormal = AddItem(MenuStyle, "SubMenuNormal", tr("&Normalny"), &TMainForm::SubMenuNormalClick);
    SubMenuWinXP = AddItem(MenuStyle, "SubMenuWinXP", tr("&Windows XP"), &TMainForm::SubMenuWinXPClick);
    MenuStyle->addSeparator();
    SubMenuButtonsNormal = AddItem(MenuStyle, "SubMenuButtonsNormal", tr("Przyciski nor&malne"),
                                   &TMainForm::SubMenuButtonsNormalClick);
    SubMenuButtonsFlat =
        AddItem(MenuStyle, "SubMenuButtonsFlat", tr("Przyciski &flat"), &TMainForm::SubMenuButtonsFlatClick);
    MenuStyle->addSeparator();
    SubMenuNormalScrollBars =
        AddItem(MenuStyle, "SubMenuNormalScrollBars", tr("P&aski przewijania - normalne"),
                &TMainForm::SubMenuNormalScrollBarsClick);
    SubMenuFlatScrollBars = AddItem(MenuStyle, "SubMenuFlatScrollBars", tr("Pa&ski przewijania - flat"),
                                    &TMainForm::SubMenuFlatScrollBarsClick);
    // Defaults for a first run: Windows XP menus, normal buttons and normal scroll bars.
    CheckGroup({SubMenuNormal, SubMenuWinXP}, SubMenuWinXP);
    CheckGroup({SubMenuButtonsNormal, SubMenuButtonsFlat}, SubMenuButtonsNormal);
    CheckGroup({SubMenuNormalScrollBars, SubMenuFlatScrollBars}, SubMenuNormalScrollBars);

    MenuOpcje->addSeparator();
    MenuCompress = AddItem(MenuOpcje, "MenuCompress", tr("&Kompresja ..."), &TMainForm::MenuCompressClick);
    MenuOpcje->addSeparator();
    MenuShowButtons =
        AddItem(MenuOpcje, "MenuShowButtons", tr("&Pokaż przyciski"), &TMainForm::MenuShowButtonsClick);
    MenuHideButtons =
        AddItem(MenuOpcje, "MenuHideButtons", tr("&Ukryj przyciski"), &TMainForm::MenuHideButtonsClick);
    MenuShowBtnFunctions = AddItem(MenuOpcje, "MenuShowBtnFunctions", tr("Pokaż klawisze &funkcyjne"),
                                   &TMainForm::MenuShowBtnFunctionsClick);
    MenuHideBtnFunctions = AddItem(MenuOpcje, "MenuHideBtnFunctions", tr("Ukryj klawisze funkcyjne"),
                                   &TMainForm::MenuHideBtnFunctionsClick);
    MenuShowTreeView = AddItem(MenuOpcje, "MenuShowTreeView", tr("Pokaż &drzewo katalogów"),
                               &TMainForm::MenuShowTreeViewClick);
    MenuHideTreeView = AddItem(MenuOpcje, "MenuHideTreeView", tr("Ukryj drzewo katalogów"),
                               &TMainForm::MenuHideTreeViewClick);
    // By default the toolbar, the function keys and the tree are all shown.
    CheckGroup({MenuShowButtons, MenuHideButtons}, MenuShowButtons);
    CheckGroup({MenuShowBtnFunctions, MenuHideBtnFunctions}, MenuShowBtnFunctions);
    CheckGroup({MenuShowTreeView, MenuHideTreeView}, MenuShowTreeView);
    MenuOpcje->addSeparator();
    MenuShortCut =
        AddItem(MenuOpcje, "MenuShortCut", tr("Pulpit ( utwórz &skrót )"), &TMainForm::MenuShortCutClick);
}

void TMainForm::CreateToolsMenu() {
    MenuNarzedzia = AddMenu("MenuNarzedzia", tr("&Narzędzia"));
    MenuConnectNetwork = AddItem(MenuNarzedzia, "MenuConnectNetwork", tr("&Połącz z dyskiem sieciowym"),
                                 &TMainForm::MenuConnectNetworkClick);
    MenuDisconnectNetwork = AddItem(MenuNarzedzia, "MenuDisconnectNetwork", tr("&Rozłącz dysk sieciowy"),
                                    &TMainForm::MenuDisconnectNetworkClick);
    MenuNarzedzia->addSeparator();
    MenuFormatDiskiette = AddItem(MenuNarzedzia, "MenuFormatDiskiette", tr("&Formatuj dyskietkę"),
                                  &TMainForm::MenuFormatDiskietteClick);
    MenuCopyDyskiette = AddItem(MenuNarzedzia, "MenuCopyDyskiette", tr("&Kopuj dyskietkę"),
                                &TMainForm::MenuCopyDyskietteClick);
    MenuNarzedzia->addSeparator();
    MenuDosConsole = AddItem(MenuNarzedzia, "MenuDosConsole", tr("Linia poleceń &DOS"),
                             &TMainForm::MenuDosConsoleClick, Qt::CTRL | Qt::Key_F10);
}

void TMainForm::CreateViewMenu() {
    MenuWidok = AddMenu("MenuWidok", tr("&Widok"));
    MenuLargeIco = AddItem(MenuWidok, "MenuLargeIco", tr("&Duże ikony"), &TMainForm::MenuLargeIcoClick);
    MenuSmallIco = AddItem(MenuWidok, "MenuSmallIco", tr("&Małe ikony"), &TMainForm::MenuSmallIcoClick);
    MenuListIco = AddItem(MenuWidok, "MenuListIco", tr("Pokaż &listę"), &TMainForm::MenuListIcoClick);
    MenuReportIco =
        AddItem(MenuWidok, "MenuReportIco", tr("Pokaż &szczegóły"), &TMainForm::MenuReportIcoClick);
    // The detailed list is the default view.
    CheckGroup({MenuLargeIco, MenuSmallIco, MenuListIco, MenuReportIco}, MenuReportIco);
}

void TMainForm::CreateHelpMenu() {
    MenuPomoc = AddMenu("MenuPomoc", tr("P&omoc"));
    MenuAbout = AddItem(MenuPomoc, "MenuAbout", tr("I&nformacja ..."), &TMainForm::MenuAboutClick);
    MenuPomoc->addSeparator();
    MenuHelp = AddItem(MenuPomoc, "MenuHelp", tr("Obsługa &programu"), &TMainForm::MenuHelpClick, Qt::Key_F1);
    MenuPomoc->addSeparator();
    MenuWebUpdate = AddItem(MenuPomoc, "MenuWebUpdate", tr("&Sprawdź czy jest nowa wersja programu"),
                            &TMainForm::MenuWebUpdateClick);
}

void TMainForm::CreateTrayIcon() {
    PopupTrayIcon = new QMenu(this);
    PopupTrayIcon->setObjectName(QStringLiteral("PopupTrayIcon"));
    // The two separators before "Za&kończ" are both drawn.
    PopupTrayIcon->setSeparatorsCollapsible(false);
    // Opening from the tray goes through the same handler as clicking the icon.
    PopUpTrayShowZipFrm =
        AddItem(PopupTrayIcon, "PopUpTrayShowZipFrm", tr("&Otwórz"), &TMainForm::PopUpTrayShowZipFrmClick);
    PopupTrayIcon->addSeparator();
    PopUpTrayAbout = AddItem(PopupTrayIcon, "PopUpTrayAbout", tr("I&nformacja"), &TMainForm::MenuAboutClick);
    PopupTrayIcon->addSeparator();
    PopupTrayIcon->addSeparator();
    PopUpTrayExit = AddItem(PopupTrayIcon, "PopUpTrayExit", tr("Za&kończ"), &TMainForm::MenuExitClick);

    CoolTrayIcon = new QSystemTrayIcon(windowIcon(), this);
    CoolTrayIcon->setObjectName(QStringLiteral("CoolTrayIcon"));
    CoolTrayIcon->setToolTip(tr("Tobolar"));
    CoolTrayIcon->setContextMenu(PopupTrayIcon);
    // A single or double click on the icon brings the window back; the context menu covers the
    // other actions.
    connect(CoolTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    PopUpTrayShowZipFrmClick();
            });
    // Desktops without a notification area (and the offscreen platform) simply go without the icon.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        CoolTrayIcon->show();
}

// Created after the menus, so the menu styling is taken down after them and gives every menu that
// outlives it its platform look back.
void TMainForm::CreateComponents() {
    // The styling starts active; FormShow then turns it on or off according to the Windows XP
    // mark.
    kvXPMenu = new TkvXPMenu(this);
    kvXPMenu->setObjectName(QStringLiteral("kvXPMenu"));
    kvXPMenu->SetGradient(true);
    kvXPMenu->SetFlatMenu(true);
    kvXPMenu->SetUseSystemColors(true);
    kvXPMenu->SetIconWidth(24);
    kvXPMenu->SetActive(true);
    // Its Execute runs in FormShow, each time the program shows the window.
    kvSmoothShow = new TkvSmoothShow(this);
    kvSmoothShow->setObjectName(QStringLiteral("kvSmoothShow"));
    kvSmoothShow->SetColor(Qt::red);
    Task1 = new TTask(this);
    Task1->setObjectName(QStringLiteral("Task1"));
}

// ---- handlers
//
// The commands live in their own units; the window routes the menu items, buttons and keys to them.

void TMainForm::MenuOpenClick() {
    LsFilelistView28->OpenItem();
}

void TMainForm::MenuRefreshClick() {
    Refresh();
}

void TMainForm::MenuAddArcClick() {
    // Each command unit receives the whole window and reaches the panes and engines through it.
    commands::MenuAddArcClick(*this);
}
void TMainForm::MenuExtractArcClick() {
    commands::MenuExtractArcClick(*this);
}
void TMainForm::MenuSfxClick() {
    commands::MenuSfxClick(*this);
}
void TMainForm::MenuSfxToZipClick() {
    commands::MenuSfxToZipClick(*this);
}
void TMainForm::MenuTestArchiveClick() {
    commands::MenuTestArchiveClick(*this);
}
void TMainForm::MenuRepairArcClick() {
    commands::MenuRepairArcClick(*this);
}
// Shows the archive viewer, non-modally, with whatever archive it holds.
void TMainForm::MenuViewArcClick() {
    // Does nothing while ViewArcFrm is null.
    if (!ViewArcFrm)
        return;
    ViewArcFrm->show();
    ViewArcFrm->raise();
    ViewArcFrm->activateWindow();
}

// ---- file-manager and system commands

bool TMainForm::FileListHasFocus() const {
    // A focused child of the list, such as an in-place editor, counts as the list.
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == LsFilelistView28 || LsFilelistView28->isAncestorOf(focused));
}

// Starts a desktop program in the list's folder, or says which kind of program is missing.
void TMainForm::StartDesktopProgram(const std::optional<tools::TLaunch>& launch, const QString& missing) {
    const QString folder = tools::WorkingFolder(LsFilelistView28->Directory());
    // When there is no launch, the given message is shown and nothing is started.
    if (!launch) {
        QMessageBox::warning(this, QApplication::applicationName(), missing);
        return;
    }
    // A launch that cannot be started is reported with its program name.
    if (!tools::StartProgram(*launch, folder))
        QMessageBox::warning(this, QApplication::applicationName(),
                             tr("Nie mogę uruchomić programu %1.").arg(launch->Program));
}

void TMainForm::MenuNewFolderClick() {
    tools::MenuNewFolderClick(this, LsFilelistView28);
}

void TMainForm::MenuNewClick() {
    StartDesktopProgram(tools::TextEditorLaunch(), tr("Nie znaleziono edytora tekstu."));
}

// Archives open in the program's own viewer, anything else in the program the desktop gives it.
void TMainForm::MenuQuickViewClick() {
    // Selected returns a negative row when nothing is selected.
    const int row = LsFilelistView28->Selected();
    if (row < 0)
        return;
    const TListItem& item = LsFilelistView28->Item(row);
    // Only files ending in .zip, in any letter case, go to the viewer, and only while the viewer
    // exists; folders and everything else go to FileOpener.
    if (item.Kind == TListItemKind::File && item.Path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) &&
        ViewArcFrm) {
        ViewArcFrm->OpenArchive(item.Path);
        MenuViewArcClick();
        return;
    }
    LsFilelistView28->FileOpener(item.Path);
}

void TMainForm::MenuRenameClick() {
    LsFilelistView28->RenameSelected();
}

void TMainForm::MenuRenameDateTimeClick() {
    tools::MenuRenameDateTimeClick(*this);
}

void TMainForm::MenuPropertiesClick() {
    // When several items are selected, only the first one's properties are shown.
    if (const QStringList paths = LsFilelistView28->SelectedPaths(); !paths.isEmpty())
        tools::ShowProperties(this, paths.first());
}

// The sound plays also when the user declined.
void TMainForm::MenuDeleteClick() {
    // Statistics are recomputed afterwards because the selection and the free space may have
    // changed.
    LsFilelistView28->DeleteSelected();
    commands::PlaySoundWhenChosen();
    GetStatistics();
}

void TMainForm::MenuFindClick() {
    LsFilelistView28->setFocus();
    tools::ShowFind(this, LsFilelistView28);
}

// Cut and copy act only on the list's selection; the item stays disabled until the command state is
// worked out again, which enables it when the list has a selected item.
void TMainForm::MenuCutClick() {
    if (FileListHasFocus())
        LsFilelistView28->CutToClipboard();
    MenuCut->setEnabled(false);
    SetBtnMenuState();
}

void TMainForm::MenuCopyClick() {
    if (FileListHasFocus())
        LsFilelistView28->CopyToClipboard();
    MenuCopy->setEnabled(false);
    SetBtnMenuState();
}

void TMainForm::MenuPasteClick() {
    if (FileListHasFocus())
        LsFilelistView28->PasteFromClipboard();
    // SetBtnMenuState runs next and sets cut, copy and paste again from the list's selection.
    MenuCut->setEnabled(true);
    MenuCopy->setEnabled(true);
    SetBtnMenuState();
}

// Every item of the folder, not the entry that leads up.
void TMainForm::MenuSelectAllClick() {
    // Returns before anything changes when the list is empty.
    if (LsFilelistView28->ItemCount() == 0)
        return;
    // The old selection is cleared first so a selected parent entry does not stay selected: with
    // rows "..", a and b, rows 1 and 2 end up selected.
    LsFilelistView28->ClearSelection();
    for (int row = 0; row < LsFilelistView28->ItemCount(); ++row)
        if (LsFilelistView28->Item(row).Kind != TListItemKind::Parent)
            LsFilelistView28->SetItemSelected(row, true);
    SetBtnMenuState();
    GetStatistics();
}

void TMainForm::MenuShortCutClick() {
    // The shortcut points at this executable, is captioned with the program name, and is given an
    // empty folder.
    kvShortcut.SetFullExecPath(QCoreApplication::applicationFilePath());
    kvShortcut.SetShortcutCaption(QStringLiteral("Tobolar"));
    kvShortcut.SetShortcutFolder(QString());
    kvShortcut.CreateShortcut();
}

void TMainForm::MenuConnectNetworkClick() {
    tools::MenuConnectNetworkClick(*this);
}

void TMainForm::MenuDisconnectNetworkClick() {
    tools::MenuDisconnectNetworkClick(*this);
}

void TMainForm::MenuFormatDiskietteClick() {
    tools::MenuFormatDiskietteClick(*this);
}

void TMainForm::MenuCopyDyskietteClick() {
    tools::MenuCopyDyskietteClick(*this);
}

void TMainForm::MenuDosConsoleClick() {
    StartDesktopProgram(tools::TerminalLaunch(), tr("Nie znaleziono emulatora terminala."));
}

void TMainForm::MenuAboutClick() {
    tools::MenuAboutClick(this);
}

void TMainForm::MenuHelpClick() {
    tools::ShowHelp(this, HelpContext);
}

// Shows the web update window, non-modally; a check starts only from that window.
void TMainForm::MenuWebUpdateClick() {
    // Does nothing while FrmMainWindowUpdate is null.
    if (!FrmMainWindowUpdate)
        return;
    FrmMainWindowUpdate->show();
    FrmMainWindowUpdate->raise();
    FrmMainWindowUpdate->activateWindow();
}

// Shows the options window, non-modally; it only shows it.
void TMainForm::MenuCompressClick() {
    if (!OpcjeFrm)
        return;
    OpcjeFrm->show();
    OpcjeFrm->raise();
    OpcjeFrm->activateWindow();
}

// ---- layout commands
//
// Each pair of items works as a pair of radio items. The menu and button styles are saved at once;
// the others only when the window closes.

void TMainForm::SubMenuNormalClick() {
    SubMenuNormal->setChecked(true);
    // The menu styling changes at once and is saved straight away.
    SetMenuStyling(false);
    SaveSettings();
}

void TMainForm::SubMenuWinXPClick() {
    SubMenuWinXP->setChecked(true);
    SetMenuStyling(true);
    SaveSettings();
}

void TMainForm::SubMenuButtonsNormalClick() {
    SetButtonsStyle(SubMenuButtonsNormal);
}

void TMainForm::SubMenuButtonsFlatClick() {
    SetButtonsStyle(SubMenuButtonsFlat);
}

void TMainForm::SetButtonsStyle(QAction* checked) {
    // The flat look is chosen by which of the two items was passed in.
    checked->setChecked(true);
    const bool flat = checked == SubMenuButtonsFlat;
    SetToolbarFlat(flat);
    // SetToolbarFlat has already run, so the toolbar shows the new look when connected receivers
    // react, and the choice is saved right after.
    emit ButtonStyleChanged(flat);
    SaveSettings();
}

void TMainForm::SubMenuNormalScrollBarsClick() {
    SubMenuNormalScrollBars->setChecked(true);
    LsFilelistView28->SetFlatScrollBars(false);
}

void TMainForm::SubMenuFlatScrollBarsClick() {
    SubMenuFlatScrollBars->setChecked(true);
    LsFilelistView28->SetFlatScrollBars(true);
}

void TMainForm::MenuShowButtonsClick() {
    MenuShowButtons->setChecked(true);
    PanelBtn->show();
}

void TMainForm::MenuHideButtonsClick() {
    MenuHideButtons->setChecked(true);
    PanelBtn->hide();
}

void TMainForm::MenuShowBtnFunctionsClick() {
    MenuShowBtnFunctions->setChecked(true);
    PanelBottom->show();
}

void TMainForm::MenuHideBtnFunctionsClick() {
    MenuHideBtnFunctions->setChecked(true);
    PanelBottom->hide();
}

void TMainForm::MenuShowTreeViewClick() {
    MenuShowTreeView->setChecked(true);
    ShowTreeView(true);
}

void TMainForm::MenuHideTreeViewClick() {
    MenuHideTreeView->setChecked(true);
    ShowTreeView(false);
}

void TMainForm::MenuLargeIcoClick() {
    MenuLargeIco->setChecked(true);
    LsFilelistView28->SetViewStyle(TViewStyle::vsIcon);
}

void TMainForm::MenuSmallIcoClick() {
    MenuSmallIco->setChecked(true);
    LsFilelistView28->SetViewStyle(TViewStyle::vsSmallIcon);
}

void TMainForm::MenuListIcoClick() {
    MenuListIco->setChecked(true);
    LsFilelistView28->SetViewStyle(TViewStyle::vsList);
}

void TMainForm::MenuReportIcoClick() {
    MenuReportIco->setChecked(true);
    LsFilelistView28->SetViewStyle(TViewStyle::vsReport);
}

// The tree's pane holds the tree alone; the divider beside it goes with it.
void TMainForm::ShowTreeView(bool show) {
    // Hiding the pane also hides the splitter handle in front of it, so the list takes the whole
    // width.
    LsDirTree21->setVisible(show);
    PanelLeft->setVisible(show);
}

void TMainForm::SetMenuStyling(bool on) {
    kvXPMenu->SetActive(on);
}

void TMainForm::SetToolbarFlat(bool flat) {
    // autoRaise gives the flat look, with a button raised only under the mouse; all eleven toolbar
    // buttons are listed here.
    for (QToolButton* button : {BtnAddArc, BtnExtract, BtnSfx, BtnSfxToZip, BtnTestZip, BtnViewArc, BtnRepair,
                                BtnDelete, BtnCopyDiskiette, BtnHelp, BtnExit})
        button->setAutoRaise(flat);
}

// ---- program end and the tray

// Ends the program without the window's close events.
void TMainForm::MenuExitClick() {
    // quit skips closeEvent, so FormCloseQuery and FormClose never run on this path; the settings
    // are saved here instead.
    SaveSettings();
    QCoreApplication::quit();
}

void TMainForm::PopUpTrayShowZipFrmClick() {
    // Set by changeEvent when the window was minimized, so a window that was maximized comes back
    // maximized.
    if (maximizedBeforeMinimize_)
        showMaximized();
    else
        showNormal();
    raise();
    activateWindow();
}

// ---- saved settings

namespace {

// One stored check mark: its section, its key, and the window member that holds the menu item.
struct TMarkSetting {
    const char* section;
    const char* ident;
    // A pointer to a QAction* member of TMainForm, read through this->* so that one table serves
    // any instance.
    QAction* TMainForm::*item;
};

// The check marks kept between runs, in the order they are read and written.
constexpr TMarkSetting kMarkSettings[] = {
    {"ViewStyle", "Large", &TMainForm::MenuLargeIco},
    {"ViewStyle", "Small", &TMainForm::MenuSmallIco},
    {"ViewStyle", "List", &TMainForm::MenuListIco},
    {"ViewStyle", "Report", &TMainForm::MenuReportIco},
    {"WinStyle", "Normal", &TMainForm::SubMenuNormal},
    {"WinStyle", "WinXP", &TMainForm::SubMenuWinXP},
    {"BtnFlat", "Normal", &TMainForm::SubMenuButtonsNormal},
    {"BtnFlat", "Flat", &TMainForm::SubMenuButtonsFlat},
    {"ScrollBars", "Normal", &TMainForm::SubMenuNormalScrollBars},
    {"ScrollBars", "Flat", &TMainForm::SubMenuFlatScrollBars},
    {"ShowBtn", "View", &TMainForm::MenuShowButtons},
    {"ShowBtn", "Hide", &TMainForm::MenuHideButtons},
    {"ShowBtnFunc", "View", &TMainForm::MenuShowBtnFunctions},
    {"ShowBtnFunc", "Hide", &TMainForm::MenuHideBtnFunctions},
    {"ShowTreeView", "View", &TMainForm::MenuShowTreeView},
    {"ShowTreeView", "Hide", &TMainForm::MenuHideTreeView},
};

// The window's position and size kept in `section`, or `fallback` where a value is missing.
QRect StoredGeometry(const QSettings& store, const char* section, const QRect& fallback) {
    // Each of the four values falls back on its own, so a store holding only Left and Top keeps
    // the fallback size.
    return QRect(ReadInteger(store, section, "Left", fallback.x()),
                 ReadInteger(store, section, "Top", fallback.y()),
                 ReadInteger(store, section, "Width", fallback.width()),
                 ReadInteger(store, section, "Height", fallback.height()));
}

void StoreGeometry(QSettings& store, const char* section, const QWidget& window) {
    // Writes the same four keys that StoredGeometry reads.
    WriteInteger(store, section, "Left", window.x());
    WriteInteger(store, section, "Top", window.y());
    WriteInteger(store, section, "Height", window.height());
    WriteInteger(store, section, "Width", window.width());
}

} // namespace

// Applies every stored value at once. The check marks are only marks here: the layout follows them
// when the window is shown or a layout command is used.
void TMainForm::LoadSettings() {
    // The window geometry and marks are loaded before the folders.
    LoadWindowSettings();
    LoadFolderSettings();
}

void TMainForm::LoadFolderSettings() {
    const QSettings& store = *settings_;
    // The current selection is the fallback, so a missing key leaves the tree where it is.
    LsDirTree21->OpenPath(ReadString(store, "Dir", "Path", LsDirTree21->SelectedPath()));
    LsFilelistView28->SetDirectory(ReadString(store, "Directory", "Dir", LsFilelistView28->Directory()));
}

void TMainForm::LoadWindowSettings() {
    const QSettings& store = *settings_;
    // The current position and size are the fallback for each missing value.
    QRect frame = StoredGeometry(store, "Window", QRect(pos(), size()));
    bool maximized = ReadBool(store, "Window", "State", false);
    // The window opens on the screen it was last on while that screen is there, else on the primary
    // one, with the geometry it last had on that screen; and never off every screen.
    const QList<TScreenArea> screens = DesktopScreens();
    // A negative index means the frame lies on no listed screen; it is then used as read.
    const int screen = ScreenOf(frame, screens);
    if (screen >= 0) {
        const QByteArray section = ScreenSection(screens[screen]).toUtf8();
        // The per-screen section is used only when it holds a Left key; otherwise the general
        // Window values stay, though they are still brought onto that screen.
        if (store.contains(QString::fromUtf8(section) + QStringLiteral("/Left"))) {
            frame = StoredGeometry(store, section.constData(), frame);
            maximized = ReadBool(store, section.constData(), "State", maximized);
        }
        frame = BroughtOnScreen(frame, screens, screen);
    }
    // Only a real change is passed on: a window manager may take any move or resize of a maximized
    // window as a request to restore it.
    if (frame.topLeft() != pos())
        move(frame.topLeft());
    if (frame.size() != size())
        resize(frame.size());
    // Read in table order. Where both items of a pair are stored as checked, the exclusive group
    // leaves the later one checked; a missing value keeps the current mark.
    for (const TMarkSetting& mark : kMarkSettings) {
        QAction* item = this->*mark.item;
        item->setChecked(ReadBool(store, mark.section, mark.ident, item->isChecked()));
    }
    // Maximizing comes last, after the move and resize, so the frame set above stays the normal
    // geometry.
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::SaveSettings() {
    QSettings& store = *settings_;
    WriteString(store, "App", "Dir", QCoreApplication::applicationFilePath());
    WriteString(store, "App", "Name", QStringLiteral("Tobolar"));
    WriteString(store, "CurrVer", "Version", QLatin1String(kProgramVersion));
    // The general Window section is written on every save, and the per-screen section below as
    // well, so both stay in step.
    StoreGeometry(store, "Window", *this);
    WriteString(store, "Dir", "Path", LsDirTree21->SelectedPath());
    WriteString(store, "Directory", "Dir", LsFilelistView28->Directory());
    for (const TMarkSetting& mark : kMarkSettings)
        WriteBool(store, mark.section, mark.ident, (this->*mark.item)->isChecked());
    WriteBool(store, "Window", "State", isMaximized());
    // The same for the screen the window is on, for when it opens there again.
    const QList<TScreenArea> screens = DesktopScreens();
    // The screen is judged from the current frame; when the frame is on no screen, only the
    // general section is written.
    if (const int screen = ScreenOf(QRect(pos(), size()), screens); screen >= 0) {
        const QByteArray section = ScreenSection(screens[screen]).toUtf8();
        StoreGeometry(store, section.constData(), *this);
        WriteBool(store, section.constData(), "State", isMaximized());
    }
    // sync writes the store out now rather than whenever QSettings would.
    store.sync();
    // Emitted after the store is written, so receivers read the new values.
    emit SettingsSaved();
}

// ---- form events

void TMainForm::FormCreate() {
    // A user-scope store in the platform's native format, under the organisation and application
    // names given.
    settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Quenvar"), QStringLiteral("Tobolar"));
    // Loaded before the current directory is opened, so the process's current directory replaces
    // the stored folders in the panes here. The first activation calls LoadSettings again, so a
    // stored folder wins after all; the current directory stays only when no folder is stored.
    LoadSettings();
    const QString current = QDir::currentPath();
    // An empty or missing current directory leaves the stored folders and the path bar as they
    // were.
    if (!current.isEmpty() && QFileInfo(current).isDir()) {
        LsDirTree21->OpenPath(current);
        LsFilelistView28->SetDirectory(current);
        LabelPath->setText(PathBarText(current));
    }
    // The command state is worked out once the list shows its folder.
    SetBtnMenuState();
    SetUpZipEngine();
    // A missing RAR library is reported when an extraction is asked of it.
    RAR = std::make_unique<TRAR>();
    commands::SetUpRAR(*RAR);
}

// A library that cannot be loaded has been reported by the engine; the program goes on without it.
void TMainForm::SetUpZipEngine() {
    // The command unit configures the engine before its libraries are loaded.
    ZipMaster = std::make_unique<TkvZipMaster>();
    commands::SetUpZipMaster(*ZipMaster);
    ZipMaster->SetExtAddStoreSuffixes(".tar");
    ZipMaster->LoadZipLibrary();
    ZipMaster->LoadUnzipLibrary();
    ZipMaster->SetDLLDirectory(platform::ProgramFolder());
}

// Applies the loaded marks to the layout. The view style is the first checked one, which the
// exclusive group makes the only one.
void TMainForm::FormShow() {
    const std::pair<QAction*, TViewStyle> styles[] = {{MenuLargeIco, TViewStyle::vsIcon},
                                                      {MenuSmallIco, TViewStyle::vsSmallIcon},
                                                      {MenuListIco, TViewStyle::vsList},
                                                      {MenuReportIco, TViewStyle::vsReport}};
    for (const auto& [item, style] : styles) {
        if (item->isChecked()) {
            LsFilelistView28->SetViewStyle(style);
            break;
        }
    }
    SetMenuStyling(SubMenuWinXP->isChecked());
    SetToolbarFlat(SubMenuButtonsFlat->isChecked());
    LsFilelistView28->SetFlatScrollBars(SubMenuFlatScrollBars->isChecked());
    PanelBtn->setVisible(MenuShowButtons->isChecked());
    PanelBottom->setVisible(MenuShowBtnFunctions->isChecked());
    ShowTreeView(MenuShowTreeView->isChecked());
    // The show effect runs after the layout is final.
    kvSmoothShow->Execute();
}

// The stored state wins again each time the window becomes the program's active window; the layout
// stays as it is until a layout command is used. The stored folders win only at the first activation,
// at start: later the focus comes back from the program's own windows (the archive-name, confirmation
// and progress windows of every archive command), and the panel stays in the folder the user is in.
void TMainForm::FormActivate() {
    if (activatedBefore_) {
        LoadWindowSettings();
        return;
    }
    activatedBefore_ = true;
    LoadSettings();
}

// Never refuses: CanClose is always set to true after saving.
void TMainForm::FormCloseQuery(bool& CanClose) {
    SaveSettings();
    CanClose = true;
}

void TMainForm::FormClose() {
    SaveSettings();
}

void TMainForm::FormDestroy() {
    // The libraries are unloaded before the engine itself goes away with the window.
    if (ZipMaster) {
        ZipMaster->UnloadZipLibrary();
        ZipMaster->UnloadUnzipLibrary();
    }
    // Releasing the store lets QSettings write any pending changes, as it does when destroyed.
    settings_.reset();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only shows the program asks for count. Hiding to the tray and coming back through showNormal
    // gives a non-spontaneous show, so the layout and the show effect are applied again; a show
    // the window system makes on its own is left alone.
    if (!event->spontaneous())
        FormShow();
}

// Activation counts when the focus comes to this window from another window of the program, or for
// the first time; coming back from another program is not an activation of this window.
void TMainForm::FocusWindowChanged(QWindow* window) {
    // A null window means the focus went to another program. lastFocusWindow_ is left unchanged,
    // so coming back from that program is not an activation.
    if (!window)
        return;
    const Qt::WindowType type = window->type();
    // Menus and tool tips do not count as a change of window, so closing a menu does not
    // reactivate this one.
    if (type == Qt::Popup || type == Qt::ToolTip)
        return;
    // Going from the main window to the options window and back is an activation; going from the
    // main window to a popup menu and back is not.
    const bool activated = window == windowHandle() && lastFocusWindow_ != window;
    lastFocusWindow_ = window;
    if (activated)
        FormActivate();
}

// Minimized, the window lives in the notification area where there is one.
void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Only a change into the minimized state matters here.
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // A window minimized from maximized may or may not keep the maximized flag, so both the
    // current state and the old state are checked.
    maximizedBeforeMinimize_ = isMaximized() || change->oldState().testFlag(Qt::WindowMaximized);
    // Without a visible tray icon, the window stays minimized on the taskbar. The hide is deferred
    // to the event loop so the state change finishes first.
    if (CoolTrayIcon->isVisible())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    // FormCloseQuery saves the settings, and FormClose saves them again before the close is
    // accepted.
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // The program ends with its main window, whatever other windows are open.
    QCoreApplication::quit();
}

// ---- command state, status bar and path bar

void TMainForm::SetBtnMenuState() {
    // One rule for all eight items, paste included: each is enabled only while the list has a
    // selected item.
    const bool selected = LsFilelistView28->Selected() >= 0;
    for (QAction* item :
         {MenuCut, MenuCopy, MenuPaste, MenuOpen, MenuQuickView, MenuDelete, MenuRename, MenuProperties})
        item->setEnabled(selected);
}

namespace {

// A number with the locale's thousands separators and `decimals` places, rounded half away from zero.
QString GroupedNumber(double value, int decimals) {
    QLocale locale;
    // The group separator is forced on, since a locale can have it switched off.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const double scale = std::pow(10.0, decimals);
    // Rounds before formatting: 0.125 with two places becomes 12.5, which rounds to 13, giving
    // 0.13.
    return locale.toString(std::round(value * scale) / scale, 'f', decimals);
}

// "###,### MB": whole megabytes with separators; a value that rounds to zero prints no digits.
QString FreeSpaceText(qint64 freeKilobytes) {
    // 2,097,152 KB gives 2,048 MB in an English locale. 500 KB is about 0.49 MB, which rounds to 0
    // and prints just " MB"; 512 KB is 0.5 and rounds up to 1.
    const double megabytes = static_cast<double>(freeKilobytes) / 1024.0;
    const QString digits = std::round(megabytes) == 0 ? QString() : GroupedNumber(megabytes, 0);
    return digits + QStringLiteral(" MB");
}

} // namespace

QString TMainForm::StatisticsText(bool hasSelection, qint64 selectedBytes, qint64 freeKilobytes) {
    // "###,##0.00KB"
    const QString size = hasSelection ? GroupedNumber(static_cast<double>(selectedBytes) / 1024.0, 2) + "KB"
                                      : QStringLiteral("0 KB");
    // With 1536 selected bytes the size reads 1.50KB, with no space; with no selection it is "0
    // KB" whatever selectedBytes holds. The whole text ends in " )".
    return QStringLiteral(" Rozmiar = ") + size + QStringLiteral("   Wolnego na dysku: ") +
           FreeSpaceText(freeKilobytes) + QStringLiteral(" )");
}

void TMainForm::GetStatistics() {
    // Writes to the second status panel, clearing the text first and then replacing it.
    QLabel* panel = StatusPanel(1);
    panel->clear();
    panel->setText(StatisticsText(LsFilelistView28->Selected() >= 0, LsFilelistView28->SelectedSize(),
                                  LsFilelistView28->DriveFreeSpace()));
    // The path bar follows the tree's folder, shortened by PathBarText.
    LabelPath->setText(PathBarText(LsDirTree21->SelectedPath()));
}

QString TMainForm::PathBarText(const QString& folder) const {
    // The computer root shows its caption instead of a path; MinimizeName then fits the text to
    // PathLabelWidth in the label's font.
    const QString shown = explorer::IsMyComputer(folder) ? explorer::MyComputerCaption() : folder;
    return explorer::MinimizeName(shown, LabelPath->fontMetrics(), PathLabelWidth);
}

void TMainForm::Refresh() {
    // Reload drops the tree's state, so the selected folder is remembered first; with no
    // selection, the empty path is reopened.
    const QString remembered = LsDirTree21->HasSelection() ? LsDirTree21->SelectedPath() : QString();
    LsDirTree21->Reload();
    LsDirTree21->OpenPath(remembered);
    // Folders are shown in the list again before it is pointed at the remembered folder and
    // rebuilt.
    LsFilelistView28->SetShowFolders(true);
    LsFilelistView28->SetDirectory(remembered);
    LsFilelistView28->UpdateFileList();
}

// ---- file panel events

void TMainForm::ConnectFilePanel() {
    using namespace std::placeholders;
    // The placeholders match each callback's parameter count: the mouse handlers take the sender,
    // the button, the modifiers and two coordinates.
    LsFilelistView28->OnClick = std::bind(&TMainForm::LsFilelistView28Click, this, _1);
    LsFilelistView28->OnDblClick = std::bind(&TMainForm::LsFilelistView28DblClick, this, _1);
    LsFilelistView28->OnEnter = std::bind(&TMainForm::LsFilelistView28Enter, this, _1);
    LsFilelistView28->OnKeyUp = std::bind(&TMainForm::LsFilelistView28KeyUp, this, _1, _2, _3);
    LsFilelistView28->OnMouseUp = std::bind(&TMainForm::LsFilelistView28MouseUp, this, _1, _2, _3, _4, _5);
    LsDirTree21->OnKeyUp = std::bind(&TMainForm::LsDirTree21KeyUp, this, _1, _2, _3);
    LsDirTree21->OnMouseUp = std::bind(&TMainForm::LsDirTree21MouseUp, this, _1, _2, _3, _4, _5);
    LsDirTree21->OnFileChange = std::bind(&TMainForm::LsDirTree21FileChange, this, _1);
}

// The panes outlive this part of the window while it is taken down; nothing of theirs may call back.
void TMainForm::DisconnectFilePanel() {
    LsFilelistView28->OnClick = nullptr;
    LsFilelistView28->OnDblClick = nullptr;
    LsFilelistView28->OnEnter = nullptr;
    LsFilelistView28->OnKeyUp = nullptr;
    LsFilelistView28->OnMouseUp = nullptr;
    LsDirTree21->OnKeyUp = nullptr;
    LsDirTree21->OnMouseUp = nullptr;
    LsDirTree21->OnFileChange = nullptr;
    // Both directions of the tree-list link are cleared as well.
    LsDirTree21->SetFileList(nullptr);
    LsFilelistView28->SetDirTree(nullptr);
}

void TMainForm::LsFilelistView28Click(TLsFilelistView28*) {
    // A click may change the selection, which decides every item that SetBtnMenuState touches.
    SetBtnMenuState();
}

void TMainForm::LsFilelistView28DblClick(TLsFilelistView28*) {
    LsFilelistView28->OpenItem();
}

// Entering the list puts the focus mark on its first item, when there is a choice to make.
void TMainForm::LsFilelistView28Enter(TLsFilelistView28* Sender) {
    // Acts only when the list has more than one item and none is selected, so a list holding a
    // single item gets no automatic mark.
    if (Sender->ItemCount() > 1 && Sender->Selected() < 0) {
        Sender->SetItemSelected(0, true);
        Sender->SetItemFocused(0);
    }
}

void TMainForm::LsFilelistView28KeyUp(TLsFilelistView28* Sender, int& Key, Qt::KeyboardModifiers) {
    // Keys that move through or act on the selection refresh the statistics; other keys do not.
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Backspace:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        GetStatistics();
        break;
    default:
        break;
    }
    const QString folder = Sender->Directory();
    // The path bar is updated on every key, using the list's folder directly, without
    // PathBarText's shortening.
    LabelPath->setText(explorer::IsMyComputer(folder) ? explorer::MyComputerCaption() : folder);
}

void TMainForm::LsFilelistView28MouseUp(TLsFilelistView28*, Qt::MouseButton Button, Qt::KeyboardModifiers,
                                        int, int) {
    // Only the left button refreshes the statistics.
    if (Button == Qt::LeftButton)
        GetStatistics();
}

void TMainForm::LsDirTree21KeyUp(TLsDirTree21*, int& Key, Qt::KeyboardModifiers) {
    // In the tree, only Enter refreshes the statistics.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        GetStatistics();
}

void TMainForm::LsDirTree21MouseUp(TLsDirTree21*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    if (Button == Qt::LeftButton)
        GetStatistics();
}

void TMainForm::LsDirTree21FileChange(TLsDirTree21* Sender) {
    // Shows the tree's selected file name in a message box, and only when there is one.
    if (!Sender->SelectedFile().isEmpty())
        QMessageBox::information(this, QApplication::applicationName(), Sender->SelectedFile());
}
