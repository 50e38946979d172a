// The two-pane file browser on its own: what the list shows of a folder and of "My Computer", its
// properties, the open operation, its keys and events, the tree's link to the list, and the
// shortening of long paths.
#include "explorer/ExplorerRoots.h"
#include "explorer/LsDirTree21.h"
#include "explorer/LsFilelistView28.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Writes size bytes of 'x'. QVERIFY returns only from this helper, so a failed open is recorded as
// a failure, but the calling test goes on.
void WriteFile(const QString& path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// Collects the captions in the list's own row order, so an index here is the row index every other
// helper and test uses.
QStringList Captions(const TLsFilelistView28& list) {
    QStringList captions;
    for (int i = 0; i < list.ItemCount(); ++i)
        captions << list.Item(i).Caption;
    return captions;
}

// Gives -1 when no row has that caption (QStringList::indexOf), and the first match otherwise.
int RowOf(const TLsFilelistView28& list, const QString& caption) {
    return Captions(list).indexOf(caption);
}

// The centre of an item's row in the list's current view.
QPoint ItemCentre(TLsFilelistView28& list, int row) {
    // The view changes with the view style, so the point is taken from whichever view is current;
    // column 0 is the name cell in every style.
    QAbstractItemView* view = list.CurrentView();
    return view->visualRect(view->model()->index(row, 0)).center();
}

} // namespace

// QtTest calls init before each slot and cleanup after it, so every test starts on a freshly built
// folder and a new window.
class ExplorerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listShowsParentFoldersThenFilesWithoutHiddenItems();
    void listHasPolishColumnsWithDesignedWidths();
    void typeNamesArePolishWhateverTheDesktopLanguage();
    void sizesTypesAndDatesFitTheirColumns_data();
    void sizesTypesAndDatesFitTheirColumns();
    void showFoldersOffListsFilesOnly();
    void missingOrUnreadableFolderIsIgnored();
    void myComputerListsRootHomeAndDrives();
    void selectedSizeAddsTheSelectedFiles();
    void driveFreeSpaceIsInKilobytes();
    void clickRecordsTheSelectedItemAndReportsEvents();
    void openOperation_data();
    void openOperation();
    void openWithNothingSelectedDoesNothing();
    void backspaceGoesUpAndSelectsTheFolderLeft();
    void doubleClickReportsTheEvent();
    void viewStylesSwitchTheView_data();
    void viewStylesSwitchTheView();
    void updateKeepsSelectionAndFollowsRemovedFolderUp();
    void treeAndListFollowEachOther();
    void treeOpensHiddenFolderAndIgnoresMissingOne();
    void treeReloadStartsOverAtMyComputer();
    void minimizeName_data();
    void minimizeName();

private:
    // The test folder is replaced for each test, so paths compared across tests never match.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QWidget> window_;
    // Parented to window_ in init, so resetting window_ deletes both; these pointers are only
    // reassigned, never deleted here.
    TLsDirTree21* tree_ = nullptr;
    TLsFilelistView28* list_ = nullptr;
};

// A folder of two subfolders, three files and hidden items of both kinds, shown by a linked pair.
void ExplorerTest::init() {
    // Sizes 1000, 536 and 3000 are chosen so sums are easy to check: 1000 + 536 = 1536 for two
    // files, and 4536 for all three.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    const QDir root(dir_->path());
    QVERIFY(root.mkdir("beta"));
    QVERIFY(root.mkdir("Alfa"));
    // The hidden folder and hidden file must never appear in the list or the tree's children.
    QVERIFY(root.mkdir(".hidden"));
    WriteFile(root.filePath("zeta.txt"), 1000);
    WriteFile(root.filePath("b.bin"), 536);
    WriteFile(root.filePath("a.zip"), 3000);
    WriteFile(root.filePath(".secret"), 10);

    window_ = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window_.get());
    tree_ = new TLsDirTree21(window_.get());
    list_ = new TLsFilelistView28(window_.get());
    layout->addWidget(tree_);
    layout->addWidget(list_);
    // The link goes both ways, so a folder chosen in either widget shows in the other.
    tree_->SetFileList(list_);
    list_->SetDirTree(tree_);
    // Any test that opens a file without replacing this opener fails; openOperation installs its
    // own.
    list_->FileOpener = [](const QString&) { QFAIL("no file may be opened"); };
    window_->resize(900, 500);
    window_->show();
    // Item rectangles and mouse clicks need a laid-out, visible window, so nothing is clicked
    // before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Set only after the link, so the tree also selects the test folder;
    // treeAndListFollowEachOther relies on that.
    list_->SetDirectory(dir_->path());
}

