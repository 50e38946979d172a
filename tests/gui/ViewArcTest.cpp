// The archive viewer: the window as designed, the table it fills from an archive's directory, the sort
// on header clicks (one direction for the whole window, numbers and dates by value, the header mark),
// the open dialog, the archive named by the first command-line argument, closing, the marks it takes
// from the main window, and the main window's view command.
//
// Archives are written by Python's zipfile, which also tells the sizes it stored. The command-line
// cases start this program again with the archive as its first argument; in that role it only prints
// what the viewer shows.
#include "app/FrmMain.h"
#include "viewer/FrmArcView.h"
#include "widgets/kvXPMenu.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <numeric>
#include <optional>

namespace {

// Set in the environment of the copy of this program that reports what the viewer shows at start.
constexpr char kReportViewerEnv[] = "VIEWARCTEST_REPORT_VIEWER";

// One archive entry for MakeZip. Brace lists fill name, size, stamp and deflated in that order, so
// {"x.txt", 5, noon} leaves deflated false and the entry stored.
struct TTestEntry {
    QString name;
    int size = 0;          // bytes of data ("a" repeated)
    QDateTime stamp;       // invalid: the stored date and time are zero
    bool deflated = false; // else stored, so the packed size equals the size
};

// Writes the entries into a ZIP archive and returns the packed size zipfile stored for each, in
// order; nothing when Python could not write it.
const char kMakeZipScript[] = R"(
import json, sys, zipfile
path, entries = sys.argv[1], json.loads(sys.argv[2])
zeroed = set()
with zipfile.ZipFile(path, 'w') as archive:
    for name, size, stamp, deflated in entries:
        info = zipfile.ZipInfo(name, tuple(stamp) if stamp else (1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED if deflated else zipfile.ZIP_STORED
        archive.writestr(info, b'a' * size)
        if not stamp:
            zeroed.add(name.encode())
    packed = [info.compress_size for info in archive.infolist()]
data = bytearray(open(path, 'rb').read())
at = data.find(b'PK\x01\x02')
while at >= 0:
    length = int.from_bytes(data[at + 28:at + 30], 'little')
    if bytes(data[at + 46:at + 46 + length]) in zeroed:
        data[at + 12:at + 16] = bytes(4)
    at = data.find(b'PK\x01\x02', at + 46)
open(path, 'wb').write(data)
print(json.dumps(packed))
)";

// Builds one JSON list [name, size, stamp or null, deflated] per entry and runs kMakeZipScript
// under python3 with the path and that array as its two arguments. It then parses the JSON array
// of packed sizes that the script prints. For {"b.txt", 10, Stamp(2001, 1, 5)} the list is
// ["b.txt",10,[2001,1,5,12,0,0],false]. It returns nullopt when python3 does not finish within 60
// s, crashes or exits non-zero.
std::optional<QList<int>> MakeZip(const QString& path, const QList<TTestEntry>& entries) {
    QJsonArray list;
    for (const TTestEntry& entry : entries) {
        QJsonArray stamp;
        // An invalid stamp leaves `stamp` unset and sends JSON null, which takes the script's `if
        // not stamp` path that zeroes the stored date and time.
        if (entry.stamp.isValid()) {
            const QDate d = entry.stamp.date();
            const QTime t = entry.stamp.time();
            stamp = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
        }
        // The element order must match the script's `for name, size, stamp, deflated in entries`
        // unpacking.
        list.append(QJsonArray{entry.name, entry.size,
                               entry.stamp.isValid() ? QJsonValue(stamp) : QJsonValue(), entry.deflated});
    }
    QProcess python;
    // The script goes inline through -c, so sys.argv[1] is the archive path and sys.argv[2] the
    // compact JSON text.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kMakeZipScript), path,
                  QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return std::nullopt;
    QList<int> packed;
    // Output that does not parse as a JSON array gives an empty list here rather than nullopt.
    for (const QJsonValue& size : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        packed << size.toInt();
    return packed;
}

// Hour and minute default to noon, and seconds are always zero, so a stamp built here carries no
// seconds.
QDateTime Stamp(int year, int month, int day, int hour = 12, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, 0));
}

// Shared by the command-line archive's entries and commandLineArchive's expected rows, so both
// sides format the same moment.
const QDateTime kCommandLineStamp = Stamp(2003, 7, 8, 9, 10);

// The date column as the user's locale writes it: short date, two blanks, short time.
QString DateText(const QDateTime& stamp) {
    // An invalid stamp gives empty text, matching the empty date cell expected in the "no valid
    // stored date" row.
    if (!stamp.isValid())
        return {};
    // Expected dates follow whatever system locale runs the test, so rows are compared as text
    // without fixing one format.
    const QLocale locale = QLocale::system();
    return locale.toString(stamp.date(), QLocale::ShortFormat) + "  " +
           locale.toString(stamp.time(), QLocale::ShortFormat);
}

// A missing item reads as empty text, so a row of four cells without items joins to "|||", as a
// fresh viewer shows.
QString Cell(const TSortGrid& grid, int row, int col) {
    const QTableWidgetItem* item = grid.item(row, col);
    return item ? item->text() : QString();
}

// Every data row as "name|packed|unpacked|date".
QStringList Rows(const TSortGrid& grid) {
    // Joins each row's cells with '|' across all columns, so a four-column row reads like
    // "A.txt|9|9|<date>".
    QStringList rows;
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid.columnCount(); ++col)
            cells << Cell(grid, row, col);
        rows << cells.join('|');
    }
    return rows;
}

