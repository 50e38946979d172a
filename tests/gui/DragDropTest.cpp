// Drag and drop with other programs: file URLs dropped onto the file list are copied into its folder,
// with the copy's question about a taken name; dropped onto the archive viewer they are added to its
// archive after the confirmation; entries dragged out of the viewer are extracted into a private
// temporary folder and offered from there; the file list drags out its selection. The drops are
// QDropEvents sent to the real views, as a file manager's drop arrives.
#include "CommandWindows.h"
#include "ModalScript.h"
#include "TestFiles.h"
#include "commands/CompressZip.h"
#include "viewer/FrmArcView.h"
#include "widgets/kvCheck.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

namespace {

// What a file manager offers when files are dragged out of it.
QMimeData* FileManagerPayload(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Enters, moves over and drops `data` onto `view`'s viewport as a drag from another program does;
// whether the view took the drop.
bool Drop(QAbstractItemView* view, const QMimeData* data) {
    QWidget* target = view->viewport();
    const QPoint point = target->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// The files below `folder`, relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Clicks the button of the open message box whose text is `caption`.
ModalScript::Step ClickButton(const QString& caption) {
    return [caption](QWidget* modal) {
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
            if (button->text() == caption) {
                button->click();
                return;
            }
        ModalScript::Close(modal);
    };
}

// Makes `archive` with Info-ZIP's zip from the items of `folder` named `items`, folders with what is in
// them.
void Zip(const QString& folder, const QString& archive, const QStringList& items) {
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-rq"), archive} + items);
    QVERIFY(zip.waitForFinished(30000));
    QCOMPARE(zip.exitCode(), 0);
}

} // namespace

class DragDropTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void dropOnFileListCopiesIntoItsFolder();
    void dropOnTakenNameAsksAsTheCopyDoes_data();
    void dropOnTakenNameAsksAsTheCopyDoes();
    void dropOfTheListsOwnItemsDoesNothing();
    void fileListDragsItsSelectionAsUriList();
    void dropOnViewerAddsToItsArchive_data();
    void dropOnViewerAddsToItsArchive();
    void dragOutOfViewerExtractsThroughPrivateFolder_data();
    void dragOutOfViewerExtractsThroughPrivateFolder();
    void dragWithoutDropRemovesItsFolder();

private:
    TLsFilelistView28* List() const { return windows_->mainForm->LsFilelistView28; }
    // The viewer showing `archive` made from the source folder's "dokumenty" folder and "zdjęcie.jpg".
    QString OpenSampleArchive();

    std::unique_ptr<CommandWindows> windows_;
    TViewArcFrm* viewer_ = nullptr;
    std::unique_ptr<QTemporaryDir> source_; // the other program's folder
    std::unique_ptr<QTemporaryDir> target_; // the folder the list shows
};

void DragDropTest::initTestCase() {
    windows_ = std::make_unique<CommandWindows>();
    QVERIFY(windows_->Open());
    viewer_ = new TViewArcFrm;
    commands::PlayCompletionSound = [] {};
}

void DragDropTest::cleanupTestCase() {
    delete viewer_;
    windows_.reset();
}

void DragDropTest::init() {
    source_ = std::make_unique<QTemporaryDir>();
    target_ = std::make_unique<QTemporaryDir>();
    QVERIFY(source_->isValid() && target_->isValid());
    windows_->opcjeFrm->CheckZip->SetChecked(true);
    MakeFile(source_->filePath("raport.txt"), "raport z drugiego programu");
    MakeFile(source_->filePath("dokumenty/umowa.txt"), "umowa");
    MakeFile(source_->filePath("dokumenty/aneks.txt"), "aneks");
    MakeFile(source_->filePath("zdjęcie.jpg"), QByteArray(5000, 'j'));
    List()->SetDirectory(target_->path());
}

void DragDropTest::cleanup() {
    List()->SetDirectory(QDir::tempPath());
    source_.reset();
    target_.reset();
}

void DragDropTest::dropOnFileListCopiesIntoItsFolder() {
    ModalScript script;
    const std::unique_ptr<QMimeData> data(
        FileManagerPayload({source_->filePath("raport.txt"), source_->filePath("dokumenty")}));
    QVERIFY(Drop(List()->CurrentView(), data.get()));
    QTRY_COMPARE(FilesBelow(target_->path()),
                 (QStringList{"dokumenty/aneks.txt", "dokumenty/umowa.txt", "raport.txt"}));
    QCOMPARE(FileBytes(target_->filePath("dokumenty/umowa.txt")), QByteArray("umowa"));
    // Copied, not moved; the list shows what arrived.
    QVERIFY(QFileInfo::exists(source_->filePath("raport.txt")));
    QTRY_COMPARE(List()->ItemCount(), 3);
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
}

void DragDropTest::dropOnTakenNameAsksAsTheCopyDoes_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("skip keeps the file there") << "&Pomiń" << QByteArray("tu był wcześniej");
    QTest::newRow("replace takes the dropped one") << "&Zastąp" << QByteArray("raport z drugiego programu");
}

