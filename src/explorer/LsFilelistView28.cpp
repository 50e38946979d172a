/*
 * Shows a folder or the "My Computer" roots in one TLsFileListModel, which two views share: a
 * QTreeView for the report style and a QListView for the icon styles. A stacked layout switches
 * between them, and they also share one selection model, so selection and focus survive a change
 * of style. Load replaces the model's items. SetDirectory checks a folder before loading it and
 * then tells the linked tree, and UpdateFileList reloads while keeping selection and focus by
 * path. TReportingView forwards both views' key, mouse, focus and drop events to the list, which
 * turns them into its callbacks and file operations.
 */
#include "LsFilelistView28.h"

#include "ExplorerRoots.h"
#include "LsDirTree21.h"
#include "platform/Drives.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <array>

namespace {

struct TColumnDesign {
    const char* title;
    int width;
};
// One entry per column, in column order: a title marked for translation and a starting width in
// pixels. ColumnTitle and ColumnWidth use at(), so a column out of range throws.
constexpr std::array<TColumnDesign, TLsFilelistView28::ColumnCount> kColumns = {{
    {QT_TRANSLATE_NOOP("TLsFilelistView28", "Nazwa"), 250},
    {QT_TRANSLATE_NOOP("TLsFilelistView28", "Rozmiar"), 104},
    {QT_TRANSLATE_NOOP("TLsFilelistView28", "Typ"), 180},
    {QT_TRANSLATE_NOOP("TLsFilelistView28", "Zmodyfikowany"), 120},
    {QT_TRANSLATE_NOOP("TLsFilelistView28", "Atrybuty"), 1300},
}};

constexpr int kLargeIconSize = 32;
constexpr int kSmallIconSize = 16;

QString Tr(const char* text) {
    return QCoreApplication::translate("TLsFilelistView28", text);
}

// "rwxr-xr-x" of a file's permissions.
QString PermissionText(const QFileInfo& info) {
    const QFile::Permissions p = info.permissions();
    const std::pair<QFile::Permission, char> bits[] = {
        {QFile::ReadOwner, 'r'}, {QFile::WriteOwner, 'w'}, {QFile::ExeOwner, 'x'},
        {QFile::ReadGroup, 'r'}, {QFile::WriteGroup, 'w'}, {QFile::ExeGroup, 'x'},
        {QFile::ReadOther, 'r'}, {QFile::WriteOther, 'w'}, {QFile::ExeOther, 'x'}};
    QString text;
    for (const auto& [bit, letter] : bits)
        text += p.testFlag(bit) ? QLatin1Char(letter) : QLatin1Char('-');
    return text;
}

// Sizes in whole kilobytes, rounded up as file managers show them.
QString SizeText(const TListItem& item) {
    if (item.Kind != TListItemKind::File)
        return {};
    // Rounded up: 1 byte and 1024 bytes both give 1 KB, 1025 bytes give 2 KB, and an empty file
    // gives 0 KB. Rows that are not files show no size.
    const qint64 kilobytes = (item.Size + 1023) / 1024;
    return QLocale().toString(kilobytes) + QStringLiteral(" KB");
}

QIcon FileIcon(const QFileInfo& info) {
    static const QFileIconProvider provider;
    if (info.isDir())
        return provider.icon(QFileIconProvider::Folder);
    static const QMimeDatabase mimes;
    // The type is found by name only, without reading the file. The icon comes from the theme's
    // type icon, then its generic icon, then the provider's plain file icon.
    const QMimeType type = mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(),
                            QIcon::fromTheme(type.genericIconName(), provider.icon(QFileIconProvider::File)));
}

bool IsElfProgram(const QFileInfo& info) {
    QFile file(info.absoluteFilePath());
    // Reads at most the first four bytes and compares them with a fixed signature. A file that
    // cannot be opened counts as no program.
    return file.open(QIODevice::ReadOnly) && file.read(4) == "\177ELF";
}