// The texts of one column from top to bottom. The tests read column 0 to see the order a sort
// produced.
QStringList Column(const TSortGrid& grid, int col) {
    QStringList cells;
    for (int row = 0; row < grid.rowCount(); ++row)
        cells << Cell(grid, row, col);
    return cells;
}

// Answers the viewer's open dialog when it next opens: chooses `path`, or cancels when it is empty.
void AnswerOpenDialog(TViewArcFrm& form, const QString& path) {
    // Forces Qt's own dialog, so selectFile and the queued accept or reject act on a widget in
    // this process rather than a platform dialog.
    form.OpenDlg->setOption(QFileDialog::DontUseNativeDialog);
    // Chosen before the dialog opens: once open, it keeps the typed name while its name field has the
    // focus.
    if (!path.isEmpty())
        form.OpenDlg->selectFile(path);
    // A zero-delay single shot fires on a later pass of the event loop, so it must be armed before
    // the call that opens the dialog. With OpenDlg as its context it is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, form.OpenDlg, [&form, path] {
        // Reads OpenDlg when the timer fires, not when it is armed.
        QDialog* dialog = form.OpenDlg;
        if (path.isEmpty())
            dialog->reject();
        else
            dialog->accept();
    });
}

// Order matters: the answer is armed first, then MenuOpenClick opens the dialog that the queued
// accept or reject will close.
void OpenThroughDialog(TViewArcFrm& form, const QString& path) {
    AnswerOpenDialog(form, path);
    form.MenuOpenClick();
}

// A click on header cell `col`; `how` is "L" (left), "R" (right), or "S", "C", "A" for a left click
// with Shift, Ctrl or Alt.
void ClickHeader(TViewArcFrm& form, QChar how, int col) {
    // Section positions only mean something once the window is mapped, so an unshown viewer is
    // shown and awaited first.
    if (!form.isVisible()) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    QHeaderView* header = form.SortGrid->horizontalHeader();
    // Centre of header section `col` in viewport coordinates. A section at x 306 and 94 wide in an
    // 18-pixel header gives (353, 9).
    const QPoint centre(header->sectionViewportPosition(col) + header->sectionSize(col) / 2,
                        header->height() / 2);
    // Every letter but 'R' is a left click. 'L' and 'R' keep the empty modifier set.
    const Qt::MouseButton button = how == 'R' ? Qt::RightButton : Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
    if (how == 'S')
        modifiers = Qt::ShiftModifier;
    else if (how == 'C')
        modifiers = Qt::ControlModifier;
    else if (how == 'A')
        modifiers = Qt::AltModifier;
    // Clicks go to the header's viewport, which is where its sections are painted and take the
    // mouse.
    QTest::mouseClick(header->viewport(), button, modifiers, centre);
    // A right click also opens the grid's menu; it has nothing to do here.
    form.PopupMenu->hide();
}

// An action as "objectName|text|shortcut", or "-" for a separator. An action without a shortcut
// ends in '|', as in "PopUpOpen|&Otwórz|".
QString Describe(const QAction* action) {
    if (action->isSeparator())
        return "-";
    return action->objectName() + "|" + action->text() + "|" +
           action->shortcut().toString(QKeySequence::PortableText);
}

// One Describe entry per action, in menu order, separators included.
QStringList DescribeMenu(const QMenu* menu) {
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << Describe(action);
    return entries;
}

// Prints what a viewer created now shows: the archive name, then one line per data row.
int ReportViewer() {
    // Runs only in the child started by commandLineArchive. It builds one viewer, prints
    // ZipFName's text, then each row from Rows, one per line.
    TViewArcFrm form;
    QTextStream out(stdout);
    out << form.ZipFName->text() << '\n';
    for (const QString& row : Rows(*form.SortGrid))
        out << row << '\n';
    // Always returns 0, so the parent judges the outcome by the printed lines alone.
    return 0;
}

} // namespace

// QFETCH and QTest::addColumn need these types known to the meta-type system.
Q_DECLARE_METATYPE(TTestEntry)
Q_DECLARE_METATYPE(TSortDirection)
Q_DECLARE_METATYPE(TSortStyle)

class ViewArcTest : public QObject {
    Q_OBJECT
private slots:
    // initTestCase runs once before all slots. init and cleanup run around each test function, and
    // around each data row of data-driven ones.
    void initTestCase();
    void init();
    void cleanup();