void ExplorerTest::cleanup() {
    // The window goes first, while the folder it shows still exists.
    window_.reset();
    dir_.reset();
}

void ExplorerTest::listShowsParentFoldersThenFilesWithoutHiddenItems() {
    QCOMPARE(list_->Directory(), dir_->path());
    // Parent entry first, then folders and then files, each sorted without regard to case ("Alfa"
    // before "beta"); ".hidden" and ".secret" are absent.
    QCOMPARE(Captions(*list_), (QStringList{" [ ... ]", "Alfa", "beta", "a.zip", "b.bin", "zeta.txt"}));
    QCOMPARE(list_->Item(0).Kind, TListItemKind::Parent);
    // The parent entry points at the folder that contains the test folder.
    QCOMPARE(list_->Item(0).Path, QFileInfo(dir_->path()).absolutePath());
    QCOMPARE(list_->Item(1).Kind, TListItemKind::Folder);
    QCOMPARE(list_->Item(5).Kind, TListItemKind::File);
    QCOMPARE(list_->Item(5).Path, dir_->filePath("zeta.txt"));
    QCOMPARE(list_->Item(5).Size, 1000);
    // Sizes show in whole kilobytes, rounded up.
    auto* model = list_->CurrentView()->model();
    // Row 5 is zeta.txt: 1000 bytes rounds up to 1 KB. Row 3 is a.zip: 3000 / 1024 ≈ 2.93, which
    // rounds up to 3. Numbers follow the default locale.
    QCOMPARE(model->index(5, 1).data().toString(), QLocale().toString(1) + " KB");
    QCOMPARE(model->index(3, 1).data().toString(), QLocale().toString(3) + " KB");
    // Folders have no size text. Column 3 is the date, and column 4 is always nine characters
    // wide.
    QVERIFY(model->index(1, 1).data().toString().isEmpty());
    QVERIFY(!model->index(5, 3).data().toString().isEmpty());
    QCOMPARE(model->index(5, 4).data().toString().size(), 9);
}

