#include "FrmArcView.h"

#include "app/FrmMain.h"
#include "commands/CompressZip.h"
#include "explorer/FileClipboard.h"
#include "kvZipMstr.h"
#include "kvZipStructs.h"
#include "kvZipWrkr.h"
#include "options/FrmOption.h"
#include "rar/CompUnRar.h"
#include "widgets/kvXPMenu.h"

#include "ZipRecords.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The designed widths: the least each column gets. The name column gives up what the others need
// beyond theirs, so the grid keeps its width.
constexpr std::array<int, 4> kColumnWidths = {306, 94, 100, 120};
constexpr int kGridWidth = 306 + 94 + 100 + 120;
constexpr int kLeastNameWidth = 150;
// Room left and right of a cell's text.
constexpr int kCellMargin = 4;
constexpr int kRowHeight = 18;
constexpr int kBottomPanelHeight = 60;
// The sort mark sits this far left of the sort column's right edge, at the top of the header.
constexpr int kSortMarkOffset = 18;
constexpr int kSortMarkSize = 16;
// How far each further viewer opens down and to the right of the one before.
constexpr int kCascadeStep = 28;

// ---- reading cells for the sort

// Reads cell texts as numbers, date-times and times the way the user's locale writes them, giving
// each a key that orders like the value.
class TCellReader {
public:
    TCellReader() : FLocale(QLocale::system()), FDateFormat(FLocale.dateFormat(QLocale::ShortFormat)) {
        // Group separators are no part of a number here: "1,234" is text.
        FLocale.setNumberOptions(QLocale::RejectGroupSeparator);
        // The long format ends in the time zone, which cells do not carry.
        QString longTime = FLocale.timeFormat(QLocale::LongFormat);
        longTime.remove(QStringLiteral(" t"));
        FTimeFormats = {FLocale.timeFormat(QLocale::ShortFormat), longTime.trimmed()};
        FTimeFormats.removeDuplicates();
    }

    std::optional<double> Number(const QString& text) const {
        bool ok = false;
        const double value = FLocale.toDouble(text.trimmed(), &ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }

    // A date alone, or a date and a time separated by one or two blanks.
    std::optional<double> DateTime(const QString& text) const {
        const QString trimmed = text.trimmed();
        if (const QDate date = FLocale.toDate(trimmed, FDateFormat); date.isValid())
            return Key(date, QTime(0, 0));
        for (const QString& timeFormat : FTimeFormats) {
            for (const char* blanks : {"  ", " "}) {
                const QDateTime value =
                    FLocale.toDateTime(trimmed, FDateFormat + QLatin1String(blanks) + timeFormat);
                if (value.isValid())
                    return Key(value.date(), value.time());
            }
        }
        return std::nullopt;
    }

    std::optional<double> Time(const QString& text) const {
        for (const QString& timeFormat : FTimeFormats) {
            if (const QTime time = FLocale.toTime(text.trimmed(), timeFormat); time.isValid())
                return time.msecsSinceStartOfDay();
        }
        return std::nullopt;
    }

    std::optional<double> Read(TSortStyle style, const QString& text) const {
        switch (style) {
        case TSortStyle::ssNumeric:
            return Number(text);
        case TSortStyle::ssDateTime:
            return DateTime(text);
        case TSortStyle::ssTime:
            return Time(text);
        default:
            return std::nullopt;
        }
    }

private:
    // Milliseconds from the start of the Julian calendar: the same order as the date-time, without
    // the local time zone's gaps and repeats.
    double Key(QDate date, QTime time) const {
        constexpr double msPerDay = 24.0 * 60 * 60 * 1000;
        return double(WithCenturyWindow(date).toJulianDay()) * msPerDay + time.msecsSinceStartOfDay();
    }

    // A two-digit year reads as 19yy; put it instead into the century around today, so that "05"
    // comes after "99".
    QDate WithCenturyWindow(QDate date) const {
        if (FDateFormat.contains(QLatin1String("yyyy")))
            return date;
        const int earliestYear = QDate::currentDate().year() - 50;
        while (date.year() < earliestYear)
            date = date.addYears(100);
        return date;
    }

    QLocale FLocale;
    QString FDateFormat;
    QStringList FTimeFormats;
};

// ---- the grid's header

// A header row that reports clicks of either mouse button on a cell and lets the grid draw over each
// cell. The base class only reports left clicks, and only those that are not the end of a resize.
class TSortGridHeader : public QHeaderView {
public:
    explicit TSortGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setSortIndicatorShown(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A right click sorts like a left one and opens the grid's menu afterwards, so the menu must
        // not open on the press and swallow the release.
        setContextMenuPolicy(Qt::PreventContextMenu);
        connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
            if (OnSectionClick)
                OnSectionClick(section, FReleaseModifiers);
        });
    }

    std::function<void(int section, Qt::KeyboardModifiers modifiers)> OnSectionClick;
    std::function<void(const QPoint& globalPos)> OnRightClick;
    std::function<void(QPainter& painter, const QRect& rect, int section)> OnSectionPainted;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The base class leaves the painter clipped to nothing when it was not clipped before.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (OnSectionPainted) {
            painter->save();
            OnSectionPainted(*painter, rect, logicalIndex);
            painter->restore();
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::RightButton) {
            QHeaderView::mousePressEvent(event);
            return;
        }
        FRightPressedSection = logicalIndexAt(event->position().toPoint());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        FReleaseModifiers = event->modifiers();
        if (event->button() != Qt::RightButton) {
            QHeaderView::mouseReleaseEvent(event);
            return;
        }
        const int section = logicalIndexAt(event->position().toPoint());
        const bool clicked = section >= 0 && section == FRightPressedSection;
        FRightPressedSection = -1;
        event->accept();
        if (clicked && OnSectionClick)
            OnSectionClick(section, FReleaseModifiers);
        if (OnRightClick)
            OnRightClick(event->globalPosition().toPoint());
    }