    void windowAsDesigned();
    void gridAsDesigned();
    void textsFitTheirColumns();
    void menusAndOpenDialog();
    void startsWithoutArchive();
    void listsTheDirectory_data();
    void listsTheDirectory();
    void headerClicksFlipOneDirection_data();
    void headerClicksFlipOneDirection();
    void datesSortByTime();
    void headerMarkFollowsDirection();
    void secondArchiveKeepsTheSort();
    void cancelledOpenChangesNothing();
    void typedNameFindsTheArchiveWhateverTheCase();
    void notAZipArchiveLeavesAnEmptyTable();
    void closingOnlyHides_data();
    void closingOnlyHides();
    void showTakesTheMainWindowMarks_data();
    void showTakesTheMainWindowMarks();
    void showWithoutMainWindow();
    void mainWindowViewCommandShowsTheViewer();
    void commandLineArchive_data();
    void commandLineArchive();
    void automaticStyle_data();
    void automaticStyle();
    void textSortIgnoresCase();

private:
    // Lives as long as the test object. Archives written here are shared by every test, and
    // list.zip and second.zip are rewritten where used.
    QTemporaryDir dir_;
    // Four entries whose names, sizes and dates each sort differently as text.
    QString sampleArchive_;
    // Two entries, for the archive named on the command line.
    QString commandLineArchive_;
    // A new viewer per test, so sort state, loaded archive and visibility never carry over between
    // tests.
    std::unique_ptr<TViewArcFrm> form_;
};

// Every archive comes from python3, so without it the whole run is skipped, not failed.
void ViewArcTest::initTestCase() {
    QVERIFY(dir_.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is needed to write the test archives");
    sampleArchive_ = dir_.filePath("sample.zip");
    // Sizes 9, 10, 100 and 1000 sort A, b, c, d as numbers but b, c, d, A as text. Dates sort c
    // (1999), b, d, A (2020). This lets each sort style show in the name column.
    QVERIFY(MakeZip(sampleArchive_, {{"b.txt", 10, Stamp(2001, 1, 5)},
                                     {"A.txt", 9, Stamp(2020, 2, 10)},
                                     {"c.txt", 100, Stamp(1999, 11, 12)},
                                     {"d.txt", 1000, Stamp(2010, 6, 30)}}));
    // Listed two then one, so the expected one-then-two order in commandLineArchive shows the
    // viewer's default name sort.
    commandLineArchive_ = dir_.filePath("cmd.zip");
    QVERIFY(
        MakeZip(commandLineArchive_, {{"two.txt", 2, kCommandLineStamp}, {"one.txt", 1, kCommandLineStamp}}));
}

// Sorting and archive state are per form, so each test starts from column 0 ascending with no
// archive.
void ViewArcTest::init() {
    form_ = std::make_unique<TViewArcFrm>();
}

// Destroying the form must leave the global ViewArcFrm null, so no later test reaches a deleted
// viewer through it.
void ViewArcTest::cleanup() {
    form_.reset();
    QVERIFY(!ViewArcFrm);
}

// The central area must be 628x368 both before and after showing. Equal minimum and maximum sizes
// mean a fixed window.
void ViewArcTest::windowAsDesigned() {
    QCOMPARE(form_->windowTitle(), QString(" Tobolar - podgląd archiwum ..."));
    QCOMPARE(form_->centralWidget()->size(), QSize(628, 368));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!form_->isVisible());

    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QCOMPARE(form_->centralWidget()->size(), QSize(628, 368));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    // A 60-pixel bottom panel ending at 368 starts at y 308, so the grid's bottom row of pixels
    // must be 307.
    QCOMPARE(form_->PanelBottom->height(), 60);
    QCOMPARE(form_->SortGrid->geometry().bottom() + 1, form_->PanelBottom->y());
    QCOMPARE(form_->PanelBottom->geometry().bottom() + 1, 368);
    QCOMPARE(form_->Label1->text(), QString("Ścieżka do pliku archiwum :"));
    QVERIFY(form_->ZipFName->font().bold());
    QCOMPARE(form_->BtnClose->text(), QString("Za&mknij"));
    QCOMPARE(form_->BtnClose->toolTip(), QString("Zamknij"));
    QCOMPARE(form_->BtnClose->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!form_->BtnClose->autoRaise());
}

// Checks the grid's columns, headers, row height and the initial sort state: column 0, ascending,
// automatic style, case-insensitive.
void ViewArcTest::gridAsDesigned() {
    TSortGrid& grid = *form_->SortGrid;
    QCOMPARE(grid.columnCount(), 4);
    QStringList headers;
    QList<int> widths;
    for (int col = 0; col < grid.columnCount(); ++col) {
        headers << grid.horizontalHeaderItem(col)->text();
        widths << grid.columnWidth(col);
    }
    QCOMPARE(headers, (QStringList{"Nazwa pliku", "Po kompresji", "Przed kompresją", "Data/Godzina"}));
    // The designed widths are the least; the grid keeps their sum.
    const QList<int> designed{306, 94, 100, 120};
    for (int col = 1; col < 4; ++col)
        QVERIFY(widths[col] >= designed[col]);
    QCOMPARE(std::accumulate(widths.begin(), widths.end(), 0), 620);
    QCOMPARE(grid.verticalHeader()->defaultSectionSize(), 18);
    QCOMPARE(grid.horizontalHeader()->height(), 18);
    QVERIFY(grid.verticalHeader()->isHidden());
    QVERIFY(grid.showGrid());
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(grid.editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::NoEditTriggers));
    QCOMPARE(grid.toolTip(), QString("Kliknij prawy klawisz myszki ..."));
    QCOMPARE(grid.PopupMenu(), form_->PopupMenu);
    QCOMPARE(form_->SortColumn(), 0);
    QCOMPARE(form_->SortOptions().SortDirection, TSortDirection::sdAscending);
    QCOMPARE(form_->SortOptions().SortStyle, TSortStyle::ssAutomatic);
    QVERIFY(!form_->SortOptions().SortCaseSensitive);
}