void DragDropTest::dropOnTakenNameAsksAsTheCopyDoes() {
    QFETCH(QString, answer);
    QFETCH(QByteArray, content);
    MakeFile(target_->filePath("raport.txt"), "tu był wcześniej");
    List()->UpdateFileList();
    QString question;
    ModalScript script{[&](QWidget* modal) {
        question = ModalScript::Describe(modal);
        ClickButton(answer)(modal);
    }};
    const std::unique_ptr<QMimeData> data(FileManagerPayload({source_->filePath("raport.txt")}));
    QVERIFY(Drop(List()->CurrentView(), data.get()));
    QTRY_COMPARE(script.StepsLeft(), 0);
    QTRY_COMPARE(FileBytes(target_->filePath("raport.txt")), content);
    QVERIFY2(question.contains("\"raport.txt\" już istnieje"), qPrintable(question));
    QCOMPARE(FilesBelow(target_->path()), QStringList{"raport.txt"});
}

void DragDropTest::dropOfTheListsOwnItemsDoesNothing() {
    MakeFile(target_->filePath("własny.txt"), "własny");
    List()->UpdateFileList();
    ModalScript script;
    const std::unique_ptr<QMimeData> data(FileManagerPayload({target_->filePath("własny.txt")}));
    QVERIFY(!Drop(List()->CurrentView(), data.get()));
    QTest::qWait(50);
    QCOMPARE(FilesBelow(target_->path()), QStringList{"własny.txt"});
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
}

void DragDropTest::fileListDragsItsSelectionAsUriList() {
    MakeFile(target_->filePath("a.txt"), "a");
    QDir(target_->path()).mkdir("folder");
    List()->UpdateFileList();
    List()->SelectAll();
    QAbstractItemView* view = List()->CurrentView();
    const std::unique_ptr<QMimeData> data(view->model()->mimeData(view->selectionModel()->selectedIndexes()));
    QVERIFY(data);
    QVERIFY(data->hasFormat("text/uri-list"));
    // The parent entry " [ ... ]" is no file to drag.
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(target_->filePath("folder")),
                                        QUrl::fromLocalFile(target_->filePath("a.txt"))}));
    QCOMPARE(view->model()->supportedDragActions(), Qt::CopyAction);
    QVERIFY(view->dragEnabled());
}

QString DragDropTest::OpenSampleArchive() {
    const QString archive = target_->filePath("paczka.zip");
    Zip(source_->path(), archive, {"dokumenty", "zdjęcie.jpg"});
    viewer_->OpenArchive(archive);
    viewer_->show();
    return archive;
}

void DragDropTest::dropOnViewerAddsToItsArchive_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("entries");
    const QStringList before{"dokumenty/", "dokumenty/aneks.txt", "dokumenty/umowa.txt", "zdjęcie.jpg"};
    QStringList after = QStringList(before) << "raport.txt";
    after.sort();
    QTest::newRow("confirmed") << true << after;
    QTest::newRow("cancelled at the confirmation") << false << before;
}