private:
    Qt::KeyboardModifiers FReleaseModifiers;
    int FRightPressedSection = -1;
};

// ---- the window's pieces

// The sort mark: a small filled triangle, pointing up for ascending and down for descending.
QPixmap DrawSortMark(TSortDirection direction) {
    QImage image(kSortMarkSize, kSortMarkSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(64, 64, 64));
    const int top = 5, bottom = 11, left = 4, right = 12, middle = 8;
    if (direction == TSortDirection::sdAscending)
        painter.drawPolygon(QPolygon({QPoint(left, bottom), QPoint(right, bottom), QPoint(middle, top)}));
    else
        painter.drawPolygon(QPolygon({QPoint(left, top), QPoint(right, top), QPoint(middle, bottom)}));
    painter.end();
    return QPixmap::fromImage(image);
}

// An MS-DOS date and time (date in the high half) in the locale's short date, two blanks and its
// short time; empty when the stored value is no valid date and time.
QString FormatDosDateTime(uint32_t dosDateTime) {
    const unsigned date = dosDateTime >> 16;
    const unsigned time = dosDateTime & 0xFFFF;
    const QDate day(int(date >> 9) + 1980, int((date >> 5) & 15), int(date & 31));
    const QTime clock(int(time >> 11), int((time >> 5) & 63), int(time & 31) * 2);
    if (!day.isValid() || !clock.isValid())
        return {};
    const QLocale locale = QLocale::system();
    return locale.toString(day, QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(clock, QLocale::ShortFormat);
}

QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

// The stored name of a row's entry, kept in its name cell: the cell shows a printable form.
constexpr int kEntryNameRole = Qt::UserRole;

// ---- the folders entries are dragged out of

// Each drag out of a viewer extracts into a folder of its own, private to the user. The folders are
// removed when the program ends (the static list goes away), or when their drag ends without a drop.
std::vector<std::unique_ptr<QTemporaryDir>>& DragFolders() {
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    return folders;
}

QTemporaryDir* NewDragFolder() {
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tobolar-drag-XXXXXX"));
    if (!folder->isValid())
        return nullptr;
    DragFolders().push_back(std::move(folder));
    return DragFolders().back().get();
}

void RemoveDragFolderHolding(const QString& path) {
    auto& folders = DragFolders();
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [&](const std::unique_ptr<QTemporaryDir>& folder) {
                                     return path.startsWith(folder->path() + QLatin1Char('/'));
                                 }),
                  folders.end());
}

// The files `entries` became in `folder`; an entry that did not come out is left out.
QStringList OfferedPaths(const QString& folder, const QStringList& entries) {
    QStringList paths;
    for (const QString& entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        if (QFileInfo(path).isFile() && !paths.contains(path))
            paths << path;
    }
    return paths;
}

} // namespace

// ---- TSortGrid