// Neither a header (beside the sort mark at its right end) nor a size or a date is cut, in the running
// font and the locale's date format.
void ViewArcTest::textsFitTheirColumns() {
    // An archive is loaded first so that size and date cells exist to measure. Each header needs
    // its text width plus an 18-pixel sort mark plus 4 pixels of margin; a 70-pixel header needs a
    // 92-pixel column. Column 0 need only be 150 wide.
    OpenThroughDialog(*form_, sampleArchive_);
    TSortGrid& grid = *form_->SortGrid;
    const QFontMetrics headers(grid.horizontalHeader()->font());
    const QFontMetrics cells(grid.font());
    // The same 18-pixel mark width that headerMarkFollowsDirection steps back from a section's
    // right edge.
    constexpr int sortMark = 18;
    for (int col = 1; col < grid.columnCount(); ++col) {
        const QString header = grid.horizontalHeaderItem(col)->text();
        QVERIFY2(headers.horizontalAdvance(header) + sortMark + 4 <= grid.columnWidth(col),
                 qPrintable(header));
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QString text = grid.item(row, col)->text();
            QVERIFY2(cells.horizontalAdvance(text) + 4 <= grid.columnWidth(col), qPrintable(text));
        }
    }
    QVERIFY(grid.columnWidth(0) >= 150);
}

void ViewArcTest::menusAndOpenDialog() {
    // One menu in the bar. The file menu opens with a separator, and only its items carry F3 and
    // F10.
    QCOMPARE(form_->menuBar()->actions().size(), 1);
    QCOMPARE(form_->menuBar()->actions().first()->text(), QString("&Plik"));
    QCOMPARE(DescribeMenu(form_->MenuFile),
             (QStringList{"-", "MenuOpen|&Otwórz|F3", "-", "MenuClose|Za&mknij|F10"}));
    QCOMPARE(DescribeMenu(form_->PopupMenu),
             (QStringList{"PopUpOpen|&Otwórz|", "-", "PopUpClose|Za&mknij|"}));

    QCOMPARE(form_->OpenDlg->windowTitle(), QString("Podaj ścieżkę do pliku archiwum ZIP ..."));
    QCOMPARE(form_->OpenDlg->nameFilters(), (QStringList{"Pliki ZIP (*.zip)", "Wszystkie pliki (*)"}));
    QCOMPARE(form_->OpenDlg->defaultSuffix(), QString("zip"));

    // The popup's open item runs the same command as the menu's.
    const QString& archive = sampleArchive_;
    // The popup's item is triggered directly, with the dialog answered beforehand as for the menu.
    AnswerOpenDialog(*form_, archive);
    form_->PopUpOpen->trigger();
    QCOMPARE(form_->ZipFName->text(), archive);
    QCOMPARE(form_->SortGrid->rowCount(), 4);
}

void ViewArcTest::startsWithoutArchive() {
    // A fresh viewer shows "<brak>" and a single empty row rather than no rows.
    QCOMPARE(form_->ZipFName->text(), QString("<brak>"));
    QCOMPARE(Rows(*form_->SortGrid), QStringList{"|||"});
}

// Each row writes its entries to list.zip and expects the rows in name order, case ignored, with
// folder entries left out.
void ViewArcTest::listsTheDirectory_data() {
    QTest::addColumn<QList<TTestEntry>>("entries");
    // Rows as shown, with "%n" standing for the packed size zipfile stored for entry n.
    QTest::addColumn<QStringList>("expected");

    const QDateTime noon = Stamp(2005, 3, 4, 13, 5);
    QTest::newRow("one entry") << QList<TTestEntry>{{"only.txt", 5, noon}}
                               << QStringList{"only.txt|5|5|" + DateText(noon)};
    QTest::newRow("names ascending without regard to case")
        << QList<TTestEntry>{{"b.txt", 1, noon}, {"A.txt", 2, noon}, {"c.txt", 3, noon}}
        << QStringList{"A.txt|2|2|" + DateText(noon), "b.txt|1|1|" + DateText(noon),
                       "c.txt|3|3|" + DateText(noon)};
    QTest::newRow("folder entries dropped, paths kept")
        << QList<TTestEntry>{{"docs/", 0, noon}, {"docs/read me.txt", 7, noon}}
        << QStringList{"docs/read me.txt|7|7|" + DateText(noon)};
    QTest::newRow("packed and unpacked sizes in their columns")
        << QList<TTestEntry>{{"packed.txt", 5000, noon, true}}
        << QStringList{"packed.txt|%0|5000|" + DateText(noon)};
    QTest::newRow("sizes without thousands separators")
        << QList<TTestEntry>{{"big.bin", 1234567, noon}}
        << QStringList{"big.bin|1234567|1234567|" + DateText(noon)};
    QTest::newRow("date and time from the stored fields")
        << QList<TTestEntry>{{"late.txt", 1, QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58))},
                             {"early.txt", 1, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))}}
        << QStringList{"early.txt|1|1|" + DateText(QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))),
                       "late.txt|1|1|" + DateText(QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)))};
    // MakeZip writes zero date and time fields for this entry, and the viewer must show an empty
    // date cell for it.
    QTest::newRow("no valid stored date: empty date cell")
        << QList<TTestEntry>{{"zero.txt", 1, QDateTime()}} << QStringList{"zero.txt|1|1|"};
    QTest::newRow("Polish name") << QList<TTestEntry>{{"zażółć gęślą.txt", 1, noon}}
                                 << QStringList{"zażółć gęślą.txt|1|1|" + DateText(noon)};
}

