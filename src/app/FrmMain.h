// The program's main window: the toolbar of archive commands, the two-pane file browser, the path
// bar, the function-key bar, the status bar, the menus and the tray icon. Controls, menu items and
// handlers keep the names the rest of the program knows them by; every handler is connected in the
// constructor.
#pragma once

#include "tools/DesktopPrograms.h"
#include "tools/kvShortcut.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QSettings;
class QSplitter;
class QSplitterHandle;
class QStatusBar;
class QSystemTrayIcon;
class QToolButton;
class QWindow;
class TLsDirTree21;
class TLsFilelistView28;
class TRAR;
class TTask;
class TkvSmoothShow;
class TkvXPMenu;
class TkvZipMaster;

// The installed program's version, as the settings and the web update know it.
inline constexpr const char* kProgramVersion = "3.0.1";

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    static constexpr int StatusPanelCount = 7;
    // The status bar's panels from the left; the second one shows the selection's statistics.
    QLabel* StatusPanel(int index) const { return statusPanels_.at(index); }

    // Toolbar.
    QFrame* PanelBtn = nullptr;
    QToolButton* BtnAddArc = nullptr;
    QToolButton* BtnExtract = nullptr;
    QToolButton* BtnSfx = nullptr;
    QToolButton* BtnSfxToZip = nullptr;
    QToolButton* BtnTestZip = nullptr;
    QToolButton* BtnViewArc = nullptr;
    QToolButton* BtnRepair = nullptr;
    QToolButton* BtnDelete = nullptr;
    QToolButton* BtnCopyDiskiette = nullptr;
    QToolButton* BtnHelp = nullptr;
    QToolButton* BtnExit = nullptr;

    // File browser panes: the directory tree in PanelLeft, the file list in PanelRight.
    QFrame* PanelClient = nullptr;
    QSplitter* SplitterExplorers = nullptr;
    QFrame* PanelLeft = nullptr;
    QSplitterHandle* PanelCenterFileExplorers = nullptr;
    QFrame* PanelRight = nullptr;
    TLsDirTree21* LsDirTree21 = nullptr;
    TLsFilelistView28* LsFilelistView28 = nullptr;

    // Path bar.
    QFrame* PanelPath = nullptr;
    QLabel* LabelPath = nullptr;
    QLabel* LabelLeft = nullptr;

    // Function-key bar.
    QFrame* PanelBottom = nullptr;
    QToolButton* BtnF1 = nullptr;
    QToolButton* BtnF3 = nullptr;
    QToolButton* BtnF4 = nullptr;
    QToolButton* BtnAltF5 = nullptr;
    QToolButton* BtnAltF9 = nullptr;
    QToolButton* BtnF7 = nullptr;
    QToolButton* BtnF8 = nullptr;
    QToolButton* BtnF10 = nullptr;

    QStatusBar* StatusBar = nullptr;

    // "&Plik"
    QMenu* MenuPlik = nullptr;
    QAction* MenuOpen = nullptr;
    QAction* MenuNewFolder = nullptr;
    QAction* MenuNew = nullptr;
    QAction* MenuQuickView = nullptr;
    QAction* MenuRename = nullptr;
    QAction* MenuRefresh = nullptr;
    QAction* MenuAddArc = nullptr;
    QAction* MenuExtractArc = nullptr;
    QAction* MenuSfx = nullptr;
    QAction* MenuSfxToZip = nullptr;
    QAction* MenuTestArchive = nullptr;
    QAction* MenuViewArc = nullptr;
    QAction* MenuRepairArc = nullptr;
    QAction* MenuRenameDateTime = nullptr;
    QAction* MenuProperties = nullptr;
    QAction* MenuExit = nullptr;

    // "&Edycja"
    QMenu* MenuEdycja = nullptr;
    QAction* MenuDelete = nullptr;
    QAction* MenuFind = nullptr;
    QAction* MenuCut = nullptr;
    QAction* MenuCopy = nullptr;
    QAction* MenuPaste = nullptr;
    QAction* MenuSelectAll = nullptr;

    // "Op&cje" and its "Styl ..." submenu
    QMenu* MenuOpcje = nullptr;
    QMenu* MenuStyle = nullptr;
    QAction* SubMenuNormal = nullptr;
    QAction* SubMenuWinXP = nullptr;
    QAction* SubMenuButtonsNormal = nullptr;
    QAction* SubMenuButtonsFlat = nullptr;
    QAction* SubMenuNormalScrollBars = nullptr;
    QAction* SubMenuFlatScrollBars = nullptr;
    QAction* MenuCompress = nullptr;
    QAction* MenuShowButtons = nullptr;
    QAction* MenuHideButtons = nullptr;
    QAction* MenuShowBtnFunctions = nullptr;
    QAction* MenuHideBtnFunctions = nullptr;
    QAction* MenuShowTreeView = nullptr;
    QAction* MenuHideTreeView = nullptr;
    QAction* MenuShortCut = nullptr;

    // "&Narzędzia"
    QMenu* MenuNarzedzia = nullptr;
    QAction* MenuConnectNetwork = nullptr;
    QAction* MenuDisconnectNetwork = nullptr;
    QAction* MenuFormatDiskiette = nullptr;
    QAction* MenuCopyDyskiette = nullptr;
    QAction* MenuDosConsole = nullptr;

    // "&Widok"
    QMenu* MenuWidok = nullptr;
    QAction* MenuLargeIco = nullptr;
    QAction* MenuSmallIco = nullptr;
    QAction* MenuListIco = nullptr;
    QAction* MenuReportIco = nullptr;

    // "P&omoc"
    QMenu* MenuPomoc = nullptr;
    QAction* MenuAbout = nullptr;
    QAction* MenuHelp = nullptr;
    QAction* MenuWebUpdate = nullptr;

    // Tray icon and its menu.
    QSystemTrayIcon* CoolTrayIcon = nullptr;
    QMenu* PopupTrayIcon = nullptr;
    QAction* PopUpTrayShowZipFrm = nullptr;
    QAction* PopUpTrayAbout = nullptr;
    QAction* PopUpTrayExit = nullptr;

    // The launcher component of the desktop-shortcut command; its destination is the desktop.
    TkvShortcut kvShortcut;
    // The help topic of the main window.
    static constexpr int HelpContext = 10;

    // The ZIP engine through which the archive commands work.
    std::unique_ptr<TkvZipMaster> ZipMaster;
    // The RAR component through which the extract command unpacks RAR archives.
    std::unique_ptr<TRAR> RAR;
    // The menu styling of the "Windows XP" style, the show effect (a red frame growing to the window)
    // and the task-bar component.
    TkvXPMenu* kvXPMenu = nullptr;
    TkvSmoothShow* kvSmoothShow = nullptr;
    TTask* Task1 = nullptr;

    // The window's saved settings (geometry, folders, check marks); see LoadSettings.
    static constexpr int PathLabelWidth = 1557;
    void LoadSettings();
    void LoadWindowSettings();
    void LoadFolderSettings();
    void SaveSettings();

    // Enables the commands that act on the list's selection exactly when the list has a selected item.
    void SetBtnMenuState();
    // Writes the selection's size and the drive's free space to the status bar and the tree's folder to
    // the path bar.
    void GetStatistics();
    // Reads the tree and the list again, staying in the tree's folder.
    void Refresh();

    // The status text for a selection of `selectedBytes` (when there is one) on a drive with
    // `freeKilobytes` free, in the default locale's number format.
    static QString StatisticsText(bool hasSelection, qint64 selectedBytes, qint64 freeKilobytes);
    // `folder` as the path bar shows it: shortened to fit the label, "My Computer" by its caption.
    QString PathBarText(const QString& folder) const;

    // Events of the file panel.
    void LsFilelistView28Click(TLsFilelistView28* Sender);
    void LsFilelistView28DblClick(TLsFilelistView28* Sender);
    void LsFilelistView28Enter(TLsFilelistView28* Sender);
    void LsFilelistView28KeyUp(TLsFilelistView28* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void LsFilelistView28MouseUp(TLsFilelistView28* Sender, Qt::MouseButton Button,
                                 Qt::KeyboardModifiers Shift, int X, int Y);
    void LsDirTree21KeyUp(TLsDirTree21* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void LsDirTree21MouseUp(TLsDirTree21* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                            int Y);
    void LsDirTree21FileChange(TLsDirTree21* Sender);

signals:
    // Emitted after every SaveSettings.
    void SettingsSaved();
    // The toolbar buttons became flat or normal; emitted before the settings are saved, so that
    // windows with speed buttons of their own (the options window) follow and save first.
    void ButtonStyleChanged(bool flat);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    // Command state and file panel.
    void MenuOpenClick();
    void MenuRefreshClick();

    // Archive commands.
    void MenuAddArcClick();
    void MenuExtractArcClick();
    void MenuSfxClick();
    void MenuSfxToZipClick();
    void MenuTestArchiveClick();
    void MenuRepairArcClick();
    void MenuViewArcClick();

    // File-manager and system commands.
    void MenuNewFolderClick();
    void MenuNewClick();
    void MenuQuickViewClick();
    void MenuRenameClick();
    void MenuRenameDateTimeClick();
    void MenuPropertiesClick();
    void MenuDeleteClick();
    void MenuFindClick();
    void MenuCutClick();
    void MenuCopyClick();
    void MenuPasteClick();
    void MenuSelectAllClick();
    void MenuShortCutClick();
    void MenuConnectNetworkClick();
    void MenuDisconnectNetworkClick();
    void MenuFormatDiskietteClick();
    void MenuCopyDyskietteClick();
    void MenuDosConsoleClick();
    void MenuAboutClick();
    void MenuHelpClick();
    void MenuWebUpdateClick();
    void MenuCompressClick();

    // Layout commands.
    void SubMenuNormalClick();
    void SubMenuWinXPClick();
    void SubMenuButtonsNormalClick();
    void SubMenuButtonsFlatClick();
    void SubMenuNormalScrollBarsClick();
    void SubMenuFlatScrollBarsClick();
    void MenuShowButtonsClick();
    void MenuHideButtonsClick();
    void MenuShowBtnFunctionsClick();
    void MenuHideBtnFunctionsClick();
    void MenuShowTreeViewClick();
    void MenuHideTreeViewClick();
    void MenuLargeIcoClick();
    void MenuSmallIcoClick();
    void MenuListIcoClick();
    void MenuReportIcoClick();

    // Program end and the tray.
    void MenuExitClick();
    void PopUpTrayShowZipFrmClick();

private:
    using THandler = void (TMainForm::*)();

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void FormDestroy();
    void SetUpZipEngine();
    void ConnectFilePanel();
    void DisconnectFilePanel();
    void FocusWindowChanged(QWindow* window);
    bool FileListHasFocus() const;
    void StartDesktopProgram(const std::optional<tools::TLaunch>& launch, const QString& missing);

    void SetMenuStyling(bool on);
    void SetToolbarFlat(bool flat);
    void SetButtonsStyle(QAction* checked);
    void ShowTreeView(bool show);

    void CreateToolbar();
    void CreateExplorerPanes();
    void CreatePathBar();
    void CreateFunctionKeyBar();
    void CreateStatusBar();
    void CreateMenus();
    void CreateFileMenu();
    void CreateEditMenu();
    void CreateOptionsMenu();
    void CreateToolsMenu();
    void CreateViewMenu();
    void CreateHelpMenu();
    void CreateTrayIcon();
    void CreateComponents();
    void CentreOnScreen();

    QMenu* AddMenu(const char* name, const QString& caption);
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, THandler handler,
                     const QKeySequence& shortcut = {});
    // A pair (or a row) of items of which exactly one carries the check mark.
    QActionGroup* CheckGroup(std::initializer_list<QAction*> items, QAction* checked);
    QToolButton* AddToolbarButton(const char* name, const QString& hint, const QString& icon, int left,
                                  THandler handler);
    QToolButton* AddFunctionKeyButton(const char* name, const QString& caption, int left, THandler handler);

    std::array<QLabel*, StatusPanelCount> statusPanels_{};
    std::unique_ptr<QSettings> settings_;
    // The window of this program that last had the focus; activation counts only when it was another.
    QPointer<QWindow> lastFocusWindow_;
    // Whether the window was maximized when it was last minimized, to come back so from the tray.
    bool maximizedBeforeMinimize_ = false;
    // FormActivate has run once.
    bool activatedBefore_ = false;
};

// The program's main window while it exists. It is set before the window builds its contents, so
// whatever runs during the window's set-up can already reach it.
extern TMainForm* MainForm;