// The type of a file as the MIME database names it by the file's name; a ".exe" that is a Linux
// program (the self-extracting archives this program makes) is a program, not a DOS/Windows one.
QMimeType FileType(const QFileInfo& info) {
    static const QMimeDatabase mimes;
    // Content is read only for names ending in "exe" in any case; every other file is typed by
    // name alone.
    if (info.suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0 && IsElfProgram(info))
        return mimes.mimeTypeForName(QStringLiteral("application/x-executable"));
    return mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

// The database's Polish comment, whatever the desktop's language: the rest of the list is Polish.
// QMimeType::comment follows the default locale, so that is Polish while the comment is read.
QString PolishComment(const QMimeType& type) {
    // The current default is copied first and restored after the comment is read, so the change
    // lasts only for this call.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    const QString comment = type.comment();
    QLocale::setDefault(previous);
    return comment;
}

QString TypeName(const QFileInfo& info) {
    if (info.isDir())
        return Tr("Folder plików");
    return PolishComment(FileType(info));
}

TListItem ItemOf(const QFileInfo& info) {
    TListItem item;
    // Anything QFileInfo does not see as a folder, including a link to a file, becomes a File
    // item.
    item.Kind = info.isDir() ? TListItemKind::Folder : TListItemKind::File;
    item.Path = info.absoluteFilePath();
    item.Caption = info.fileName();
    // Folders get size 0, so SelectedSize adds up file bytes only.
    item.Size = info.isDir() ? 0 : info.size();
    item.TypeName = TypeName(info);
    item.Modified = info.lastModified();
    item.Attributes = PermissionText(info);
    item.Icon = FileIcon(info);
    return item;
}

QList<TListItem> ReadMyComputer() {
    static const QFileIconProvider provider;
    QList<TListItem> items;
    // Drive items get no size or date, so those columns stay blank for them.
    for (const explorer::TRoot& root : explorer::MyComputerRoots()) {
        TListItem item;
        item.Kind = TListItemKind::Drive;
        item.Path = root.Path;
        item.Caption = root.Caption;
        item.TypeName = explorer::RootTypeName(root.Kind);
        item.Icon = provider.icon(root.Kind == explorer::TRootKind::NetworkDrive ? QFileIconProvider::Network
                                                                                 : QFileIconProvider::Drive);
        items.append(item);
    }
    return items;
}

// The folder's items: the parent entry, then folders, then files, each group by name. Hidden items
// and special files (devices, sockets, pipes, broken links) are not shown.
QList<TListItem> ReadFolder(const QString& folder, bool showFolders) {
    QList<TListItem> items;
    TListItem parent;
    parent.Kind = TListItemKind::Parent;
    // The parent entry always comes first, even in a file system root; its path is whatever
    // ParentFolder returns for the folder.
    parent.Path = explorer::ParentFolder(folder);
    parent.Caption = TLsFilelistView28::ParentCaption();
    parent.Icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    items.append(parent);

    // Folders are listed only when showFolders is set; otherwise the list holds the parent entry
    // and files.
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (showFolders)
        filters |= QDir::Dirs;
    QFileInfoList infos = QDir(folder).entryInfoList(filters, QDir::NoSort);
    // Folders sort before files; within each group, names follow locale order.
    std::sort(infos.begin(), infos.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.isDir() != b.isDir())
            return a.isDir();
        return QString::localeAwareCompare(a.fileName(), b.fileName()) < 0;
    });
    for (const QFileInfo& info : infos)
        items.append(ItemOf(info));
    return items;
}