void DragDropTest::dropOnViewerAddsToItsArchive() {
    QFETCH(bool, confirm);
    QFETCH(QStringList, entries);
    const QString archive = OpenSampleArchive();
    QString question;
    ModalScript script{[&](QWidget* modal) {
        question = OkFrm->ArcNameLab->text();
        confirm ? ClickYes(modal) : ClickNo(modal);
    }};
    const std::unique_ptr<QMimeData> data(FileManagerPayload({source_->filePath("raport.txt")}));
    QVERIFY(Drop(viewer_->SortGrid, data.get()));
    QTRY_COMPARE(script.StepsLeft(), 0);
    QTRY_VERIFY(!windows_->okFrm->isVisible() && !windows_->progressFrm->isVisible());
    QTRY_COMPARE(EntryNames(archive), entries);
    QCOMPARE(question, QString("Dodać do archiwum ? \npaczka.zip"));
    // The viewer lists the archive as it now is: its files.
    QTRY_COMPARE(viewer_->SortGrid->rowCount(), int(entries.filter(QRegularExpression("[^/]$")).size()));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
}

void DragDropTest::dragOutOfViewerExtractsThroughPrivateFolder_data() {
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("arrived");
    QTest::newRow("a file of a folder comes alone")
        << QStringList{"dokumenty/umowa.txt"} << QStringList{"umowa.txt"};
    QTest::newRow("two files of a folder")
        << QStringList{"dokumenty/umowa.txt", "dokumenty/aneks.txt"} << QStringList{"aneks.txt", "umowa.txt"};
    QTest::newRow("a Polish name and a file of a folder")
        << QStringList{"zdjęcie.jpg", "dokumenty/aneks.txt"} << QStringList{"aneks.txt", "zdjęcie.jpg"};
}

void DragDropTest::dragOutOfViewerExtractsThroughPrivateFolder() {
    QFETCH(QStringList, selected);
    QFETCH(QStringList, arrived);
    const QString archive = OpenSampleArchive();
    const QStringList archiveFolderBefore = FilesBelow(target_->path());
    viewer_->SortGrid->clearSelection();
    for (int row = 0; row < viewer_->SortGrid->rowCount(); ++row)
        if (selected.contains(viewer_->SortGrid->item(row, 0)->text()))
            viewer_->SortGrid->selectionModel()->select(viewer_->SortGrid->model()->index(row, 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
    QCOMPARE(viewer_->SelectedEntries().size(), selected.size());

    ModalScript script;
    const std::unique_ptr<QMimeData> data(viewer_->ExtractForDrag(viewer_->SelectedEntries()));
    QVERIFY(data);
    QVERIFY(data->hasFormat("text/uri-list"));
    // The files come from a folder of their own that only the user can enter.
    const QString folder = QFileInfo(data->urls().first().toLocalFile()).path();
    const QString dragFolder = folder.section('/', 0, QDir::tempPath().count('/') + 1);
    QVERIFY2(dragFolder.startsWith(QDir::tempPath() + "/tobolar-drag-"), qPrintable(dragFolder));
    QCOMPARE(QFileInfo(dragFolder).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther),
             QFile::Permissions());
    // Nothing was written beside the archive.
    QCOMPARE(FilesBelow(target_->path()), archiveFolderBefore);

    // A file manager's folder takes the drop: here the program's own file list, in another folder.
    QTemporaryDir dropTarget;
    List()->SetDirectory(dropTarget.path());
    QVERIFY(Drop(List()->CurrentView(), data.get()));
    QTRY_COMPARE(FilesBelow(dropTarget.path()), arrived);
    if (arrived.contains("zdjęcie.jpg"))
        QCOMPARE(FileBytes(dropTarget.filePath("zdjęcie.jpg")), QByteArray(5000, 'j'));
    // The drop target may still read from the folder after the drop: it stays until the program ends.
    TViewArcFrm::DragEnded(data.get(), Qt::CopyAction);
    QVERIFY(QFileInfo::exists(dragFolder));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join('\n')));
}

void DragDropTest::dragWithoutDropRemovesItsFolder() {
    OpenSampleArchive();
    const std::unique_ptr<QMimeData> data(viewer_->ExtractForDrag({"zdjęcie.jpg"}));
    QVERIFY(data);
    const QString folder = QFileInfo(data->urls().first().toLocalFile()).path();
    QVERIFY(QFileInfo::exists(folder));
    TViewArcFrm::DragEnded(data.get(), Qt::IgnoreAction);
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_MAIN(DragDropTest)
#include "DragDropTest.moc"