void ExplorerTest::listHasPolishColumnsWithDesignedWidths() {
    auto* details = qobject_cast<QTreeView*>(list_->CurrentView());
    QVERIFY(details);
    const QStringList titles{"Nazwa", "Rozmiar", "Typ", "Zmodyfikowany", "Atrybuty"};
    const int widths[] = {250, 104, 180, 120, 1300};
    // titles and widths hold five entries each, so the loop expects ColumnCount to be five.
    for (int column = 0; column < TLsFilelistView28::ColumnCount; ++column) {
        QCOMPARE(details->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
        // The size, type and date columns grow to their widest text; the designed width is their least.
        if (column >= 1 && column <= 3)
            QVERIFY(details->header()->sectionSize(column) >= widths[column]);
        else
            QCOMPARE(details->header()->sectionSize(column), widths[column]);
    }
    QCOMPARE(details->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(details->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(details->allColumnsShowFocus());
    // A new list starts in the details style, which is why CurrentView() is a QTreeView in the
    // other tests.
    QCOMPARE(list_->ViewStyle(), TViewStyle::vsReport);
}

// A self-extracting archive made here is a Linux program named ".exe"; a real DOS/Windows one is not.
void ExplorerTest::typeNamesArePolishWhateverTheDesktopLanguage() {
    // Keeps the default locale so it can be restored; English is set to show that type names stay
    // Polish.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The running test binary is copied to serve as the program named ".exe".
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), dir_->filePath("sfx.exe")));
    QFile windows(dir_->filePath("setup.exe"));
    QVERIFY(windows.open(QIODevice::WriteOnly));
    // "MZ" is the DOS executable signature; the zero padding makes the file long enough to be
    // examined.
    windows.write(QByteArray("MZ") + QByteArray(200, '\0'));
    windows.close();
    // The files were created after init listed the folder, so the list must reread it.
    list_->UpdateFileList();
    const QMap<QString, QString> expected{{"a.zip", "Archiwum ZIP"},
                                          {"zeta.txt", "Zwykły dokument tekstowy"},
                                          {"sfx.exe", "Program"},
                                          {"setup.exe", "Program DOS/Windows"},
                                          {"Alfa", "Folder plików"}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(list_->Item(RowOf(*list_, it.key())).TypeName, it.value());
    QLocale::setDefault(previous);
}

// Three locales whose number and date formats differ, so column widths are checked against each.
void ExplorerTest::sizesTypesAndDatesFitTheirColumns_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("Polish") << QLocale(QLocale::Polish, QLocale::Poland);
    QTest::newRow("English (United States)") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
}

// No cell of the size, type and date columns is cut: the time stays visible after the date.
void ExplorerTest::sizesTypesAndDatesFitTheirColumns() {
    QFETCH(QLocale, locale);
    const QLocale previous;
    QLocale::setDefault(locale);
    // A two-digit day, month and hour give one of the widest date texts the column has to hold.
    QFile late(dir_->filePath("zeta.txt"));
    QVERIFY(late.open(QIODevice::ReadWrite));
    QVERIFY(
        late.setFileTime(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QFileDevice::FileModificationTime));
    late.close();
    list_->UpdateFileList();
    auto* view = qobject_cast<QTreeView*>(list_->CurrentView());
    QVERIFY(view);
    for (int row = 0; row < list_->ItemCount(); ++row) {
        for (const int column : {1, 2, 3}) {
            const QModelIndex cell = view->model()->index(row, column);
            // The failure message names the cell text that did not fit.
            QVERIFY2(view->sizeHintForIndex(cell).width() <= view->columnWidth(column),
                     qPrintable(cell.data().toString()));
        }
    }
    QLocale::setDefault(previous);
}

void ExplorerTest::showFoldersOffListsFilesOnly() {
    // The parent entry stays when folders are hidden; turning folders back on restores all six
    // rows.
    list_->SetShowFolders(false);
    QCOMPARE(Captions(*list_), (QStringList{" [ ... ]", "a.zip", "b.bin", "zeta.txt"}));
    list_->SetShowFolders(true);
    QCOMPARE(list_->ItemCount(), 6);
}

void ExplorerTest::missingOrUnreadableFolderIsIgnored() {
    // A missing path, a file and an empty string all leave the list where it was.
    list_->SetDirectory(dir_->filePath("gone"));
    QCOMPARE(list_->Directory(), dir_->path());
    list_->SetDirectory(dir_->filePath("zeta.txt"));
    QCOMPARE(list_->Directory(), dir_->path());
    list_->SetDirectory(QString());
    QCOMPARE(list_->Directory(), dir_->path());
    // A relative spelling of a folder is taken in its plain absolute form.
    list_->SetDirectory(dir_->path() + "/beta/../Alfa/");
    QCOMPARE(list_->Directory(), dir_->filePath("Alfa"));
}