// Plain views that report their mouse, key and focus events to the list that owns them.
template <typename TView> class TReportingView : public TView {
public:
    TReportingView(TLsFilelistView28* owner) : TView(owner), FOwner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The owner sees the key first. Only keys it does not take reach the view, and then the
        // focused row may have moved, so the keyboard choice is reported.
        if (!FOwner->ViewKeyPress(event)) {
            TView::keyPressEvent(event);
            FOwner->ViewKeyboardChoice();
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        TView::keyReleaseEvent(event);
        FOwner->ViewKeyRelease(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        TView::mouseReleaseEvent(event);
        FOwner->ViewMouseRelease(this, event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        TView::mouseDoubleClickEvent(event);
        // Only a left double click reaches OnDblClick.
        if (event->button() == Qt::LeftButton)
            FOwner->ViewDoubleClick();
    }
    void focusInEvent(QFocusEvent* event) override {
        TView::focusInEvent(event);
        // Focus arriving may bring a focused, selected row with it, so FSelectedItem is updated
        // before OnEnter fires.
        FOwner->ViewKeyboardChoice();
        FOwner->ViewFocusIn();
    }
    // A drop lands in the folder shown, not on an item, so the views' own item-wise handling is
    // left out.
    void dragEnterEvent(QDragEnterEvent* event) override {
        explorer::AcceptAsCopy(event, FOwner->DroppedFiles(event));
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        explorer::AcceptAsCopy(event, FOwner->DroppedFiles(event));
    }
    void dropEvent(QDropEvent* event) override { FOwner->ViewDrop(event); }

private:
    TLsFilelistView28* FOwner;
};

} // namespace

class TLsFileListModel : public QAbstractTableModel {
public:
    static bool IsFileOrFolder(const TListItem& item) {
        return item.Kind == TListItemKind::File || item.Kind == TListItemKind::Folder;
    }

    using QAbstractTableModel::QAbstractTableModel;

    void SetItems(QList<TListItem> items) {
        beginResetModel();
        FItems = std::move(items);
        endResetModel();
    }
    const QList<TListItem>& Items() const { return FItems; }

    // A flat table: only the invisible root has rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FItems.size();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : TLsFilelistView28::ColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= FItems.size())
            return {};
        const TListItem& item = FItems[index.row()];
        if (role == Qt::DecorationRole && index.column() == 0)
            return item.Icon;
        // The parent entry has no tooltip, because its path names another folder.
        if (role == Qt::ToolTipRole && index.column() == 0 && item.Kind != TListItemKind::Parent)
            return item.Path;
        if (role == Qt::TextAlignmentRole && index.column() == 1)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return item.Caption;
        case 1:
            return SizeText(item);
        case 2:
            return item.TypeName;
        case 3:
            // Drives and the parent entry carry no date, which shows as an empty cell.
            return item.Modified.isValid() ? QLocale().toString(item.Modified, QLocale::ShortFormat)
                                           : QString();
        case 4:
            return item.Attributes;
        }
        return {};
    }

    // Files and folders can be dragged out, as copies: the list's folder is not the drop target's.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        // Only file and folder rows can start a drag.
        if (index.isValid() && index.row() < FItems.size() && IsFileOrFolder(FItems[index.row()]))
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override { return {explorer::kUriListFormat}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        QStringList paths;
        for (const QModelIndex& index : indexes) {
            const TListItem& item = FItems.at(index.row());
            // The list can hold several indexes of one row, one per column, so each path is added
            // only once.
            if (IsFileOrFolder(item) && !paths.contains(item.Path))
                paths << item.Path;
        }
        // Returning null when no file or folder is among the indexes means no drag starts.
        return paths.isEmpty() ? nullptr : explorer::FilesMimeData({paths, explorer::TClipboardAction::Copy});
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return TLsFilelistView28::ColumnTitle(section);
        return {};
    }

private:
    QList<TListItem> FItems;
};

QString TLsFilelistView28::ColumnTitle(int column) {
    return Tr(kColumns.at(column).title);
}

int TLsFilelistView28::ColumnWidth(int column) {
    return kColumns.at(column).width;
}

TLsFilelistView28::TLsFilelistView28(QWidget* parent) : QWidget(parent), FModel(new TLsFileListModel(this)) {
    // Files open in the desktop's default program by default; FileOpener can be replaced.
    FileOpener = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    auto* details = new TReportingView<QTreeView>(this);
    FDetails = details;
    FDetails->setObjectName(QStringLiteral("Details"));
    FDetails->setModel(FModel);
    FDetails->setRootIsDecorated(false);
    FDetails->setItemsExpandable(false);
    FDetails->setUniformRowHeights(true);
    FDetails->setAllColumnsShowFocus(true);
    FDetails->header()->setStretchLastSection(false);
    FDetails->header()->setSectionsMovable(false);
    for (int column = 0; column < ColumnCount; ++column)
        FDetails->setColumnWidth(column, ColumnWidth(column));

    auto* icons = new TReportingView<QListView>(this);
    FIcons = icons;
    FIcons->setObjectName(QStringLiteral("Icons"));
    FIcons->setModel(FModel);
    // The icon view uses the details view's selection model, so a selection made in either shows
    // in both. That is why every selection helper below reads FDetails only.
    FIcons->setSelectionModel(FDetails->selectionModel());
    FIcons->setResizeMode(QListView::Adjust);
    FIcons->setWrapping(true);

    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(FDetails), static_cast<QAbstractItemView*>(FIcons)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        // Drops onto either view count as copies by default.
        view->setDefaultDropAction(Qt::CopyAction);
    }

    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(FDetails);
    FStack->addWidget(FIcons);
    setFocusPolicy(Qt::StrongFocus);
    SetViewStyle(TViewStyle::vsReport);
    // The list starts at "My Computer".
    Load(explorer::MyComputer);
}