void ViewArcTest::listsTheDirectory() {
    QFETCH(QList<TTestEntry>, entries);
    QFETCH(QStringList, expected);
    const QString path = dir_.filePath("list.zip");
    const std::optional<QList<int>> packed = MakeZip(path, entries);
    QVERIFY(packed);
    // Placeholders take zipfile's sizes. If it reports 23 for entry 0, "packed.txt|%0|5000|…"
    // becomes "packed.txt|23|5000|…".
    for (QString& row : expected) {
        for (int i = 0; i < packed->size(); ++i)
            row.replace("%" + QString::number(i), QString::number(packed->at(i)));
    }

    OpenThroughDialog(*form_, path);
    QCOMPARE(form_->ZipFName->text(), path);
    QCOMPARE(Rows(*form_->SortGrid), expected);
}

// Each click is a letter from ClickHeader and a column, separated by blanks. One direction serves
// the whole window: after L0 turns it descending, L2 flips it back to ascending on column 2.
void ViewArcTest::headerClicksFlipOneDirection_data() {
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<int>("column");
    QTest::addColumn<TSortDirection>("direction");
    QTest::addColumn<QStringList>("names");

    const auto desc = TSortDirection::sdDescending;
    const auto asc = TSortDirection::sdAscending;
    QTest::newRow("loaded: names ascending")
        << "" << 0 << asc << QStringList{"A.txt", "b.txt", "c.txt", "d.txt"};
    QTest::newRow("first click descending")
        << "L0" << 0 << desc << QStringList{"d.txt", "c.txt", "b.txt", "A.txt"};
    QTest::newRow("same column again ascending")
        << "L0 L0" << 0 << asc << QStringList{"A.txt", "b.txt", "c.txt", "d.txt"};
    QTest::newRow("another column continues the flip")
        << "L0 L2" << 2 << asc << QStringList{"A.txt", "b.txt", "c.txt", "d.txt"};
    // Sizes descending read d, c, b, A (1000 down to 9). As text they would read A, d, c, b.
    QTest::newRow("sizes as numbers") << "L2" << 2 << desc << QStringList{"d.txt", "c.txt", "b.txt", "A.txt"};
    // Stored entries have packed equal to unpacked, so column 1 ascending gives A, b, c, d. As
    // text it would be b, c, d, A.
    QTest::newRow("packed sizes as numbers")
        << "L0 L1" << 1 << asc << QStringList{"A.txt", "b.txt", "c.txt", "d.txt"};
    QTest::newRow("right click like left")
        << "R2" << 2 << desc << QStringList{"d.txt", "c.txt", "b.txt", "A.txt"};
    QTest::newRow("right then left") << "R2 L2" << 2 << asc
                                     << QStringList{"A.txt", "b.txt", "c.txt", "d.txt"};
    // Clicks with Shift, Ctrl or Alt leave column and direction as they were. After L0, "C2" keeps
    // column 0 descending.
    QTest::newRow("Shift click ignored")
        << "S2" << 0 << asc << QStringList{"A.txt", "b.txt", "c.txt", "d.txt"};
    QTest::newRow("Ctrl click ignored")
        << "L0 C2" << 0 << desc << QStringList{"d.txt", "c.txt", "b.txt", "A.txt"};
    QTest::newRow("Alt click ignored") << "A1" << 0 << asc << QStringList{"A.txt", "b.txt", "c.txt", "d.txt"};
}

void ViewArcTest::headerClicksFlipOneDirection() {
    QFETCH(QString, clicks);
    QFETCH(int, column);
    QFETCH(TSortDirection, direction);
    QFETCH(QStringList, names);
    const QString& archive = sampleArchive_;
    OpenThroughDialog(*form_, archive);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));

    // "L2" becomes the letter 'L' and column 2.
    for (const QString& click : clicks.split(' ', Qt::SkipEmptyParts))
        ClickHeader(*form_, click.at(0), click.mid(1).toInt());
    QCOMPARE(form_->SortColumn(), column);
    QCOMPARE(form_->SortOptions().SortDirection, direction);
    QCOMPARE(Column(*form_->SortGrid, 0), names);
}

