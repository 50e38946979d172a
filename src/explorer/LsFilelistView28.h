// The file list of the two-pane browser: the contents of one folder (or of "My Computer") in one of
// four view styles, with a parent entry " [ ... ]" on top, folders before files, hidden items ("."
// names) and special files left out. It is linked to a directory tree: a folder opened here is
// selected there, and a folder chosen there is shown here.
#pragma once

#include "FileClipboard.h"

#include <QDateTime>
#include <QIcon>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QDropEvent;
class QKeyEvent;
class QListView;
class QMouseEvent;
class QStackedLayout;
class QTreeView;
class TLsDirTree21;
class TLsFileListModel;

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

enum class TListItemKind { Parent, Drive, Folder, File };

struct TListItem {
    TListItemKind Kind = TListItemKind::File;
    QString Path; // full path; for the parent entry the folder it leads to
    QString Caption;
    qint64 Size = 0; // bytes; 0 for everything but files
    QString TypeName;
    QDateTime Modified;
    QString Attributes;
    QIcon Icon;
};

class TLsFilelistView28 : public QWidget {
    Q_OBJECT
public:
    explicit TLsFilelistView28(QWidget* parent = nullptr);
    ~TLsFilelistView28() override;

    static constexpr int ColumnCount = 5;
    // Column titles and their widths in the details view.
    static QString ColumnTitle(int column);
    static int ColumnWidth(int column);
    static QString ParentCaption() { return QStringLiteral(" [ ... ]"); }

    // The folder shown, or "My Computer". Setting a folder that does not exist or cannot be read is
    // ignored; the list keeps its folder. A new folder is passed on to the linked tree.
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& folder);

    // Folders listed beside the files.
    bool ShowFolders() const { return FShowFolders; }
    void SetShowFolders(bool value);

    // The full path of the item last chosen, by a click or by the keyboard (the focused item, when it
    // is selected); kept until another item is chosen.
    QString SelectedItem() const { return FSelectedItem; }
    // Total bytes of the selected files.
    qint64 SelectedSize() const;
    // Free space of the drive holding Directory in kilobytes; 0 when it cannot be told.
    qint64 DriveFreeSpace() const;

    // The items in their order on screen.
    int ItemCount() const;
    const TListItem& Item(int index) const;
    bool ItemSelected(int index) const;
    void SetItemSelected(int index, bool selected);
    // The focus mark: the item the keyboard acts on.
    bool ItemFocused(int index) const;
    void SetItemFocused(int index);
    // The first selected item, -1 when none is selected.
    int Selected() const;
    void SelectAll();
    void ClearSelection();
    // Selects the items of `paths` that the list shows, and nothing else; the first of them gets the
    // focus mark, is scrolled into view and becomes the chosen item, and OnClick is reported, as after
    // a click. False when the list shows none of them.
    bool ChooseItems(const QStringList& paths);

    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle style);
    bool FlatScrollBars() const { return FFlatScrollBars; }
    void SetFlatScrollBars(bool flat);

    // The partner tree, or null.
    TLsDirTree21* DirTree() const { return FDirTree; }
    void SetDirTree(TLsDirTree21* tree);

    // Reads the folder again, keeping the selection and the focus mark on the items still there; a
    // folder that is gone gives way to the nearest one above it.
    void UpdateFileList();
    // The open operation on the selected item: up to the parent, into a folder or drive, or a file
    // handed to the desktop's associated program. Nothing happens when no item is selected.
    void OpenItem();
    // Up one folder, with the folder just left selected.
    void GoToParent();

    // ---- File-manager operations on the selection (LsFileOperations.cpp).

    // The full paths of the selected files and folders, in list order; the parent entry and the
    // drives of "My Computer" are not among them.
    QStringList SelectedPaths() const;
    // Puts the selected items on the clipboard, marked for moving or for copying.
    void CutToClipboard();
    void CopyToClipboard();
    // Copies or moves the files on the clipboard (put there by this list or by another program) into
    // the folder shown, then reads the folder again. Cut files are moved and the clipboard emptied.
    void PasteFromClipboard();
    // Drag and drop: files dropped from another program are copied into the folder shown, as a paste
    // copies them; the list's own items dropped onto it stay where they are. The selection is dragged
    // out as the file managers' URL list.
    // The files a drop of `event`'s payload would copy into the folder shown; empty when it is refused.
    QStringList DroppedFiles(const QDropEvent* event) const;
    // Moves the selected items to the trash after asking; returns how many went there.
    int DeleteSelected();
    // Opens an editor over the focused (or first selected) item's name; Enter renames the item,
    // Escape or leaving the editor otherwise keeps the name. Items the user may not change are
    // refused with a message.
    void RenameSelected();
    // The item whose name is being edited, or -1.
    int RenamingItem() const;

    // Opens a file with the program the desktop associates with it; replaceable, e.g. by tests.
    std::function<void(const QString& path)> FileOpener;

    // Events; Sender is this list.
    std::function<void(TLsFilelistView28* Sender)> OnClick;
    std::function<void(TLsFilelistView28* Sender)> OnDblClick;
    std::function<void(TLsFilelistView28* Sender)> OnEnter;
    std::function<void(TLsFilelistView28* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyUp;
    std::function<void(TLsFilelistView28* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y)>
        OnMouseUp;

    // The view in use for the current style (for tests and focus handling).
    QAbstractItemView* CurrentView() const;

    // Called by the two inner views.
    bool ViewKeyPress(QKeyEvent* event);
    void ViewKeyRelease(QKeyEvent* event);
    void ViewMouseRelease(QAbstractItemView* view, QMouseEvent* event);
    // After a key or the focus moved in a view: the item it leaves focused and selected is chosen.
    void ViewKeyboardChoice();
    void ViewDoubleClick();
    void ViewFocusIn();
    void ViewDrop(QDropEvent* event);

private:
    friend class TInPlaceRename;
    void Load(const QString& folder);
    // Widens the size, type and date columns to the widest text they show; never narrows them.
    void FitColumnsToContent();
    void FinishRename(const QString& path, const QString& newName);
    // Copies or moves `paths` into the folder shown with the program's transfer (questions about
    // taken names, progress), reads the folder again and reports what did not arrive under
    // `heading`. True when everything arrived.
    bool TransferHere(const QStringList& paths, explorer::TClipboardAction action, const QString& heading);
    QString ItemPathAt(int row) const;
    int RowOfPath(const QString& path) const;

    TLsFileListModel* FModel = nullptr;
    QStackedLayout* FStack = nullptr;
    QTreeView* FDetails = nullptr;
    QListView* FIcons = nullptr;
    TLsDirTree21* FDirTree = nullptr;
    class TInPlaceRename* FRenameEditor = nullptr;

    QString FDirectory;
    QString FSelectedItem;
    bool FShowFolders = true;
    bool FFlatScrollBars = false;
    TViewStyle FViewStyle = TViewStyle::vsReport;
};