TSortGrid::TSortGrid(QWidget* parent) : QTableWidget(parent) {
    auto* header = new TSortGridHeader(this);
    setHorizontalHeader(header);
    header->OnSectionClick = [this](int section, Qt::KeyboardModifiers modifiers) {
        ClickSort(section, modifiers);
    };
    header->OnRightClick = [this](const QPoint& globalPos) { ShowPopupMenu(globalPos); };
    header->OnSectionPainted = [this](QPainter& painter, const QRect& rect, int section) {
        if (OnDrawCell)
            OnDrawCell(this, section, 0, rect, painter);
    };
    // A string grid without fixed columns: no row numbers, cells only shown.
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TSortGrid::ClickSort(int col, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    TSortOptions options = FLastSortOptions;
    if (col == FLastSortColumn)
        options.SortDirection = options.SortDirection == TSortDirection::sdAscending
                                    ? TSortDirection::sdDescending
                                    : TSortDirection::sdAscending;
    else
        options.SortDirection = TSortDirection::sdAscending;
    if (OnClickSort)
        OnClickSort(this, col, 0, options);
    FLastSortColumn = col;
    FLastSortOptions = options;
    SortByColumn(col, options);
    // Whatever the handler draws into the header may have changed with the sort.
    horizontalHeader()->viewport()->update();
}

TSortStyle TSortGrid::DetectSortStyle(int col) const {
    const TCellReader reader;
    const auto everyCellReadsAs = [&](TSortStyle style) {
        for (int row = 0; row < rowCount(); ++row) {
            const QTableWidgetItem* cell = item(row, col);
            if (!reader.Read(style, cell ? cell->text() : QString()))
                return false;
        }
        return true;
    };
    for (TSortStyle style : {TSortStyle::ssNumeric, TSortStyle::ssDateTime, TSortStyle::ssTime}) {
        if (everyCellReadsAs(style))
            return style;
    }
    return TSortStyle::ssAlphabetic;
}

void TSortGrid::SortByColumn(int col, const TSortOptions& options) {
    if (rowCount() < 2 || col < 0 || col >= columnCount())
        return;
    const TSortStyle style =
        options.SortStyle == TSortStyle::ssAutomatic ? DetectSortStyle(col) : options.SortStyle;

    struct TRow {
        std::vector<QTableWidgetItem*> cells;
        QString text;
        double key = 0;
    };
    const TCellReader reader;
    std::vector<TRow> rows(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        TRow& taken = rows[row];
        for (int column = 0; column < columnCount(); ++column)
            taken.cells.push_back(takeItem(row, column));
        taken.text = taken.cells[col] ? taken.cells[col]->text() : QString();
        // A cell that does not read in a style chosen by the caller sorts first.
        taken.key = reader.Read(style, taken.text).value_or(-std::numeric_limits<double>::infinity());
    }

    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(options.SortCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const auto before = [&](const TRow& a, const TRow& b) {
        if (style == TSortStyle::ssAlphabetic)
            return collator.compare(a.text, b.text) < 0;
        return a.key < b.key;
    };
    if (options.SortDirection == TSortDirection::sdAscending)
        std::stable_sort(rows.begin(), rows.end(), before);
    else
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const TRow& a, const TRow& b) { return before(b, a); });

    for (int row = 0; row < int(rows.size()); ++row) {
        for (int column = 0; column < columnCount(); ++column)
            setItem(row, column, rows[row].cells[column]);
    }
}

void TSortGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!FPopupMenu) {
        event->ignore();
        return;
    }
    ShowPopupMenu(event->globalPos());
    event->accept();
}

void TSortGrid::ShowPopupMenu(const QPoint& globalPos) {
    if (FPopupMenu)
        FPopupMenu->popup(globalPos);
}

void TSortGrid::startDrag(Qt::DropActions) {
    if (OnStartDrag)
        OnStartDrag(this);
}

QStringList TSortGrid::DroppedFiles(const QDropEvent* event) const {
    if (event->source() == this || !OnDropFiles)
        return {};
    const std::optional<explorer::TClipboardFiles> files = explorer::FilesFromMimeData(event->mimeData());
    return files ? files->Paths : QStringList();
}

void TSortGrid::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void TSortGrid::dragMoveEvent(QDragMoveEvent* event) {
    explorer::AcceptAsCopy(event, DroppedFiles(event));
}