void ExplorerTest::myComputerListsRootHomeAndDrives() {
    // The "My Computer" pseudo-folder lists the root as a drive, then the home folder; it reports
    // no free space.
    list_->SetDirectory(explorer::MyComputer);
    QCOMPARE(list_->Directory(), explorer::MyComputer);
    QVERIFY(list_->ItemCount() >= 2);
    QCOMPARE(list_->Item(0).Kind, TListItemKind::Drive);
    QCOMPARE(list_->Item(0).Path, QString("/"));
    QCOMPARE(list_->Item(1).Path, QDir::homePath());
    QCOMPARE(list_->DriveFreeSpace(), 0);
    // "My Computer" has no parent entry and nothing above it.
    list_->GoToParent();
    QCOMPARE(list_->Directory(), explorer::MyComputer);
    // The root's parent is "My Computer", so GoToParent from there stays put.
    QCOMPARE(explorer::ParentFolder("/"), explorer::MyComputer);
    QCOMPARE(explorer::ParentFolder("/usr"), QString("/"));
    // The tree follows the list into "My Computer" as well.
    QCOMPARE(tree_->SelectedPath(), explorer::MyComputer);
}

void ExplorerTest::selectedSizeAddsTheSelectedFiles() {
    // Nothing is selected after init: no size, and -1 as the selected row.
    QCOMPARE(list_->SelectedSize(), 0);
    QCOMPARE(list_->Selected(), -1);
    list_->SetItemSelected(RowOf(*list_, "zeta.txt"), true);
    list_->SetItemSelected(RowOf(*list_, "b.bin"), true);
    // Folders and the parent entry add nothing.
    list_->SetItemSelected(RowOf(*list_, "Alfa"), true);
    list_->SetItemSelected(0, true);
    // Only files count: 1000 (zeta.txt) + 536 (b.bin) = 1536. Selected() reports row 0, the parent
    // entry, once it is among the selected rows.
    QCOMPARE(list_->SelectedSize(), 1536);
    QCOMPARE(list_->Selected(), 0);
    list_->ClearSelection();
    QCOMPARE(list_->SelectedSize(), 0);
    list_->SelectAll();
    // All three files: 1000 + 536 + 3000 = 4536.
    QCOMPARE(list_->SelectedSize(), 4536);
}

void ExplorerTest::driveFreeSpaceIsInKilobytes() {
    const QStorageInfo storage(dir_->path());
    // Both figures are in kilobytes: bytes divided by 1024.
    const qint64 expected = storage.bytesAvailable() / 1024;
    // Other programs write meanwhile; the figure is the drive's, within a few megabytes.
    QVERIFY(expected > 0);
    // 64 * 1024 KB is a 64 MB tolerance.
    QVERIFY(qAbs(list_->DriveFreeSpace() - expected) < 64 * 1024);
}

void ExplorerTest::clickRecordsTheSelectedItemAndReportsEvents() {
    QStringList events;
    // The sender passed must be the list widget itself.
    list_->OnClick = [&](TLsFilelistView28* sender) {
        QCOMPARE(sender, list_);
        events << "click";
    };
    list_->OnMouseUp = [&](TLsFilelistView28*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        events << (button == Qt::LeftButton ? "up-left" : "up-other");
    };
    QWidget* viewport = list_->CurrentView()->viewport();
    const int row = RowOf(*list_, "b.bin");
    // One left click gives OnClick before OnMouseUp.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ItemCentre(*list_, row));
    QCOMPARE(list_->SelectedItem(), dir_->filePath("b.bin"));
    QVERIFY(list_->ItemSelected(row));
    QCOMPARE(events, (QStringList{"click", "up-left"}));

    // A click beside the items clears the selection but keeps the item last clicked.
    events.clear();
    // The bottom-left corner of the viewport lies below the six rows, so it hits no item.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
    QCOMPARE(list_->Selected(), -1);
    QCOMPARE(list_->SelectedItem(), dir_->filePath("b.bin"));
    QTest::mouseClick(viewport, Qt::RightButton, {}, ItemCentre(*list_, row));
    // A right click adds only the mouse-up event; no second "click" is reported.
    QCOMPARE(events, (QStringList{"click", "up-left", "up-other"}));
}