TLsFilelistView28::~TLsFilelistView28() = default;

QAbstractItemView* TLsFilelistView28::CurrentView() const {
    // The report style uses the details view; every other style uses the list view.
    return FViewStyle == TViewStyle::vsReport ? static_cast<QAbstractItemView*>(FDetails) : FIcons;
}

// ---- folder

void TLsFilelistView28::SetDirectory(const QString& folder) {
    if (folder.isEmpty())
        return;
    const QString target = explorer::NormalizedFolder(folder);
    if (!explorer::IsMyComputer(target)) {
        const QFileInfo info(target);
        // A folder the user cannot list (it needs read and execute permission) is refused, and the
        // list keeps showing its current folder.
        if (!info.isDir() || !info.isReadable() || !info.isExecutable())
            return;
    }
    // Asking for the folder already shown does not reload it, but the tree below is still told.
    if (target != FDirectory)
        Load(target);
    if (FDirTree)
        FDirTree->OpenPath(FDirectory);
}

void TLsFilelistView28::Load(const QString& folder) {
    FDirectory = folder;
    FModel->SetItems(explorer::IsMyComputer(folder) ? ReadMyComputer() : ReadFolder(folder, FShowFolders));
    FitColumnsToContent();
}

void TLsFilelistView28::FitColumnsToContent() {
    const QFontMetrics metrics(FDetails->font());
    // The item views' text margin on either side, as the style lays a cell out.
    const int margins =
        2 * (FDetails->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FDetails) + 1);
    constexpr int slack = 4;
    // Only the size, type and date columns are fitted. They only ever grow, so a wider column
    // stays wide after leaving a folder with long texts.
    for (const int column : {1, 2, 3}) {
        int widest = 0;
        for (int row = 0; row < FModel->rowCount(); ++row)
            widest =
                std::max(widest, metrics.horizontalAdvance(FModel->index(row, column).data().toString()));
        if (widest + margins + slack > FDetails->columnWidth(column))
            FDetails->setColumnWidth(column, widest + margins + slack);
    }
}

void TLsFilelistView28::SetShowFolders(bool value) {
    if (value == FShowFolders)
        return;
    FShowFolders = value;
    UpdateFileList();
}