void TSortGrid::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedFiles(event);
    if (!explorer::AcceptAsCopy(event, paths))
        return;
    QTimer::singleShot(0, this, [this, paths] {
        if (OnDropFiles)
            OnDropFiles(this, paths);
    });
}

// ---- TViewArcFrm

TViewArcFrm* ViewArcFrm = nullptr;

TViewArcFrm::TViewArcFrm(QWidget* parent) : QMainWindow(parent), mZipView(std::make_unique<TkvZipMaster>()) {
    ViewArcFrm = this;
    Build();
    FormCreate();
}

TViewArcFrm::TViewArcFrm(TAnotherViewer, const QString& path)
    : QMainWindow(nullptr), mZipView(std::make_unique<TkvZipMaster>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    SetHeaderTexts();
    OpenArchive(path);
}

TViewArcFrm* TViewArcFrm::OpenAnother(const QString& path) {
    auto* viewer = new TViewArcFrm(TAnotherViewer{}, path);
    // Viewers open centred; each further one steps down and to the right, so none hides another
    // whole.
    qsizetype shown = 0;
    for (const QWidget* window : QApplication::topLevelWidgets())
        shown += window != viewer && qobject_cast<const TViewArcFrm*>(window) && window->isVisible();
    viewer->move(viewer->pos() + QPoint(kCascadeStep, kCascadeStep) * int(shown));
    return viewer;
}

void TViewArcFrm::Build() {
    setObjectName(QStringLiteral("ViewArcFrm"));
    setWindowTitle(tr(" Tobolar - podgląd archiwum ..."));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The main window alone ends the program when it closes, whether or not the viewer is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    ImageList = {DrawSortMark(TSortDirection::sdAscending), DrawSortMark(TSortDirection::sdDescending)};

    auto* central = new QWidget(this);
    central->setFixedSize(ClientWidth, ClientHeight);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    CreateGrid();
    CreateBottomPanel();
    column->addWidget(SortGrid, 1);
    column->addWidget(PanelBottom);
    CreateMenus();
    CreateOpenDialog();
    // After the menus, so that it is taken down after them.
    kvXPMenu = new TkvXPMenu(this);
    kvXPMenu->setObjectName(QStringLiteral("kvXPMenu"));
    kvXPMenu->SetGradient(true);
    kvXPMenu->SetFlatMenu(true);

    // A single fixed border: the window keeps the size of its menu bar and client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    CentreOnScreen();
}

TViewArcFrm::~TViewArcFrm() {
    if (ViewArcFrm == this)
        ViewArcFrm = nullptr;
}

void TViewArcFrm::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TViewArcFrm::CreateGrid() {
    SortGrid = new TSortGrid(centralWidget());
    SortGrid->setObjectName(QStringLiteral("SortGrid"));
    SortGrid->setColumnCount(int(kColumnWidths.size()));
    // One data row below the header: the table of an empty viewer.
    SortGrid->setRowCount(1);
    for (int col = 0; col < int(kColumnWidths.size()); ++col)
        SortGrid->setColumnWidth(col, kColumnWidths[col]);
    SortGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SortGrid->horizontalHeader()->setStretchLastSection(false);
    // Left, as the texts of the cells below: the sort mark takes the right end of the header.
    SortGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SortGrid->horizontalHeader()->setFixedHeight(kRowHeight);
    SortGrid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    SortGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    SortGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SortGrid->setShowGrid(true);
    SortGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SortGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SortGrid->setDragEnabled(true);
    SortGrid->setAcceptDrops(true);
    SortGrid->setDragDropMode(QAbstractItemView::DragDrop);
    SortGrid->OnStartDrag = [this](TSortGrid*) { SortGridStartDrag(); };
    SortGrid->OnDropFiles = [this](TSortGrid*, const QStringList& paths) { AddDroppedFiles(paths); };
    SortGrid->setToolTip(tr("Kliknij prawy klawisz myszki ..."));
    SortGrid->OnClickSort = [this](TSortGrid*, int col, int row, TSortOptions& options) {
        SortGridClickSort(col, row, options);
    };
    SortGrid->OnDrawCell = [this](TSortGrid*, int col, int row, const QRect& rect, QPainter& canvas) {
        SortGridDrawCell(col, row, rect, canvas);
    };
}