// An empty "opened" means the opener must not be called. "." means the list stays in the test
// folder.
void ExplorerTest::openOperation_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("directory"); // relative to the test folder; ".." for its parent
    QTest::addColumn<QString>("opened");
    QTest::newRow("parent entry") << " [ ... ]"
                                  << ".."
                                  << "";
    QTest::newRow("folder") << "Alfa"
                            << "Alfa"
                            << "";
    QTest::newRow("file") << "a.zip"
                          << "."
                          << "a.zip";
}

void ExplorerTest::openOperation() {
    QFETCH(QString, caption);
    QFETCH(QString, directory);
    QFETCH(QString, opened);
    QString openedPath;
    list_->FileOpener = [&](const QString& path) {
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        openedPath = path;
    };
    list_->SetItemSelected(RowOf(*list_, caption), true);
    list_->OpenItem();
    // cleanPath turns "dir/.." into the parent and "dir/." into the folder itself, so the expected
    // path matches.
    const QString expected = QDir::cleanPath(dir_->filePath(directory));
    QCOMPARE(list_->Directory(), expected);
    QCOMPARE(tree_->SelectedPath(), expected);
    // Only the file row reaches the opener. Opening the parent entry or a folder changes directory
    // instead.
    QCOMPARE(openedPath, opened.isEmpty() ? QString() : dir_->filePath(opened));
    QVERIFY(!QApplication::overrideCursor());
}

void ExplorerTest::openWithNothingSelectedDoesNothing() {
    // Focus alone is not a selection, so OpenItem must leave the folder unchanged.
    list_->SetItemFocused(RowOf(*list_, "Alfa"));
    list_->OpenItem();
    QCOMPARE(list_->Directory(), dir_->path());
}

void ExplorerTest::backspaceGoesUpAndSelectsTheFolderLeft() {
    list_->SetDirectory(dir_->filePath("beta"));
    // beta is empty, so only the parent entry is listed.
    QCOMPARE(Captions(*list_), QStringList{" [ ... ]"});
    list_->CurrentView()->setFocus();
    QTest::keyClick(list_->CurrentView(), Qt::Key_Backspace);
    QCOMPARE(list_->Directory(), dir_->path());
    const int row = RowOf(*list_, "beta");
    // After going up, the folder just left is both selected and focused, so Enter can reopen it.
    QVERIFY(list_->ItemSelected(row));
    QVERIFY(list_->ItemFocused(row));
    // Enter opens the selected folder again.
    QTest::keyClick(list_->CurrentView(), Qt::Key_Return);
    QCOMPARE(list_->Directory(), dir_->filePath("beta"));
}

void ExplorerTest::doubleClickReportsTheEvent() {
    int doubleClicks = 0;
    list_->OnDblClick = [&](TLsFilelistView28*) { ++doubleClicks; };
    // Alfa is a folder, yet the double click is still reported exactly once.
    QTest::mouseDClick(list_->CurrentView()->viewport(), Qt::LeftButton, {},
                       ItemCentre(*list_, RowOf(*list_, "Alfa")));
    QCOMPARE(doubleClicks, 1);
}

void ExplorerTest::viewStylesSwitchTheView_data() {
    QTest::addColumn<TViewStyle>("style");
    QTest::addColumn<bool>("details");
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<int>("iconSize");
    QTest::newRow("large icons") << TViewStyle::vsIcon << false << int(QListView::IconMode) << 32;
    QTest::newRow("small icons") << TViewStyle::vsSmallIcon << false << int(QListView::ListMode) << 16;
    QTest::newRow("list") << TViewStyle::vsList << false << int(QListView::ListMode) << 16;
    QTest::newRow("details") << TViewStyle::vsReport << true << 0 << 0;
}

