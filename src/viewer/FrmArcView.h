// The archive viewer: a window that lists the entries of one ZIP archive (name, compressed size,
// uncompressed size, date and time) in a table sorted by a header click. It reads the archive's
// directory through an engine component of its own, separate from the main window's; files dropped
// onto it and entries dragged out of it go through the main window's add and extract. The
// window is created once at program start, loading the archive named by the first command-line
// argument, and lives until the program ends; closing it only hides it.
//
// TSortGrid is the table: a string grid that sorts its data rows by one column when a header cell is
// clicked, choosing numeric, date-time, time or text comparison from the column's contents.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QTableWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDropEvent;
class QFileDialog;
class QMimeData;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class TkvXPMenu;
class TkvZipMaster;
class TRAR;

// How TSortGrid compares the cells of the sorted column; ssAutomatic picks one of the others from
// the column's contents (see TSortGrid::DetectSortStyle).
enum class TSortStyle : uint8_t { ssAutomatic, ssAlphabetic, ssNumeric, ssDateTime, ssTime };
enum class TSortDirection : uint8_t { sdAscending, sdDescending };

struct TSortOptions {
    TSortStyle SortStyle = TSortStyle::ssAutomatic;
    TSortDirection SortDirection = TSortDirection::sdAscending;
    // Text comparison only; numbers, dates and times have no case.
    bool SortCaseSensitive = false;
};

class TSortGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TSortGrid(QWidget* parent = nullptr);

    // A header cell was clicked (left or right button, without Shift, Ctrl or Alt). Called before the
    // grid sorts by column ACol with SortOptions, which the handler may change. ARow is always 0.
    std::function<void(TSortGrid* Sender, int ACol, int ARow, TSortOptions& SortOptions)> OnClickSort;
    // Called after the grid drew a cell of the header row (row 0), to draw over it.
    std::function<void(TSortGrid* Sender, int ACol, int ARow, const QRect& Rect, QPainter& Canvas)>
        OnDrawCell;

    // A drag of the selected rows begins; the handler makes and runs the drag.
    std::function<void(TSortGrid* Sender)> OnStartDrag;
    // Local files were dropped onto the grid from elsewhere (a drag of its own rows is no such drop).
    // Called after the drop has ended, so the program that dragged is not kept waiting.
    std::function<void(TSortGrid* Sender, const QStringList& Paths)> OnDropFiles;

    // The grid's context menu (right click or the menu key); none when null.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

    // Sorts the data rows by the text of column `col`; stable, so rows of equal keys keep their order.
    // Does nothing with fewer than two data rows.
    void SortByColumn(int col, const TSortOptions& options);
    // The comparison ssAutomatic uses for column `col`: numbers when every data cell reads as a
    // number, else date-times when every one reads as a date-time, else times when every one reads
    // as a time, else text.
    TSortStyle DetectSortStyle(int col) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The local files of a drop the grid takes; empty when it takes none.
    QStringList DroppedFiles(const QDropEvent* event) const;

    void ClickSort(int col, Qt::KeyboardModifiers modifiers);
    void ShowPopupMenu(const QPoint& globalPos);

    QMenu* FPopupMenu = nullptr;
    // What a header click proposes to the OnClickSort handler: the same column again flips the last
    // direction, another column starts ascending.
    int FLastSortColumn = -1;
    TSortOptions FLastSortOptions;
};

class TViewArcFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TViewArcFrm(QWidget* parent = nullptr);
    ~TViewArcFrm() override;

    static constexpr int ClientWidth = 628;
    static constexpr int ClientHeight = 368;

    TSortGrid* SortGrid = nullptr;
    QFrame* PanelBottom = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* ZipFName = nullptr;
    QToolButton* BtnClose = nullptr;
    QFileDialog* OpenDlg = nullptr;

    QMenu* MenuFile = nullptr;
    QAction* MenuOpen = nullptr;
    QAction* MenuClose = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* PopUpOpen = nullptr;
    QAction* PopUpClose = nullptr;

    // The header's sort-direction marks: ascending, descending.
    std::array<QPixmap, 2> ImageList;

    // A viewer of its own for `path`, beside the program-wide one, freed when it is closed: a file
    // manager may open several archives at once.
    static TViewArcFrm* OpenAnother(const QString& path);

    // Shows `path` as the archive's name, reads its directory and fills the table.
    void OpenArchive(const QString& path);
    // The archive the window shows; empty when none.
    QString ArchiveName() const;

    // ---- Drag and drop. Files dropped onto the table are added to the archive shown, after the
    // confirmation. Entries dragged out are first extracted into a private temporary folder and offered
    // from there as the file managers' URL list; the drop target copies them, so nothing is written
    // outside it. A drag that ends without a drop removes its folder at once; otherwise the folder
    // stays until the program ends, as the drop target may copy from it after the drop.

    // The stored names of the entries of the selected rows, in table order.
    QStringList SelectedEntries() const;
    // Extracts `entries` of the archive shown into a new private temporary folder and gives the URLs
    // of the files they became there (an entry of a folder comes alone, without its folder); null when
    // nothing was extracted. The caller owns the result.
    QMimeData* ExtractForDrag(const QStringList& entries);
    // A drag from `mimeData` (made by ExtractForDrag) ended with `result`.
    static void DragEnded(const QMimeData* mimeData, Qt::DropAction result);
    // Adds `paths` to the archive shown through the main window's add, then lists the archive again.
    void AddDroppedFiles(const QStringList& paths);

    int SortColumn() const { return FSortColumn; }
    const TSortOptions& SortOptions() const { return FSortOptions; }
    // The menu styling; on while the main window's "Windows XP" menu style is chosen, as it was each
    // time the window was shown.
    TkvXPMenu* kvXPMenu = nullptr;

public slots:
    void MenuOpenClick();
    void MenuCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TAnotherViewer {};
    TViewArcFrm(TAnotherViewer, const QString& path);
    void Build();
    void SetHeaderTexts();
    void FitColumnsToContent();
    void CreateGrid();
    void CreateBottomPanel();
    void CreateMenus();
    void CreateOpenDialog();
    void CentreOnScreen();

    void FormCreate();
    void FormShow();
    void SortGridClickSort(int ACol, int ARow, TSortOptions& SortOptions);
    void SortGridDrawCell(int ACol, int ARow, const QRect& Rect, QPainter& Canvas);
    void SortGridStartDrag();

    // What the table shows of one entry.
    struct TRow {
        std::string Name;
        uint64_t PackedSize = 0;
        uint64_t UnpackedSize = 0;
        uint32_t DosDateTime = 0;
    };
    // The entries of the ZIP reader's directory, in its order.
    std::vector<TRow> ZipRows() const;
    // The entries of a RAR archive, in its order.
    std::vector<TRow> RarRows(const QString& path);
    // The table from `rows`: one row per entry, sorted as the window sorts.
    void FillGrid(const std::vector<TRow>& rows);

    std::unique_ptr<TkvZipMaster> mZipView;
    // Lists RAR archives; made when the first one is opened.
    std::unique_ptr<TRAR> mRarView;
    QString FArchiveName;
    int FSortColumn = 0;
    TSortOptions FSortOptions;
};

// The archive viewer while it exists.
extern TViewArcFrm* ViewArcFrm;

// The files among `arguments` (command-line arguments, relative to the current folder) as absolute
// paths; anything that is not an existing file is left out.
QStringList ArchiveArguments(const QStringList& arguments);
// Shows each archive in a viewer: the first in the program-wide viewer unless that shows another
// archive already, every other in a viewer of its own.
void ShowArchives(const QStringList& paths);