void TViewArcFrm::CreateBottomPanel() {
    PanelBottom = new QFrame(centralWidget());
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelBottom->setFixedHeight(kBottomPanelHeight);

    Label1 = new QLabel(tr("Ścieżka do pliku archiwum :"), PanelBottom);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 300, 18);

    ZipFName = new QLabel(tr("<brak>"), PanelBottom);
    ZipFName->setObjectName(QStringLiteral("ZipFName"));
    ZipFName->setTextFormat(Qt::PlainText);
    QFont bold = ZipFName->font();
    bold.setBold(true);
    ZipFName->setFont(bold);
    ZipFName->setGeometry(8, 30, 520, 20);

    BtnClose = new QToolButton(PanelBottom);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setText(tr("Za&mknij"));
    BtnClose->setToolTip(tr("Zamknij"));
    BtnClose->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BtnClose->setCursor(Qt::PointingHandCursor);
    BtnClose->setGeometry(ClientWidth - 96, 16, 84, 28);
    connect(BtnClose, &QToolButton::clicked, this, &TViewArcFrm::MenuCloseClick);
}

void TViewArcFrm::CreateMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    MenuFile = menuBar()->addMenu(tr("&Plik"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    // The menu begins with a separator, which Qt would fold away.
    MenuFile->setSeparatorsCollapsible(false);
    MenuFile->addSeparator();
    MenuOpen = MenuFile->addAction(tr("&Otwórz"));
    MenuOpen->setObjectName(QStringLiteral("MenuOpen"));
    MenuOpen->setShortcut(Qt::Key_F3);
    MenuFile->addSeparator();
    MenuClose = MenuFile->addAction(tr("Za&mknij"));
    MenuClose->setObjectName(QStringLiteral("MenuClose"));
    MenuClose->setShortcut(Qt::Key_F10);
    connect(MenuOpen, &QAction::triggered, this, &TViewArcFrm::MenuOpenClick);
    connect(MenuClose, &QAction::triggered, this, &TViewArcFrm::MenuCloseClick);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopUpOpen = PopupMenu->addAction(tr("&Otwórz"));
    PopUpOpen->setObjectName(QStringLiteral("PopUpOpen"));
    PopupMenu->addSeparator();
    PopUpClose = PopupMenu->addAction(tr("Za&mknij"));
    PopUpClose->setObjectName(QStringLiteral("PopUpClose"));
    connect(PopUpOpen, &QAction::triggered, this, &TViewArcFrm::MenuOpenClick);
    connect(PopUpClose, &QAction::triggered, this, &TViewArcFrm::MenuCloseClick);
    SortGrid->SetPopupMenu(PopupMenu);
}

void TViewArcFrm::CreateOpenDialog() {
    OpenDlg = new QFileDialog(this, tr("Podaj ścieżkę do pliku archiwum ZIP ..."));
    OpenDlg->setObjectName(QStringLiteral("OpenDlg"));
    OpenDlg->setAcceptMode(QFileDialog::AcceptOpen);
    // Any name is taken: ExistingArchive finds the archive whatever the case of the typed name.
    OpenDlg->setFileMode(QFileDialog::AnyFile);
    OpenDlg->setNameFilters({tr("Pliki ZIP (*.zip)"), tr("Wszystkie pliki (*)")});
    OpenDlg->setDefaultSuffix(QStringLiteral("zip"));
}

// ---- events

void TViewArcFrm::FormCreate() {
    SetHeaderTexts();
    const QFileInfo argument(QCoreApplication::arguments().value(1));
    if (!argument.filePath().isEmpty() && argument.isFile())
        OpenArchive(argument.absoluteFilePath());
}

void TViewArcFrm::SetHeaderTexts() {
    SortGrid->setHorizontalHeaderLabels(
        {tr("Nazwa pliku"), tr("Po kompresji"), tr("Przed kompresją"), tr("Data/Godzina")});
    FitColumnsToContent();
}

// The size and date columns grow to their header (beside the sort mark) and their widest cell in the
// running font; the name column takes the rest.
void TViewArcFrm::FitColumnsToContent() {
    const QFontMetrics cells(SortGrid->font());
    const QFontMetrics headers(SortGrid->horizontalHeader()->font());
    int taken = 0;
    for (int col = 1; col < SortGrid->columnCount(); ++col) {
        int width = kColumnWidths[size_t(col)];
        if (const QTableWidgetItem* header = SortGrid->horizontalHeaderItem(col))
            width = std::max(width,
                             headers.horizontalAdvance(header->text()) + 2 * kCellMargin + kSortMarkOffset);
        for (int row = 0; row < SortGrid->rowCount(); ++row)
            if (const QTableWidgetItem* cell = SortGrid->item(row, col))
                width = std::max(width, cells.horizontalAdvance(cell->text()) + 2 * kCellMargin);
        SortGrid->setColumnWidth(col, width);
        taken += width;
    }
    SortGrid->setColumnWidth(0, std::max(kLeastNameWidth, kGridWidth - taken));
}

void TViewArcFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous show is the window coming back from being minimised, not the window being shown.
    if (!event->spontaneous())
        FormShow();
}