// The file on disk is "Archiwum.ZIP". A name typed without extension, in lower case, or with
// another case of extension must still load it, and the viewer shows the real path.
void ViewArcTest::typedNameFindsTheArchiveWhateverTheCase() {
    QTemporaryDir folder;
    const QString archive = folder.filePath("Archiwum.ZIP");
    QVERIFY(QFile::copy(sampleArchive_, archive));
    for (const char* typed : {"Archiwum", "archiwum", "ARCHIWUM.zip"}) {
        OpenThroughDialog(*form_, folder.filePath(typed));
        QCOMPARE(form_->ZipFName->text(), archive);
        QCOMPARE(Column(*form_->SortGrid, 0).size(), 4);
    }
}

// The first click on the date column sorts descending: A (2020), d (2010), b (2001), c (1999). The
// second click reverses it.
void ViewArcTest::datesSortByTime() {
    const QString& archive = sampleArchive_;
    OpenThroughDialog(*form_, archive);
    ClickHeader(*form_, 'L', 3);
    QCOMPARE(Column(*form_->SortGrid, 0), (QStringList{"A.txt", "d.txt", "b.txt", "c.txt"}));
    ClickHeader(*form_, 'L', 3);
    QCOMPARE(Column(*form_->SortGrid, 0), (QStringList{"c.txt", "b.txt", "d.txt", "A.txt"}));
}

// ImageList[0] is the mark for ascending and [1] for descending.
void ViewArcTest::headerMarkFollowsDirection() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QHeaderView* header = form_->SortGrid->horizontalHeader();

    // Whether the header shows mark `image` at the right end of header cell `col`: a pixel that only
    // that mark paints has its colour there.
    const auto showsMark = [&](int col, int image) {
        const QImage shown = header->viewport()->grab().toImage();
        const QImage mark = form_->ImageList[image].toImage();
        const QImage other = form_->ImageList[1 - image].toImage();
        // The mark's top-left sits 18 pixels left of the section's right edge. Column 0 at x 0 and
        // 306 wide puts it at x 288.
        const QPoint origin(header->sectionViewportPosition(col) + header->sectionSize(col) - 18, 0);
        for (int y = 0; y < mark.height(); ++y) {
            for (int x = 0; x < mark.width(); ++x) {
                if (qAlpha(mark.pixel(x, y)) == 255 && qAlpha(other.pixel(x, y)) == 0)
                    return shown.pixel(origin + QPoint(x, y)) == mark.pixel(x, y);
            }
        }
        return false;
    };

    QVERIFY(showsMark(0, 0));
    QVERIFY(!showsMark(0, 1));
    ClickHeader(*form_, 'L', 0);
    QVERIFY(showsMark(0, 1));
    ClickHeader(*form_, 'L', 2);
    QVERIFY(showsMark(2, 0));
    // Only the sort column carries a mark; moving to column 2 clears column 0's.
    QVERIFY(!showsMark(0, 0) && !showsMark(0, 1));
    ClickHeader(*form_, 'L', 2);
    QVERIFY(showsMark(2, 1));
}

// After L2 the sort is sizes descending. The new archive, with sizes 3, 30 and 20, must load as
// large, medium, small. Text order would give large, small, medium.
void ViewArcTest::secondArchiveKeepsTheSort() {
    const QString& first = sampleArchive_;
    OpenThroughDialog(*form_, first);
    ClickHeader(*form_, 'L', 2);

    const QString second = dir_.filePath("second.zip");
    QVERIFY(MakeZip(second, {{"small.txt", 3, Stamp(2001, 1, 1)},
                             {"large.txt", 30, Stamp(2001, 1, 1)},
                             {"medium.txt", 20, Stamp(2001, 1, 1)}}));
    OpenThroughDialog(*form_, second);
    QCOMPARE(form_->ZipFName->text(), second);
    QCOMPARE(form_->SortColumn(), 2);
    QCOMPARE(form_->SortOptions().SortDirection, TSortDirection::sdDescending);
    QCOMPARE(Column(*form_->SortGrid, 0), (QStringList{"large.txt", "medium.txt", "small.txt"}));
}

// An empty path makes AnswerOpenDialog cancel. The name, rows and sort from the earlier open must
// all stay.
void ViewArcTest::cancelledOpenChangesNothing() {
    const QString& archive = sampleArchive_;
    OpenThroughDialog(*form_, archive);
    ClickHeader(*form_, 'L', 2);
    const QStringList rows = Rows(*form_->SortGrid);

    OpenThroughDialog(*form_, QString());
    QCOMPARE(form_->ZipFName->text(), archive);
    QCOMPARE(Rows(*form_->SortGrid), rows);
    QCOMPARE(form_->SortColumn(), 2);
    QCOMPARE(form_->SortOptions().SortDirection, TSortDirection::sdDescending);
}

void ViewArcTest::notAZipArchiveLeavesAnEmptyTable() {
    const QString& archive = sampleArchive_;
    OpenThroughDialog(*form_, archive);

    const QString notZip = dir_.filePath("notes.zip");
    QFile file(notZip);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A 32-byte line repeated 20 times gives 640 bytes of plain text under a .zip name.
    file.write(QByteArray("these are notes, not an archive\n").repeated(20));
    file.close();
    OpenThroughDialog(*form_, notZip);
    // The name is still taken, and the table is emptied to its single blank row.
    QCOMPARE(form_->ZipFName->text(), notZip);
    QCOMPARE(Rows(*form_->SortGrid), QStringList{"|||"});

    // The reader is left in order: the next archive lists as usual.
    OpenThroughDialog(*form_, archive);
    QCOMPARE(form_->SortGrid->rowCount(), 4);
}