void ExplorerTest::viewStylesSwitchTheView() {
    QFETCH(TViewStyle, style);
    QFETCH(bool, details);
    QFETCH(int, viewMode);
    QFETCH(int, iconSize);
    // The selection is made before the style changes, to show it survives the switch.
    const int row = RowOf(*list_, "b.bin");
    list_->SetItemSelected(row, true);
    list_->SetViewStyle(style);
    QCOMPARE(list_->ViewStyle(), style);
    QVERIFY(list_->CurrentView()->isVisible());
    QCOMPARE(qobject_cast<QTreeView*>(list_->CurrentView()) != nullptr, details);
    // Only the icon and list styles reach these checks; the details view is a QTreeView.
    if (auto* icons = qobject_cast<QListView*>(list_->CurrentView())) {
        QCOMPARE(int(icons->viewMode()), viewMode);
        QCOMPARE(icons->iconSize(), QSize(iconSize, iconSize));
    }
    // The selection belongs to the list, not to one view.
    QVERIFY(list_->ItemSelected(row));
    // Only b.bin is still selected: 536 bytes.
    QCOMPARE(list_->SelectedSize(), 536);
}

void ExplorerTest::updateKeepsSelectionAndFollowsRemovedFolderUp() {
    list_->SetItemSelected(RowOf(*list_, "b.bin"), true);
    list_->SetItemFocused(RowOf(*list_, "zeta.txt"));
    WriteFile(dir_->filePath("c.txt"), 1);
    // c.txt sorts between b.bin and zeta.txt, moving zeta.txt from row 5 to row 6. RowOf finds it
    // again, so selection and focus follow items, not rows.
    list_->UpdateFileList();
    QVERIFY(Captions(*list_).contains("c.txt"));
    QVERIFY(list_->ItemSelected(RowOf(*list_, "b.bin")));
    QVERIFY(list_->ItemFocused(RowOf(*list_, "zeta.txt")));
    QCOMPARE(list_->SelectedSize(), 536);

    QDir(dir_->path()).mkpath("deep/er");
    list_->SetDirectory(dir_->filePath("deep/er"));
    // Both "deep" and "deep/er" are removed, so the update must climb two levels to reach the test
    // folder.
    QVERIFY(QDir(dir_->filePath("deep")).removeRecursively());
    list_->UpdateFileList();
    QCOMPARE(list_->Directory(), dir_->path());
    // The tree follows the list up to the same folder.
    QCOMPARE(tree_->SelectedPath(), dir_->path());
}

void ExplorerTest::treeAndListFollowEachOther() {
    // The list's folder is selected in the tree, with the nodes above it opened.
    QCOMPARE(tree_->SelectedPath(), dir_->path());
    // The node of the test folder is current, and its parent node is open.
    QVERIFY(tree_->currentItem()->parent()->isExpanded());
    QVERIFY(tree_->HasSelection());
    QCOMPARE(tree_->indentation(), TLsDirTree21::Indent);
    QVERIFY(tree_->SelectedFile().isEmpty());

    // The tree's node of the folder lists its visible subfolders, sorted.
    QTreeWidgetItem* node = tree_->currentItem();
    // Expanding the node loads its children: the two visible folders, sorted, without ".hidden".
    tree_->expandItem(node);
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << node->child(i)->text(0);
    QCOMPARE(children, (QStringList{"Alfa", "beta"}));

    // Choosing a node shows its folder in the list and reports the change.
    int changes = 0;
    tree_->OnFileChange = [&](TLsDirTree21*) { ++changes; };
    // Child 1 is "beta"; making it current moves the list there and fires OnFileChange once.
    tree_->setCurrentItem(node->child(1));
    QCOMPARE(list_->Directory(), dir_->filePath("beta"));
    QCOMPARE(changes, 1);

    // Mouse and key releases are reported.
    QStringList events;
    tree_->OnMouseUp = [&](TLsDirTree21*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        events << QString("up %1").arg(button == Qt::LeftButton);
    };
    tree_->OnKeyUp = [&](TLsDirTree21*, int& key, Qt::KeyboardModifiers) {
        events << QString("key %1").arg(key);
    };
    const QRect alfa = tree_->visualItemRect(node->child(0));
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, alfa.center());
    QCOMPARE(list_->Directory(), dir_->filePath("Alfa"));
    tree_->setFocus();
    QTest::keyClick(tree_, Qt::Key_Return);
    // "up 1" comes from the left-button test. The key event carries Qt::Key_Return's code.
    QCOMPARE(events, (QStringList{"up 1", QString("key %1").arg(int(Qt::Key_Return))}));
}