void TViewArcFrm::FormShow() {
    if (!MainForm)
        return;
    kvXPMenu->SetActive(MainForm->SubMenuWinXP->isChecked());
    BtnClose->setAutoRaise(MainForm->SubMenuButtonsFlat->isChecked());
}

// Closing is always allowed; it only hides the window, which keeps its archive and table.
void TViewArcFrm::closeEvent(QCloseEvent* event) {
    event->accept();
}

namespace {

// A bare typed name gets ".zip"; on a file system that tells case apart the archive may be "Name.ZIP",
// so a missing name stands for the file of its folder whose name differs only in case.
QString ExistingArchive(const QString& chosen) {
    const QFileInfo info(chosen);
    if (info.exists())
        return chosen;
    const QDir folder = info.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return chosen;
}

} // namespace

void TViewArcFrm::MenuOpenClick() {
    if (OpenDlg->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = OpenDlg->selectedFiles();
    if (!chosen.isEmpty())
        OpenArchive(ExistingArchive(chosen.first()));
}

void TViewArcFrm::MenuCloseClick() {
    close();
}

// One direction for the whole window, flipped by every click whatever the column.
void TViewArcFrm::SortGridClickSort(int ACol, int, TSortOptions& SortOptions) {
    FSortOptions.SortDirection = FSortOptions.SortDirection == TSortDirection::sdAscending
                                     ? TSortDirection::sdDescending
                                     : TSortDirection::sdAscending;
    FSortColumn = ACol;
    SortOptions = FSortOptions;
}

void TViewArcFrm::SortGridDrawCell(int ACol, int ARow, const QRect& Rect, QPainter& Canvas) {
    if (ARow != 0 || ACol != FSortColumn)
        return;
    const QPixmap& mark = ImageList[FSortOptions.SortDirection == TSortDirection::sdAscending ? 0 : 1];
    Canvas.drawPixmap(Rect.x() + Rect.width() - kSortMarkOffset, 0, mark);
}

// ---- the table

void TViewArcFrm::OpenArchive(const QString& path) {
    ZipFName->setText(path);
    FArchiveName = path;
    // A RAR archive is listed through the RAR component; everything else is read as a ZIP archive,
    // which reports what it cannot read.
    if (TRAR::IsRarArchive(QFile::encodeName(path).toStdString())) {
        mZipView->SetZipFileName(std::string());
        FillGrid(RarRows(path));
        return;
    }
    mZipView->SetOemCodePage(ChosenOemCodePage());
    mZipView->SetZipFileName(QFile::encodeName(ZipFName->text()).toStdString());
    FillGrid(ZipRows());
}

QString TViewArcFrm::ArchiveName() const {
    return FArchiveName;
}

std::vector<TViewArcFrm::TRow> TViewArcFrm::ZipRows() const {
    TkvZipWorker& reader = mZipView->Worker();
    std::vector<TRow> rows;
    for (int i = 0; i < reader.DirCount(); ++i) {
        const ZipDirEntry& entry = reader.DirEntry(i);
        rows.push_back({entry.EntryName, entry.PackedSize, entry.UnpackedSize, entry.DosDateTime});
    }
    return rows;
}

// Failures, passwords of encrypted headers and missing volumes are handled as the RAR extraction
// handles them.
std::vector<TViewArcFrm::TRow> TViewArcFrm::RarRows(const QString& path) {
    if (!mRarView) {
        mRarView = std::make_unique<TRAR>();
        mRarView->OnError = commands::RARError;
        mRarView->OnReqPassword = commands::RARReqPassword;
        mRarView->OnVolumeChange = commands::RARVolumeChange;
    }
    std::vector<TRow> rows;
    mRarView->OnListFile = [&rows](TObject*, const RARHeaderData& header) {
        rows.push_back({std::string(header.FileName, qstrnlen(header.FileName, sizeof header.FileName)),
                        header.PackSize, header.UnpSize, header.FileTime});
    };
    mRarView->SetArchiveName(QFile::encodeName(path).toStdString());
    mRarView->List();
    mRarView->OnListFile = nullptr;
    return rows;
}

void TViewArcFrm::FillGrid(const std::vector<TRow>& rows) {
    SortGrid->setRowCount(1);
    SortGrid->clearContents();
    if (rows.empty()) {
        FitColumnsToContent();
        return;
    }
    SortGrid->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const TRow& row = rows[size_t(i)];
        // Control characters in a name are shown as "?", as everywhere a name from an archive is shown.
        QTableWidgetItem* name = ReadOnlyItem(QString::fromStdString(ziplib::PrintableText(row.Name)));
        name->setData(kEntryNameRole, QString::fromStdString(row.Name));
        SortGrid->setItem(i, 0, name);
        SortGrid->setItem(i, 1, ReadOnlyItem(QString::number(row.PackedSize)));
        SortGrid->setItem(i, 2, ReadOnlyItem(QString::number(row.UnpackedSize)));
        SortGrid->setItem(i, 3, ReadOnlyItem(FormatDosDateTime(row.DosDateTime)));
    }
    FitColumnsToContent();
    SortGrid->SortByColumn(FSortColumn, FSortOptions);
}