void TLsFilelistView28::UpdateFileList() {
    // Selection and focus are remembered by path, because a reload rebuilds every row. The parent
    // row is keyed by its caption.
    QStringList selected;
    for (int row = 0; row < ItemCount(); ++row)
        if (ItemSelected(row))
            selected << ItemPathAt(row);
    const QModelIndex current = FDetails->selectionModel()->currentIndex();
    const QString focused = current.isValid() ? ItemPathAt(current.row()) : QString();

    // A folder removed meanwhile gives way to the nearest folder above it that is still there.
    QString folder = FDirectory;
    // Walks up while the folder is gone: if "/a/b/c" was removed and "/a/b" still exists, the list
    // shows "/a/b". The walk also stops at "My Computer".
    while (!explorer::IsMyComputer(folder) && !QFileInfo(folder).isDir())
        folder = explorer::ParentFolder(folder);
    Load(folder);
    // The tree is moved only when the folder shown has changed from the tree's selection.
    if (FDirTree && folder != FDirTree->SelectedPath())
        FDirTree->OpenPath(folder);

    for (const QString& path : selected)
        if (const int row = RowOfPath(path); row >= 0)
            SetItemSelected(row, true);
    if (const int row = RowOfPath(focused); row >= 0)
        FDetails->selectionModel()->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TLsFilelistView28::SetDirTree(TLsDirTree21* tree) {
    FDirTree = tree;
}

// ---- items

int TLsFilelistView28::ItemCount() const {
    return FModel->Items().size();
}

const TListItem& TLsFilelistView28::Item(int index) const {
    return FModel->Items().at(index);
}

QString TLsFilelistView28::ItemPathAt(int row) const {
    // The parent entry's path is the folder it leads to, which is not an item of this folder.
    const TListItem& item = Item(row);
    // The caption key can never equal a real path, so RowOfPath and UpdateFileList cannot mistake
    // the parent entry for an item of this folder.
    return item.Kind == TListItemKind::Parent ? ParentCaption() : item.Path;
}

// A linear search returning the first match, or -1 when no row has the path.
int TLsFilelistView28::RowOfPath(const QString& path) const {
    for (int row = 0; row < ItemCount(); ++row)
        if (ItemPathAt(row) == path)
            return row;
    return -1;
}

bool TLsFilelistView28::ItemSelected(int index) const {
    return FDetails->selectionModel()->isRowSelected(index, {});
}

void TLsFilelistView28::SetItemSelected(int index, bool selected) {
    FDetails->selectionModel()->select(
        FModel->index(index, 0),
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

bool TLsFilelistView28::ItemFocused(int index) const {
    return FDetails->selectionModel()->currentIndex().row() == index;
}

void TLsFilelistView28::SetItemFocused(int index) {
    FDetails->selectionModel()->setCurrentIndex(FModel->index(index, 0), QItemSelectionModel::NoUpdate);
}

int TLsFilelistView28::Selected() const {
    for (int row = 0; row < ItemCount(); ++row)
        if (ItemSelected(row))
            return row;
    return -1;
}

void TLsFilelistView28::SelectAll() {
    FDetails->selectAll();
}

void TLsFilelistView28::ClearSelection() {
    FDetails->clearSelection();
}

bool TLsFilelistView28::ChooseItems(const QStringList& paths) {
    int first = -1;
    for (const QString& path : paths) {
        const int row = RowOfPath(path);
        if (row < 0)
            continue;
        if (first < 0) {
            first = row;
            // The old selection is cleared only once a path is found. If no path is known, the
            // selection stays and the method returns false.
            ClearSelection();
        }
        SetItemSelected(row, true);
    }
    if (first < 0)
        return false;
    SetItemFocused(first);
    CurrentView()->scrollTo(FModel->index(first, 0));
    // Choosing items here reports OnClick just as a click would, with the first found item as
    // FSelectedItem.
    FSelectedItem = Item(first).Path;
    if (OnClick)
        OnClick(this);
    return true;
}

qint64 TLsFilelistView28::SelectedSize() const {
    qint64 total = 0;
    for (int row = 0; row < ItemCount(); ++row)
        if (ItemSelected(row))
            total += Item(row).Size;
    return total;
}

qint64 TLsFilelistView28::DriveFreeSpace() const {
    if (explorer::IsMyComputer(FDirectory))
        return 0;
    const platform::DiskSpace space = platform::GetDiskSpace(FDirectory.toStdString());
    // Bytes are converted to whole kilobytes, rounded down. A negative result from the platform,
    // and "My Computer", both give 0.
    return space.FreeBytes < 0 ? 0 : space.FreeBytes / 1024;
}

// ---- look

void TLsFilelistView28::SetViewStyle(TViewStyle style) {
    // Focus is read before the style changes, so it can move to the view that is shown next.
    const bool hadFocus = CurrentView()->hasFocus();
    FViewStyle = style;
    switch (style) {
    case TViewStyle::vsIcon:
        FIcons->setViewMode(QListView::IconMode);
        FIcons->setIconSize(QSize(kLargeIconSize, kLargeIconSize));
        FIcons->setGridSize(QSize(96, 64));
        break;
    case TViewStyle::vsSmallIcon:
        FIcons->setViewMode(QListView::ListMode);
        FIcons->setFlow(QListView::LeftToRight);
        FIcons->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
        FIcons->setGridSize(QSize(180, 20));
        break;
    case TViewStyle::vsList:
        FIcons->setViewMode(QListView::ListMode);
        FIcons->setFlow(QListView::TopToBottom);
        FIcons->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
        FIcons->setGridSize(QSize());
        break;
    case TViewStyle::vsReport:
        break;
    }
    // Icon mode allows dragging items around; the list keeps its order.
    FIcons->setMovement(QListView::Static);
    FIcons->setWrapping(true);
    FStack->setCurrentWidget(CurrentView());
    // As focus proxy, the shown view receives focus whenever the list widget itself is focused.
    setFocusProxy(CurrentView());
    if (hadFocus)
        CurrentView()->setFocus();
}

void TLsFilelistView28::SetFlatScrollBars(bool flat) {
    if (flat == FFlatScrollBars)
        return;
    FFlatScrollBars = flat;
    // Flat bars: thin and without arrow buttons.
    const QString sheet =
        flat ? QStringLiteral("QScrollBar:vertical { width: 10px; }"
                              "QScrollBar:horizontal { height: 10px; }"
                              "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }")
             : QString();
    FDetails->setStyleSheet(sheet);
    FIcons->setStyleSheet(sheet);
}

// ---- open

void TLsFilelistView28::OpenItem() {
    // The first selected row is opened, not the focused one.
    const int row = Selected();
    if (row < 0)
        return;
    const TListItem item = Item(row);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (item.Kind) {
    case TListItemKind::Parent:
        GoToParent();
        break;
    case TListItemKind::Drive:
    case TListItemKind::Folder:
        SetDirectory(item.Path);
        break;
    case TListItemKind::File:
        FileOpener(item.Path);
        break;
    }
    QApplication::restoreOverrideCursor();
}

void TLsFilelistView28::GoToParent() {
    if (explorer::IsMyComputer(FDirectory))
        return;
    const QString left = FDirectory;
    // After going up, the folder just left is selected, focused and scrolled to: leaving "/a/b"
    // shows "/a" with "b" selected. The reload has already cleared the earlier selection.
    SetDirectory(explorer::ParentFolder(left));
    if (const int row = RowOfPath(left); row >= 0) {
        SetItemSelected(row, true);
        SetItemFocused(row);
        CurrentView()->scrollTo(FModel->index(row, 0));
    }
}

// ---- events of the inner views

bool TLsFilelistView28::ViewKeyPress(QKeyEvent* event) {
    // The keypad modifier is dropped, so keypad Enter counts as an unmodified Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Backspace:
        GoToParent();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier)
            return false;
        OpenItem();
        return true;
    case Qt::Key_F5:
        if (mods != Qt::NoModifier)
            return false;
        UpdateFileList();
        return true;
    case Qt::Key_O:
        if (mods != Qt::ControlModifier)
            return false;
        OpenItem();
        return true;
    default:
        return false;
    }
}

void TLsFilelistView28::ViewKeyRelease(QKeyEvent* event) {
    if (event->isAutoRepeat() || !OnKeyUp)
        return;
    int key = event->key();
    OnKeyUp(this, key, event->modifiers());
}

void TLsFilelistView28::ViewMouseRelease(QAbstractItemView* view, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A click on empty space keeps the last FSelectedItem but still fires OnClick.
        const QModelIndex index = view->indexAt(pos);
        if (index.isValid())
            FSelectedItem = Item(index.row()).Path;
        if (OnClick)
            OnClick(this);
    }
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
}