void ExplorerTest::treeOpensHiddenFolderAndIgnoresMissingOne() {
    // A hidden folder can still be opened by path, and the list follows it.
    tree_->OpenPath(dir_->filePath(".hidden"));
    QCOMPARE(tree_->SelectedPath(), dir_->filePath(".hidden"));
    QCOMPARE(list_->Directory(), dir_->filePath(".hidden"));
    tree_->OpenPath(dir_->filePath("missing"));
    // A missing path leaves the tree's selection where it was.
    QCOMPARE(tree_->SelectedPath(), dir_->filePath(".hidden"));
}

void ExplorerTest::treeReloadStartsOverAtMyComputer() {
    // Reload leaves a single top-level "My Computer" node and no selection.
    tree_->Reload();
    QVERIFY(!tree_->HasSelection());
    QVERIFY(tree_->SelectedPath().isEmpty());
    QCOMPARE(tree_->topLevelItemCount(), 1);
    QCOMPARE(tree_->topLevelItem(0)->text(0), explorer::MyComputerCaption());
    // The list is not told about a tree that starts over.
    QCOMPARE(list_->Directory(), dir_->path());
    // After a reload, OpenPath still finds the folder from the top node.
    tree_->OpenPath(dir_->filePath("Alfa"));
    QCOMPARE(tree_->SelectedPath(), dir_->filePath("Alfa"));
}

void ExplorerTest::minimizeName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("widthInChars");
    QTest::addColumn<QString>("expected");
    // Widths are in characters. "/.../projects/tobolar/src" is exactly 25 characters, while the
    // full path is 31, so only "home/user" gives way.
    QTest::newRow("fits") << "/home/user/docs" << 40 << "/home/user/docs";
    QTest::newRow("first folders give way")
        << "/home/user/projects/tobolar/src" << 25 << "/.../projects/tobolar/src";
    // With 10 characters, "/.../src" (8) fits, but "/.../tobolar/src" (16) does not.
    QTest::newRow("only the name is left") << "/home/user/projects/tobolar/src" << 10 << "/.../src";
    // An empty expectation means the name itself is too long and only its trailing ellipsis is
    // checked.
    QTest::newRow("name cut at its end") << "/home/averyveryverylongname" << 10 << "";
}

void ExplorerTest::minimizeName() {
    QFETCH(QString, path);
    QFETCH(int, widthInChars);
    QFETCH(QString, expected);
    // A font whose characters are all equally wide makes the widths predictable.
    QFont font("Monospace");
    font.setStyleHint(QFont::TypeWriter);
    const QFontMetrics metrics(font);
    // One pixel over the width of widthInChars characters, so a text of exactly that many
    // characters fits.
    const int width = metrics.horizontalAdvance(QString(widthInChars, 'x')) + 1;
    const QString shortened = explorer::MinimizeName(path, metrics, width);
    // Whatever the result, it never exceeds the given width.
    QVERIFY(metrics.horizontalAdvance(shortened) <= width);
    if (expected.isEmpty())
        QVERIFY(shortened.endsWith(QChar(0x2026)));
    else
        QCOMPARE(shortened, expected);
}

QTEST_MAIN(ExplorerTest)
#include "ExplorerTest.moc"