// Each row names one way to close: an action's objectName, the button, or the F10 key.
void ViewArcTest::closingOnlyHides_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("menu") << "MenuClose";
    QTest::newRow("popup menu") << "PopUpClose";
    QTest::newRow("button") << "BtnClose";
    QTest::newRow("F10 key") << "F10";
}

void ViewArcTest::closingOnlyHides() {
    QFETCH(QString, control);
    const QString& archive = sampleArchive_;
    OpenThroughDialog(*form_, archive);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    ClickHeader(*form_, 'L', 2);
    const QStringList rows = Rows(*form_->SortGrid);

    // The F10 shortcut reaches only an active window, so the form is activated and awaited before
    // the key press.
    if (control == "BtnClose") {
        form_->BtnClose->click();
    } else if (control == "F10") {
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(form_.get(), Qt::Key_F10);
    } else
        form_->findChild<QAction*>(control)->trigger();
    // Closing must only hide the window. Showing it again finds the same archive, rows and sort
    // column.
    QVERIFY(!form_->isVisible());

    form_->show();
    QCOMPARE(form_->ZipFName->text(), archive);
    QCOMPARE(Rows(*form_->SortGrid), rows);
    QCOMPARE(form_->SortColumn(), 2);
}

// Every combination of the main window's menu style and button style marks.
void ViewArcTest::showTakesTheMainWindowMarks_data() {
    QTest::addColumn<bool>("winXP");
    QTest::addColumn<bool>("flat");
    QTest::newRow("XP menus, normal buttons") << true << false;
    QTest::newRow("normal menus, flat buttons") << false << true;
    QTest::newRow("XP menus, flat buttons") << true << true;
    QTest::newRow("normal menus, normal buttons") << false << false;
}

void ViewArcTest::showTakesTheMainWindowMarks() {
    QFETCH(bool, winXP);
    QFETCH(bool, flat);
    // Shown first with the opposite marks, then hidden. The second show must take the new marks,
    // not keep those from the first.
    TMainForm mainForm;
    // Shown once with the opposite marks, so that each value must be taken anew.
    (winXP ? mainForm.SubMenuNormal : mainForm.SubMenuWinXP)->setChecked(true);
    (flat ? mainForm.SubMenuButtonsNormal : mainForm.SubMenuButtonsFlat)->setChecked(true);
    form_->show();
    QCOMPARE(form_->kvXPMenu->Active(), !winXP);
    QCOMPARE(form_->BtnClose->autoRaise(), !flat);
    form_->hide();

    (winXP ? mainForm.SubMenuWinXP : mainForm.SubMenuNormal)->setChecked(true);
    (flat ? mainForm.SubMenuButtonsFlat : mainForm.SubMenuButtonsNormal)->setChecked(true);
    form_->show();
    QCOMPARE(form_->kvXPMenu->Active(), winXP);
    QCOMPARE(form_->BtnClose->autoRaise(), flat);
    // Styled, the menu bar, its menu and the grid's menu draw in the styling's look.
    for (const QWidget* menu :
         {static_cast<QWidget*>(form_->menuBar()), static_cast<QWidget*>(form_->MenuFile),
          static_cast<QWidget*>(form_->PopupMenu)})
        QCOMPARE(menu->style() == form_->kvXPMenu, winXP);
}

void ViewArcTest::showWithoutMainWindow() {
    // With no main window, showing still works and the close button stays raised, not flat.
    QVERIFY(!MainForm);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QVERIFY(!form_->BtnClose->autoRaise());
}

void ViewArcTest::mainWindowViewCommandShowsTheViewer() {
    TMainForm mainForm;
    // The main window's view action and its button each show the viewer, here form_, the only one
    // alive. MenuCloseClick hides it between the two.
    mainForm.MenuViewArc->trigger();
    QVERIFY(form_->isVisible());
    form_->MenuCloseClick();
    QVERIFY(!form_->isVisible());
    mainForm.BtnViewArc->click();
    QVERIFY(form_->isVisible());
}

void ViewArcTest::commandLineArchive_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("loads");

    // "%dir" becomes the temporary folder. The relative name resolves against the child's working
    // directory, which is that folder.
    QTest::newRow("existing archive") << "%dir/cmd.zip" << true;
    QTest::newRow("relative name") << "cmd.zip" << true;
    QTest::newRow("missing file") << "%dir/missing.zip" << false;
    QTest::newRow("folder") << "%dir" << false;
    QTest::newRow("no argument") << "" << false;
}