void TLsFilelistView28::ViewKeyboardChoice() {
    const QModelIndex current = FDetails->selectionModel()->currentIndex();
    // FSelectedItem follows the focused row only while that row is selected; a focused but
    // unselected row leaves it unchanged.
    if (current.isValid() && ItemSelected(current.row()))
        FSelectedItem = Item(current.row()).Path;
}

void TLsFilelistView28::ViewDoubleClick() {
    if (OnDblClick)
        OnDblClick(this);
}

void TLsFilelistView28::ViewFocusIn() {
    if (OnEnter)
        OnEnter(this);
}

// ---- drops

QStringList TLsFilelistView28::DroppedFiles(const QDropEvent* event) const {
    // Drags from the list's own views are refused, since their items already lie in this folder,
    // and so is any drop on "My Computer".
    const bool ownItems = event->source() == FDetails || event->source() == FIcons;
    if (ownItems || explorer::IsMyComputer(FDirectory))
        return {};
    const std::optional<explorer::TClipboardFiles> files = explorer::FilesFromMimeData(event->mimeData());
    if (!files)
        return {};
    // Files of this very folder dropped here (from a file manager showing it) stay as they are.
    const QDir here(FDirectory);
    // The drop is taken as soon as one path lies outside this folder; then every path is copied,
    // including those already here, which TFileTransfer copies under new names.
    for (const QString& path : files->Paths)
        if (QFileInfo(path).absoluteDir() != here)
            return files->Paths;
    return {};
}

// The copy runs after the drop has been accepted: the program that dragged waits for the answer, not
// for the copy with its questions and progress.
void TLsFilelistView28::ViewDrop(QDropEvent* event) {
    const QStringList paths = DroppedFiles(event);
    if (!explorer::AcceptAsCopy(event, paths))
        return;
    // The folder shown at drop time is captured. If another folder is shown by the time the queued
    // copy runs, nothing is copied.
    const QString folder = FDirectory;
    QTimer::singleShot(0, this, [this, paths, folder] {
        if (folder == FDirectory)
            TransferHere(paths, explorer::TClipboardAction::Copy,
                         Tr("Nie wszystkie elementy zostały skopiowane:"));
    });
}