// ---- drag and drop

QStringList TViewArcFrm::SelectedEntries() const {
    QStringList entries;
    for (int row = 0; row < SortGrid->rowCount(); ++row) {
        const QTableWidgetItem* name = SortGrid->item(row, 0);
        if (name && name->isSelected())
            entries << name->data(kEntryNameRole).toString();
    }
    return entries;
}

QMimeData* TViewArcFrm::ExtractForDrag(const QStringList& entries) {
    // The main window's engine extracts: the viewer's own reader only lists. A RAR archive is not
    // dragged from.
    if (!MainForm || entries.isEmpty() || FArchiveName.isEmpty() ||
        TRAR::IsRarArchive(QFile::encodeName(FArchiveName).toStdString()))
        return nullptr;
    QTemporaryDir* folder = NewDragFolder();
    if (!folder)
        return nullptr;
    commands::ExtractEntries(*MainForm, FArchiveName, entries, folder->path());
    const QStringList paths = OfferedPaths(folder->path(), entries);
    if (paths.isEmpty()) {
        RemoveDragFolderHolding(folder->path() + QLatin1Char('/'));
        return nullptr;
    }
    return explorer::FilesMimeData({paths, explorer::TClipboardAction::Copy});
}

void TViewArcFrm::DragEnded(const QMimeData* mimeData, Qt::DropAction result) {
    if (result != Qt::IgnoreAction || !mimeData || mimeData->urls().isEmpty())
        return;
    RemoveDragFolderHolding(mimeData->urls().first().toLocalFile());
}

void TViewArcFrm::SortGridStartDrag() {
    QMimeData* mimeData = ExtractForDrag(SelectedEntries());
    if (!mimeData)
        return;
    // Qt frees the drag when the drop target has taken its data, which may be after exec returns.
    auto* drag = new QDrag(SortGrid);
    drag->setMimeData(mimeData);
    DragEnded(mimeData, drag->exec(Qt::CopyAction));
}

void TViewArcFrm::AddDroppedFiles(const QStringList& paths) {
    if (!MainForm || FArchiveName.isEmpty())
        return;
    commands::AddToArchive(*MainForm, FArchiveName, paths);
    OpenArchive(FArchiveName);
}

// ---- archives from the command line and from later starts of the program

QStringList ArchiveArguments(const QStringList& arguments) {
    QStringList paths;
    for (const QString& argument : arguments) {
        const QFileInfo file(argument);
        if (!argument.isEmpty() && file.isFile())
            paths << file.absoluteFilePath();
    }
    return paths;
}

void ShowArchives(const QStringList& paths) {
    for (const QString& path : paths) {
        TViewArcFrm* viewer = ViewArcFrm;
        const bool free = viewer && (!viewer->isVisible() || viewer->ArchiveName() == path);
        if (free)
            viewer->OpenArchive(path);
        else
            viewer = TViewArcFrm::OpenAnother(path);
        viewer->showNormal();
        viewer->raise();
        viewer->activateWindow();
    }
}