void ViewArcTest::commandLineArchive() {
    QFETCH(QString, argument);
    QFETCH(bool, loads);
    const QString& archive = commandLineArchive_;
    const QDateTime& stamp = kCommandLineStamp;
    argument.replace("%dir", dir_.path());

    QProcess viewer;
    // The child is this same program. The variable makes main call ReportViewer instead of the
    // tests, and the offscreen platform lets it build widgets without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kReportViewerEnv, "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(environment);
    viewer.setWorkingDirectory(dir_.path());
    viewer.start(QCoreApplication::applicationFilePath(),
                 argument.isEmpty() ? QStringList() : QStringList{argument});
    QVERIFY(viewer.waitForFinished(60000));
    QCOMPARE(viewer.exitCode(), 0);
    const QStringList shown =
        QString::fromUtf8(viewer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    // A loaded archive prints its full path, even for the relative argument, then its rows in name
    // order. Anything else prints "<brak>" and one empty row.
    if (loads)
        QCOMPARE(shown,
                 (QStringList{archive, "one.txt|1|1|" + DateText(stamp), "two.txt|2|2|" + DateText(stamp)}));
    else
        QCOMPARE(shown, (QStringList{"<brak>", "|||"}));
}

// The style DetectSortStyle should pick for one column. All numbers, including a locale decimal,
// give numeric. A word or an empty cell gives alphabetic, and so do grouped digits. Dates with or
// without times give date-time, times alone give time, and a time beside a date gives alphabetic.
void ViewArcTest::automaticStyle_data() {
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<TSortStyle>("style");

    const QLocale locale = QLocale::system();
    const auto dateTime = [&](int year, int month, int day, int hour, int minute) {
        return DateText(Stamp(year, month, day, hour, minute));
    };
    const auto date = [&](int year, int month, int day) {
        return locale.toString(QDate(year, month, day), QLocale::ShortFormat);
    };
    const auto time = [&](int hour, int minute) {
        return locale.toString(QTime(hour, minute), QLocale::ShortFormat);
    };

    QTest::newRow("whole numbers") << QStringList{"10", "9", "100"} << TSortStyle::ssNumeric;
    QTest::newRow("decimal numbers") << QStringList{locale.toString(1.5), "2"} << TSortStyle::ssNumeric;
    QTest::newRow("number beside text") << QStringList{"10", "ten"} << TSortStyle::ssAlphabetic;
    QTest::newRow("empty cell") << QStringList{"10", ""} << TSortStyle::ssAlphabetic;
    QTest::newRow("grouped digits are text")
        << QStringList{"1" + locale.groupSeparator() + "000", "2"} << TSortStyle::ssAlphabetic;
    QTest::newRow("dates with times")
        << QStringList{dateTime(2001, 1, 5, 10, 0), dateTime(2020, 2, 10, 9, 30)} << TSortStyle::ssDateTime;
    QTest::newRow("dates alone") << QStringList{date(2001, 1, 5), date(1999, 11, 12)}
                                 << TSortStyle::ssDateTime;
    QTest::newRow("times") << QStringList{time(10, 0), time(9, 30)} << TSortStyle::ssTime;
    QTest::newRow("time beside date")
        << QStringList{time(10, 0), date(2001, 1, 5)} << TSortStyle::ssAlphabetic;
    QTest::newRow("names") << QStringList{"b.txt", "a.txt"} << TSortStyle::ssAlphabetic;
}

void ViewArcTest::automaticStyle() {
    QFETCH(QStringList, cells);
    QFETCH(TSortStyle, style);
    // A grid on its own, without a viewer, filled with one item per cell.
    TSortGrid grid;
    grid.setColumnCount(1);
    grid.setRowCount(cells.size());
    for (int row = 0; row < cells.size(); ++row)
        grid.setItem(row, 0, new QTableWidgetItem(cells[row]));
    QCOMPARE(grid.DetectSortStyle(0), style);
}

// Column 1 holds each row's starting index, so it traces where whole rows moved.
void ViewArcTest::textSortIgnoresCase() {
    TSortGrid grid;
    grid.setColumnCount(2);
    const QStringList names{"beta", "Alpha", "alpha", "Gamma", "ALPHA"};
    grid.setRowCount(names.size());
    for (int row = 0; row < names.size(); ++row) {
        grid.setItem(row, 0, new QTableWidgetItem(names[row]));
        grid.setItem(row, 1, new QTableWidgetItem(QString::number(row)));
    }
    // Ascending, equal names keep their first order (rows 1, 2, 4) and their index cells move with
    // them.
    grid.SortByColumn(0, TSortOptions{});
    // Equal names keep their order, with the rest of their row.
    QCOMPARE(Column(grid, 0), (QStringList{"Alpha", "alpha", "ALPHA", "beta", "Gamma"}));
    QCOMPARE(Column(grid, 1), (QStringList{"1", "2", "4", "0", "3"}));
    // The brace order is style, direction, case sensitivity. Descending, the three equal names
    // still keep their first order rather than reversing.
    grid.SortByColumn(0, TSortOptions{TSortStyle::ssAutomatic, TSortDirection::sdDescending, false});
    QCOMPARE(Column(grid, 0), (QStringList{"Gamma", "beta", "Alpha", "alpha", "ALPHA"}));
}

int main(int argc, char** argv) {
    // The application exists before the environment check because the child viewer needs it to
    // build widgets.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kReportViewerEnv))
        return ReportViewer();
    // Fonts are computed at 96 DPI for the test run, so the pixel sizes compared above do not
    // depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ViewArcTest test;
    // Records this source's folder for QTest's test-data lookup before qExec runs every slot.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "ViewArcTest.moc"
