#include "CompressZip.h"

#include "DialogOwner.h"
#include "FrmArcNameDlg.h"
#include "FrmOkDlg.h"
#include "FrmOverwriteDlg.h"
#include "FrmProgress.h"
#include "app/FrmMain.h"
#include "explorer/ExplorerRoots.h"
#include "explorer/LsFilelistView28.h"
#include "kvZCallBck.h"
#include "kvZipFix.h"
#include "kvZipMstr.h"
#include "kvZipProg.h"
#include "kvZipUi.h"
#include "kvZipWrkr.h"
#include "options/FrmOption.h"
#include "platform/ProgramInfo.h"
#include "rar/CompUnRar.h"
#include "widgets/kvCheck.h"

#include "ZipRecords.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace commands {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(CompressZip)
};

// ---- shared state of the main window's commands

int32_t FTickCounter = 0;
TRepairReport FRepair;

// ---- small steps

// The program-wide screen cursor, which the engine's wait cursor shares.
void SetScreenCursor(int cursor) {
    if (TZipUiProvider* ui = ZipUiProvider())
        ui->SetScreenCursor(cursor);
}

std::string Std(const QString& text) {
    return text.toStdString();
}

QString SelectedPath(const TMainForm& Form) {
    return Form.LsFilelistView28->SelectedItem();
}

// The folder the file list shows. Relative names of the commands resolve there, as they did while it
// was the program's current folder; "My Computer" is no folder, and the current folder stands in.
QString ShownFolder(const TMainForm& Form) {
    const QString folder = Form.LsFilelistView28->Directory();
    return folder.isEmpty() || explorer::IsMyComputer(folder) ? QDir::currentPath() : folder;
}

} // namespace

std::string InShownFolder(const TMainForm& Form, const QString& name) {
    return Std(QDir(ShownFolder(Form)).absoluteFilePath(name));
}

namespace {

// The caption of the item selected in the list; empty when none is.
QString SelectedCaption(const TMainForm& Form) {
    const int selected = Form.LsFilelistView28->Selected();
    return selected < 0 ? QString() : Form.LsFilelistView28->Item(selected).Caption;
}

// Assigning the archive name again makes the engine read the archive's directory once more.
void ReassignZipFileName(TkvZipMaster& ZipMaster) {
    const std::string name = ZipMaster.ZipFileName();
    ZipMaster.SetZipFileName(name);
}

void ShowStandardErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tobolar"), message, QMessageBox::Ok,
                    DialogOwner(MainForm));
    KeepAboveOwner(&box);
    box.exec();
}

void PlayIdWave() {
    static QPointer<QSoundEffect> effect;
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl(QStringLiteral("qrc:/ID_WAVE")));
    }
    effect->play();
}

} // namespace

void PlaySoundWhenChosen() {
    if (OpcjeFrm && OpcjeFrm->CheckSound->Checked() && PlayCompletionSound)
        PlayCompletionSound();
}

namespace {

// ---- the common frame of the ZIP commands

struct TFrameTexts {
    QString ConfirmCaption;
    QString Question;
    QString ProgressCaption;
    // Where the command writes, for the confirmation window; empty for a command that writes nothing
    // new.
    QString Where;
};

struct TFrameSteps {
    // Sets the engine's properties for the command.
    std::function<void(TkvZipMaster&)> Configure;
    // Calls the engine's operation; its result code is not used.
    std::function<void(TkvZipMaster&)> Operation;
    // Pack and extract show the progress window before the operation; the others leave that to the
    // engine's first progress report.
    bool ShowProgressFirst = false;
    bool ReassignName = true;
};

// Refused: the archive named could not be read; the engine has said why, once.
enum class TFrameEnd { Cancelled, Refused, Finished, Failed };

} // namespace

bool Confirmed(const QString& caption, const QString& question, const QString& where) {
    OkFrm->setWindowTitle(caption);
    OkFrm->ArcNameLab->setText(question);
    OkFrm->SetWhere(where);
    return OkFrm->exec() != mrCancel;
}

QString IntoFolderText(const QString& folder) {
    return Texts::tr("Do folderu: %1").arg(QDir::cleanPath(folder));
}

void CloseProgressWindow() {
    OkFrm->ArcNameLab->clear();
    ProgressFrm->setWindowTitle(QString());
    ProgressFrm->GaugeFileDone->SetPosition(1);
    ProgressFrm->GaugeTotalDone->SetPosition(1);
    ProgressFrm->close();
}

namespace {

bool ArchiveUnreadable(TkvZipMaster& ZipMaster) {
    return ZipMaster.ErrCode() != 0 && ZipMaster.Worker().DirCount() == 0;
}

// Confirmation, settings, the operation, then the elapsed time, the sound and closing the progress
// window. The elapsed time is written just before the window closes, so it is seen while the next
// command runs.
TFrameEnd RunFramedCommand(TkvZipMaster& ZipMaster, const TFrameTexts& texts, const TFrameSteps& steps) {
    if (!Confirmed(texts.ConfirmCaption, texts.Question, texts.Where))
        return TFrameEnd::Cancelled;
    ProgressFrm->setWindowTitle(texts.ProgressCaption);
    ZipMaster.SetOemCodePage(ChosenOemCodePage());
    steps.Configure(ZipMaster);
    // Naming the archive has read its directory, and the engine has reported an archive it cannot
    // read. Reading it again and running the operation would only report the same a second and a
    // third time.
    if (ArchiveUnreadable(ZipMaster)) {
        CloseProgressWindow();
        return TFrameEnd::Refused;
    }
    const uint32_t start = platform::GetTickCount();
    if (steps.ShowProgressFirst)
        ProgressFrm->show();
    const bool goOn = RunOperation([&] {
        if (steps.ReassignName)
            ReassignZipFileName(ZipMaster);
        steps.Operation(ZipMaster);
    });
    if (!goOn)
        return TFrameEnd::Failed;
    ProgressFrm->LabTimeCount->setText(ElapsedText(start, platform::GetTickCount()));
    PlaySoundWhenChosen();
    CloseProgressWindow();
    return TFrameEnd::Finished;
}

bool WindowsReady(const TMainForm& Form) {
    return Form.ZipMaster && OpcjeFrm && OkFrm && ArcNameFrm && ProgressFrm;
}

// ---- pack

// Asks for the largest volume of a multi-volume archive. A cancelled box leaves the size as it was;
// an answer that is not a number gives 0.
void AskMaxVolumeSize(TMainForm& Form, TkvZipMaster& ZipMaster) {
    const QString current = QString::number(ZipMaster.MaxVolumeSize());
    bool answered = false;
    QString answer = QInputDialog::getText(&Form, Texts::tr("Archiwum wieloczęściowe "),
                                           Texts::tr("Maks. rozmiar dla dyskietek w bajtach: 1457664"),
                                           QLineEdit::Normal, current, &answered);
    if (!answered)
        answer = current;
    bool isNumber = false;
    const int size = answer.toInt(&isNumber, 10);
    ZipMaster.SetMaxVolumeSize(isNumber ? size : 0);
}

// The engine's add switches that follow the options window's boxes; the others stay as they are.
constexpr AddOpts kAddSwitchesOfTheOptions = {AddOptsEnum::AddDirNames,     AddOptsEnum::AddRecurseDirs,
                                              AddOptsEnum::AddUpdate,       AddOptsEnum::AddFreshen,
                                              AddOptsEnum::AddResetArchive, AddOptsEnum::AddHiddenFiles,
                                              AddOptsEnum::AddDiskSpan,     AddOptsEnum::AddDiskSpanErase,
                                              AddOptsEnum::AddMove,         AddOptsEnum::AddEncrypt};

// The archive the pack writes: the options' folder and the typed name, in the folder the list shows
// unless absolute. An empty name stays empty, so that the engine says that it is missing.
QString NewArchiveName(const TMainForm& Form) {
    const QString archive = OpcjeFrm->EditDestCompr->text() + ArcNameFrm->EditArcName->text();
    return archive.isEmpty() ? QString() : QString::fromStdString(InShownFolder(Form, archive));
}

// `sources` are files and folders of one folder; `archive` is the archive's full path.
void ConfigureAdd(TkvZipMaster& ZipMaster, const QStringList& sources, const std::string& archive) {
    ZipMaster.SetZipFileName(archive);
    // Each command sets the whole list: an operation that stopped early leaves its lines behind.
    // A folder gives what the mask picks in it; a file stands for itself (under a mask it would be
    // taken for a folder and nothing would be packed).
    std::vector<std::string> specs;
    for (const QString& source : sources)
        specs.push_back(
            Std(QFileInfo(source).isDir() ? source + QLatin1Char('/') + OpcjeFrm->EditMask->text() : source));
    ZipMaster.SetFSpecArgs(specs);
    ZipMaster.SetFSpecArgsExcl({});
    // Names in the archive start below the folder that holds what is packed, wherever the program
    // was started.
    ZipMaster.SetRootDir(Std(QFileInfo(sources.value(0)).path()));
    ZipMaster.SetTempDir(Std(OpcjeFrm->EditTempPath->text()));
    if (const std::optional<int> level = OpcjeFrm->CompressionLevel())
        ZipMaster.SetAddCompLevel(*level);
    ZipMaster.SetStoreSymLinks(OpcjeFrm->CheckAddStoreLinks->Checked());
    ZipMaster.SetAesEncryption(OpcjeFrm->CheckAddAes->Checked());
    // The program sets no password: with AddEncrypt the engine asks the user for one.
    ZipMaster.SetAddOptions((ZipMaster.AddOptions() - kAddSwitchesOfTheOptions) +
                            (OpcjeFrm->AddOptions() * kAddSwitchesOfTheOptions));
}

// Whether the item chosen in the list may be packed. Nothing chosen yet, the " [ ... ]" entry or the
// root of the file system would pack far more than the user can see; the user is told what to choose.
bool PackSourceChosen(TMainForm& Form, const QString& path) {
    const int row = Form.LsFilelistView28->Selected();
    const bool parentEntry = row >= 0 && Form.LsFilelistView28->Item(row).Kind == TListItemKind::Parent;
    QString problem;
    if (path.isEmpty() || parentEntry || !QFileInfo::exists(path))
        problem = Texts::tr("Najpierw zaznacz na liście folder lub plik do spakowania.");
    else if (QFileInfo(path).canonicalFilePath() == QDir::rootPath())
        problem = Texts::tr("Nie można spakować całego systemu plików. Zaznacz na liście folder lub plik do "
                            "spakowania.");
    if (problem.isEmpty())
        return true;
    QMessageBox::information(&Form, QStringLiteral("Tobolar"), problem);
    return false;
}

// Packs `sources` (files and folders of one folder) into one archive, proposing `name` + ".zip" as its
// name.
TFrameEnd PackIntoZip(TMainForm& Form, const QStringList& sources, const QString& name) {
    TkvZipMaster& zip = *Form.ZipMaster;
    zip.SetZipFileName(Std(sources.value(0)));
    ArcNameFrm->EditArcName->setText(name.isEmpty() ? QString() : name + QStringLiteral(".zip"));
    ArcNameFrm->SetWhere(
        IntoFolderText(QString::fromStdString(InShownFolder(Form, OpcjeFrm->EditDestCompr->text()))));
    if (ArcNameFrm->exec() == mrCancel)
        return TFrameEnd::Cancelled;
    if (OpcjeFrm->CheckAddDiskSpan->Checked())
        AskMaxVolumeSize(Form, zip);
    const QString archive = NewArchiveName(Form);
    TFrameSteps steps;
    steps.Configure = [&](TkvZipMaster& engine) { ConfigureAdd(engine, sources, Std(archive)); };
    steps.Operation = [](TkvZipMaster& engine) { engine.AddFiles(); };
    steps.ShowProgressFirst = true;
    return RunFramedCommand(zip,
                            {Texts::tr(" Tobolar"), Texts::tr("Dodać do archiwum ? "),
                             Texts::tr(" Tobolar - tworzę archiwum"),
                             archive.isEmpty() ? QString() : Texts::tr("Archiwum: %1").arg(archive)},
                            steps);
}

// ---- extract and test

constexpr ExtrOpts kExtractOptions = {ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrOverWrite,
                                      ExtrOptsEnum::ExtrFreshen, ExtrOptsEnum::ExtrUpdate,
                                      ExtrOptsEnum::ExtrForceDirs};
// With the question every existing file is asked about, whichever is newer.
constexpr ExtrOpts kExtractAskingOptions = {ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrForceDirs};

TFrameEnd ExtractZip(TMainForm& Form, const QString& archive, const std::string& destination) {
    TFrameSteps steps;
    steps.Configure = [&](TkvZipMaster& engine) {
        engine.SetZipFileName(Std(archive));
        engine.SetExtrBaseDir(destination);
        const bool ask = OpcjeFrm->CheckAskOverwrite->Checked();
        engine.SetExtrOptions(ask ? kExtractAskingOptions : kExtractOptions);
        engine.OnExtractOverwriteChoice = nullptr;
        if (ask) {
            auto question = std::make_shared<TOverwriteQuestion>(engine);
            engine.OnExtractOverwriteChoice = [question](TObject*, const std::string& ForFile, bool,
                                                         int DirIndex, TOverwriteChoice& Choice) {
                Choice = question->Choose(ForFile, DirIndex);
            };
        }
        engine.SetTempDir(Std(OpcjeFrm->EditTempPath->text()));
        engine.SetFSpecArgs({Std(OpcjeFrm->EditMask->text())});
    };
    steps.Operation = [](TkvZipMaster& engine) { engine.ExtractFiles(); };
    steps.ShowProgressFirst = true;
    steps.ReassignName = false;
    return RunFramedCommand(*Form.ZipMaster,
                            {Texts::tr(" Tobolar ..."), Texts::tr("Rozpakować archiwum ? "),
                             Texts::tr(" Tobolar - rozpakowuję archiwum"),
                             IntoFolderText(QString::fromStdString(destination))},
                            steps);
}

// ---- test

// What a test found: every entry sound, with their number, or the entries that failed and why. A
// failure the engine has reported itself (no library, a cancel) gets no verdict of its own.
void ShowTestVerdict(const TkvZipMaster& ZipMaster, const QStringList& failed) {
    constexpr int kListed = 15;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Information;
    if (!failed.isEmpty()) {
        icon = QMessageBox::Warning;
        text = Texts::tr("Archiwum jest uszkodzone.\nPoprawne pliki: %1, uszkodzone: %2.\n\n")
                   .arg(ZipMaster.SuccessCount())
                   .arg(failed.size()) +
               failed.mid(0, kListed).join(QLatin1Char('\n'));
        if (failed.size() > kListed)
            text += Texts::tr("\n... i %1 więcej").arg(failed.size() - kListed);
    } else if (ZipMaster.ErrCode() == 0) {
        text = Texts::tr("Archiwum jest poprawne.\nSprawdzone pliki: %1.").arg(ZipMaster.SuccessCount());
    } else {
        return;
    }
    QMessageBox box(icon, Texts::tr(" Tobolar - test archiwum"), text, QMessageBox::Ok,
                    DialogOwner(MainForm));
    box.setObjectName(QStringLiteral("TestVerdict"));
    KeepAboveOwner(&box);
    box.exec();
}

// ---- repair

void ShowRepairReport(const QString& outputName) {
    auto* window = new QDialog(MainForm);
    window->setObjectName(QStringLiteral("RepairReportFrm"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(Texts::tr(" Tobolar - naprawa archiwum"));
    auto* layout = new QVBoxLayout(window);
    auto* summary = new QLabel(Texts::tr("Archiwum: %1\nZnalezione pliki: %2, dobre: %3, uszkodzone: %4")
                                   .arg(QFileInfo(outputName).fileName())
                                   .arg(FRepair.Found)
                                   .arg(FRepair.Sound)
                                   .arg(FRepair.Found - FRepair.Sound),
                               window);
    summary->setObjectName(QStringLiteral("LabRepairSummary"));
    auto* lines = new QPlainTextEdit(FRepair.Lines.join(QLatin1Char('\n')), window);
    lines->setObjectName(QStringLiteral("MemoRepairLines"));
    lines->setReadOnly(true);
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(summary);
    layout->addWidget(lines);
    window->resize(420, 300);
    window->show();
}

void RepairFileFound(TObject*, const std::string& Filename, bool FileInfoIsOK) {
    ++FRepair.Found;
    if (FileInfoIsOK)
        ++FRepair.Sound;
    const QString name = Filename.empty() ? QStringLiteral("??FileName??") : QString::fromStdString(Filename);
    FRepair.Lines << name + (FileInfoIsOK ? Texts::tr("\t jest dobry") : Texts::tr("\t jest uszkodzony"));
}

// Writes the repaired archive beside the damaged one under a temporary name and gives it its name
// only when the repair succeeded, so a failure leaves no half-written archive and keeps an earlier
// one. Throws on failure.
void RepairArchive(const QString& inputName, const QString& outputName) {
    QSaveFile output(outputName);
    if (!output.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            Std(Texts::tr("Nie można utworzyć pliku %1: %2").arg(outputName, output.errorString())));
    const TReadOnlyMapping input(Std(inputName));
    {
        TkvZipFix fixer;
        fixer.OnFileFound = RepairFileFound;
        TFixFileStream stream(output.handle());
        const TFixInput memory = input.Input();
        fixer.Fix(&memory, &stream);
        stream.Flush();
    }
    if (!output.commit())
        throw std::runtime_error(
            Std(Texts::tr("Nie można zapisać pliku %1: %2").arg(outputName, output.errorString())));
}

} // namespace

std::function<void()> PlayCompletionSound = PlayIdWave;

int32_t& TickCounter() {
    return FTickCounter;
}

const TRepairReport& LastRepair() {
    return FRepair;
}

QString ElapsedText(uint32_t Start, uint32_t Stop) {
    const int32_t elapsed = static_cast<int32_t>(Stop - Start);
    const auto twoDigits = [](int32_t value) {
        return (value < 10 ? QStringLiteral("0") : QString()) + QString::number(value);
    };
    return twoDigits(elapsed / 60000) + QLatin1Char(':') + twoDigits((elapsed / 1000) % 60);
}

QString RepairedArchiveName(const QString& Path) {
    const int nameStart = Path.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = Path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= nameStart ? Path.left(dot) : Path;
    return stem + QStringLiteral("_rec.zip");
}

// ---- what a command made

QStringList TopLevelItems(const QStringList& entryNames, const QString& destination) {
    QStringList items;
    QSet<QString> seen;
    for (const QString& name : entryNames) {
        const QString first = QString(name)
                                  .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
        if (!first.isEmpty() && !seen.contains(first)) {
            seen.insert(first);
            items << QDir(destination).absoluteFilePath(first);
        }
    }
    return items;
}

void ShowWhatWasMade(TMainForm& Form, const QStringList& made) {
    Form.Refresh();
    Form.LsFilelistView28->ChooseItems(made);
    // The size in the status bar is the selection's, also when the program made the selection.
    Form.GetStatistics();
}

namespace {

// The items the extraction of the engine's archive into `destination` made there.
QStringList ExtractedItems(TkvZipMaster& ZipMaster, const QString& destination) {
    TkvZipWorker& directory = ZipMaster.Worker();
    QStringList names;
    for (int i = 0; i < directory.DirCount(); ++i)
        names << QString::fromStdString(directory.DirEntry(i).EntryName);
    return TopLevelItems(names, destination);
}

} // namespace

bool RunOperation(const std::function<void()>& Operation) {
    try {
        Operation();
    } catch (const std::invalid_argument&) {
        // A conversion error does not end the command.
    } catch (const std::exception& error) {
        ShowStandardErrorReport(QString::fromStdString(error.what()));
        return false;
    } catch (...) {
        ShowStandardErrorReport(Texts::tr("Nieznany błąd."));
        return false;
    }
    return true;
}

// ---- the commands

void MenuAddArcClick(TMainForm& Form) {
    if (!WindowsReady(Form))
        return;
    if (OpcjeFrm->CheckZip->Checked()) {
        SetScreenCursor(crDefault);
        const QString selectedPath = SelectedPath(Form);
        if (!PackSourceChosen(Form, selectedPath))
            return;
        const TFrameEnd end = PackIntoZip(Form, {selectedPath}, SelectedCaption(Form));
        if (end == TFrameEnd::Failed)
            return;
        if (end == TFrameEnd::Finished) {
            ShowWhatWasMade(Form, {QString::fromStdString(Form.ZipMaster->ZipFileName())});
            return;
        }
    }
    Form.Refresh();
}

// The archive kind is chosen by the options, never by the selected file's name.
void MenuExtractArcClick(TMainForm& Form) {
    if (!WindowsReady(Form))
        return;
    SetScreenCursor(crDefault);
    // Without a default folder the files go to the folder the list shows.
    const std::string destination = InShownFolder(Form, OpcjeFrm->EditDestDecompr->text());
    if (OpcjeFrm->CheckZip->Checked()) {
        const TFrameEnd end = ExtractZip(Form, SelectedPath(Form), destination);
        if (end == TFrameEnd::Failed)
            return;
        if (end == TFrameEnd::Finished) {
            ShowWhatWasMade(Form, ExtractedItems(*Form.ZipMaster, QString::fromStdString(destination)));
            return;
        }
    } else if (OpcjeFrm->CheckRar->Checked()) {
        if (const QStringList made = UnRarExtract(Std(SelectedPath(Form)), destination); !made.isEmpty()) {
            ShowWhatWasMade(Form, made);
            return;
        }
    }
    Form.Refresh();
}

namespace {

// `Paths` made absolute when they exist and lie in one folder, as one add takes them; otherwise the
// user is told what is wrong and the list is empty.
QStringList PackableSources(TMainForm& Form, const QStringList& Paths) {
    QStringList sources;
    for (const QString& path : Paths)
        sources << QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(sources.value(0)).path();
    QString problem;
    for (const QString& source : sources) {
        if (!QFileInfo::exists(source))
            problem = Texts::tr("Nie ma takiego pliku ani folderu:\n%1").arg(source);
        else if (QFileInfo(source).path() != folder)
            problem = Texts::tr("Pliki do spakowania muszą leżeć w jednym folderze.");
    }
    if (sources.isEmpty())
        problem = Texts::tr("Podaj pliki lub foldery do spakowania.");
    if (problem.isEmpty())
        return sources;
    QMessageBox::warning(&Form, QStringLiteral("Tobolar"), problem);
    return {};
}

} // namespace

void PackPaths(TMainForm& Form, const QStringList& Paths) {
    if (!WindowsReady(Form))
        return;
    const QStringList sources = PackableSources(Form, Paths);
    if (sources.isEmpty())
        return;
    const QString folder = QFileInfo(sources[0]).path();
    // The archive lands beside what it packs unless the options name a default folder.
    Form.LsFilelistView28->SetDirectory(folder);
    const QString name =
        sources.size() == 1 ? QFileInfo(sources[0]).fileName() : QFileInfo(folder).fileName();
    if (PackIntoZip(Form, sources, name) == TFrameEnd::Finished)
        ShowWhatWasMade(Form, {QString::fromStdString(Form.ZipMaster->ZipFileName())});
}

void ExtractArchive(TMainForm& Form, const QString& Archive, const QString& Destination) {
    if (!WindowsReady(Form))
        return;
    const QFileInfo archive(Archive);
    if (!archive.isFile()) {
        QMessageBox::warning(&Form, QStringLiteral("Tobolar"),
                             Texts::tr("Nie ma takiego archiwum:\n%1").arg(archive.absoluteFilePath()));
        return;
    }
    SetScreenCursor(crDefault);
    const std::string destination = Std(Destination.isEmpty() ? archive.absolutePath() : Destination);
    if (TRAR::IsRarArchive(Std(archive.absoluteFilePath()))) {
        if (const QStringList made = UnRarExtract(Std(archive.absoluteFilePath()), destination);
            !made.isEmpty())
            ShowWhatWasMade(Form, made);
    } else if (ExtractZip(Form, archive.absoluteFilePath(), destination) == TFrameEnd::Finished) {
        ShowWhatWasMade(Form, ExtractedItems(*Form.ZipMaster, QString::fromStdString(destination)));
    }
}

void AddToArchive(TMainForm& Form, const QString& Archive, const QStringList& Paths) {
    if (!WindowsReady(Form))
        return;
    if (TRAR::IsRarArchive(Std(Archive))) {
        QMessageBox::warning(&Form, QStringLiteral("Tobolar"),
                             Texts::tr("Do archiwum RAR nie można dodawać plików."));
        return;
    }
    const QStringList sources = PackableSources(Form, Paths);
    if (sources.isEmpty())
        return;
    SetScreenCursor(crDefault);
    TFrameSteps steps;
    steps.Configure = [&](TkvZipMaster& engine) { ConfigureAdd(engine, sources, Std(Archive)); };
    steps.Operation = [](TkvZipMaster& engine) { engine.AddFiles(); };
    steps.ShowProgressFirst = true;
    const QString question =
        Texts::tr("Dodać do archiwum ? ") + QStringLiteral("\n") + QFileInfo(Archive).fileName();
    if (RunFramedCommand(*Form.ZipMaster,
                         {Texts::tr(" Tobolar"), question, Texts::tr(" Tobolar - dodaję do archiwum")},
                         steps) != TFrameEnd::Failed)
        Form.Refresh();
}

bool ExtractEntries(TMainForm& Form, const QString& Archive, const QStringList& Entries,
                    const QString& Destination) {
    if (!WindowsReady(Form) || Entries.isEmpty())
        return false;
    TkvZipMaster& engine = *Form.ZipMaster;
    engine.SetZipFileName(Std(Archive));
    engine.SetExtrBaseDir(Std(Destination));
    // The destination is a fresh folder: nothing there to ask about.
    engine.SetExtrOptions(
        {ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrOverWrite, ExtrOptsEnum::ExtrForceDirs});
    engine.OnExtractOverwriteChoice = nullptr;
    engine.SetTempDir(Std(OpcjeFrm->EditTempPath->text()));
    std::vector<std::string> specs;
    for (const QString& entry : Entries)
        specs.push_back(Std(entry));
    engine.SetFSpecArgs(specs);
    ProgressFrm->setWindowTitle(Texts::tr(" Tobolar - rozpakowuję archiwum"));
    ProgressFrm->show();
    int result = -1;
    const bool goOn = RunOperation([&] { result = engine.ExtractFiles(); });
    if (goOn)
        CloseProgressWindow();
    return goOn && result == 0;
}

// ExtrTest is added to the options the last extraction left; the extraction folder stays as it is.
void MenuTestArchiveClick(TMainForm& Form) {
    if (!WindowsReady(Form))
        return;
    SetScreenCursor(crDefault);
    const QString selectedPath = SelectedPath(Form);
    TFrameSteps steps;
    steps.Configure = [&selectedPath](TkvZipMaster& engine) {
        engine.SetZipFileName(Std(selectedPath));
        engine.SetDLLDirectory(platform::ProgramFolder());
        engine.SetFSpecArgs({Std(OpcjeFrm->EditMask->text())});
        engine.SetExtrOptions(engine.ExtrOptions() + ExtrOpts{ExtrOptsEnum::ExtrTest});
        engine.SetTempDir(Std(OpcjeFrm->EditTempPath->text()));
    };
    steps.Operation = [](TkvZipMaster& engine) { engine.ExtractFiles(); };
    TkvZipMaster& zip = *Form.ZipMaster;
    QStringList failed;
    const TExtractSkippedEvent previous = zip.OnExtractSkipped;
    zip.OnExtractSkipped = [&failed](TObject*, const std::string& name, UnZipSkipTypes type, int error) {
        failed << QString::fromStdString(ziplib::PrintableText(name) + ": " + SkipReasonText(type, error));
    };
    const TFrameEnd end = RunFramedCommand(zip,
                                           {Texts::tr(" Tobolar ..."), Texts::tr("Testować archiwum ? "),
                                            Texts::tr(" Tobolar - testuję archiwum")},
                                           steps);
    zip.OnExtractSkipped = previous;
    if (end == TFrameEnd::Finished)
        ShowTestVerdict(zip, failed);
}

void MenuSfxClick(TMainForm& Form) {
    if (!WindowsReady(Form))
        return;
    SetScreenCursor(crDefault);
    const QString selectedPath = SelectedPath(Form);
    TFrameSteps steps;
    steps.Configure = [&selectedPath](TkvZipMaster& engine) {
        engine.SetZipFileName(Std(selectedPath));
        engine.SetSFXPath(platform::ProgramFolder() + "Dremlox.exe");
    };
    steps.Operation = [](TkvZipMaster& engine) { engine.ConvertToSfx(); };
    if (RunFramedCommand(*Form.ZipMaster,
                         {Texts::tr(" Tobolar ..."), Texts::tr("Zrobić archiwum SFX ?"),
                          Texts::tr(" Tobolar - tworzę archiwum SFX")},
                         steps) == TFrameEnd::Finished)
        Form.Refresh();
}

void MenuSfxToZipClick(TMainForm& Form) {
    if (!WindowsReady(Form))
        return;
    SetScreenCursor(crDefault);
    const QString selectedPath = SelectedPath(Form);
    TFrameSteps steps;
    steps.Configure = [&selectedPath](TkvZipMaster& engine) { engine.SetZipFileName(Std(selectedPath)); };
    steps.Operation = [](TkvZipMaster& engine) { engine.ConvertToZip(); };
    if (RunFramedCommand(*Form.ZipMaster,
                         {Texts::tr(" Tobolar ..."), Texts::tr("Zrobić archiwum ZIP z SFX ? "),
                          Texts::tr(" Tobolar - przetwarzam archiwum SFX na ZIP")},
                         steps) == TFrameEnd::Finished)
        Form.Refresh();
}

// No confirmation and no progress window. The counts and the verdict of every entry are shown in a
// small window of their own once the repair is done.
void MenuRepairArcClick(TMainForm& Form) {
    if (!WindowsReady(Form))
        return;
    SetScreenCursor(crHourGlass);
    FRepair = {};
    const QString inputName = SelectedPath(Form);
    const QString outputName = RepairedArchiveName(inputName);
    const bool repaired = RunOperation([&] { RepairArchive(inputName, outputName); });
    if (repaired)
        PlaySoundWhenChosen();
    SetScreenCursor(crDefault);
    if (!repaired)
        return;
    Form.Refresh();
    ShowRepairReport(outputName);
}

// ---- the engine

void SetUpZipMaster(TkvZipMaster& ZipMaster) {
    ZipMaster.SetAddCompLevel(6);
    ZipMaster.SetAddOptions({});
    ZipMaster.SetExtrOptions({});
    ZipMaster.SetMaxVolumeSize(0);
    ZipMaster.SetAddStoreSuffixes({AddStoreSuffixEnum::assZIP, AddStoreSuffixEnum::assRAR,
                                   AddStoreSuffixEnum::assGZ, AddStoreSuffixEnum::assEXT});
    ZipMaster.SetSFXOptions({});
    ZipMaster.SetSFXOverWriteMode(OvrOpts::OvrConfirm);
    ZipMaster.SetUnattended(false);
    ZipMaster.SetVerbose(false);
    ZipMaster.SetTrace(false);

    ZipMaster.OnProgress = ZipMasterProgress;
    ZipMaster.OnProgressDetails = ZipMasterProgressDetails;
    ZipMaster.OnItemProgress = ZipMasterItemProgress;
    ZipMaster.OnTotalProgress = ZipMasterTotalProgress;
    ZipMaster.OnTick = ZipMasterTick;
    ZipMaster.OnSetNewName = ZipMasterSetNewName;
    ZipMaster.OnCRC32Error = ZipMasterCRC32Error;
}

namespace {

QString FileCountText(qint64 count) {
    return QString::number(count) + Texts::tr(" plik(i, ów)");
}

} // namespace

// Every report shows the window again, also after the user closed it.
void ZipMasterProgress(TObject*, ProgressType ProgrType, const std::string& Filename, int64_t FileSize) {
    if (!ProgressFrm)
        return;
    TProgressFrm& form = *ProgressFrm;
    switch (ProgrType) {
    case ptItemStart:
        form.LabFileDone->setText(QString::fromStdString(Filename));
        form.GaugeFileDone->SetPosition(1);
        break;
    case ptBatchEnd:
        form.LabFileDone->clear();
        form.LabTotalDone->clear();
        form.LabTotalFiles->clear();
        form.GaugeFileDone->SetPosition(1);
        form.GaugeTotalDone->SetPosition(1);
        break;
    case ptTotalCount:
        form.LabTotalFiles->setText(FileCountText(FileSize));
        break;
    case ptTotalSize:
        form.LabTotalDone->setText(Texts::tr("Rozmiar przed kompresją: ") + QString::number(FileSize / 1024) +
                                   QStringLiteral(" KB"));
        form.GaugeTotalDone->SetPosition(1);
        break;
    case ptItemBytes:
    case ptExtraStart:
    case ptExtraBytes:
        break;
    }
    form.show();
}

void ZipMasterProgressDetails(TObject*, TProgressDetails& details) {
    if (!ProgressFrm)
        return;
    TProgressFrm& form = *ProgressFrm;
    switch (details.Kind()) {
    case ptItemStart:
        form.LabFileDone->setText(QString::fromStdString(details.ItemName()));
        form.GaugeFileDone->SetPosition(1);
        break;
    case ptItemBytes:
        form.GaugeTotalDone->SetPosition(static_cast<int>(details.TotalPercent()));
        form.GaugeFileDone->SetPosition(details.ItemPercent());
        break;
    case ptBatchEnd:
        form.LabFileDone->clear();
        form.GaugeFileDone->SetPosition(1);
        form.LabTotalFiles->clear();
        form.LabTotalDone->clear();
        form.GaugeTotalDone->SetPosition(1);
        break;
    case ptTotalCount:
        form.LabTotalFiles->setText(FileCountText(details.TotalCount()));
        break;
    case ptTotalSize:
        form.LabTotalDone->setText(Texts::tr("Całkowity rozmiar przed kompresją: ") +
                                   QString::number(details.TotalSize() / 1024) + QStringLiteral(" KB"));
        form.GaugeTotalDone->SetPosition(1);
        form.GaugeFileDone->SetMaxValue(100);
        form.GaugeTotalDone->SetMaxValue(100);
        break;
    case ptExtraStart:
        form.LabFileDone->setText(QString::fromStdString(details.ItemName()));
        form.GaugeTotalDone->SetPosition(1);
        form.GaugeFileDone->SetMaxValue(100);
        form.GaugeTotalDone->SetMaxValue(100);
        break;
    case ptExtraBytes:
        form.GaugeFileDone->SetPosition(details.ItemPercent());
        break;
    }
}

void ZipMasterItemProgress(TObject*, const std::string& Item, int64_t, int PerCent) {
    if (!ProgressFrm)
        return;
    if (PerCent == 0)
        ProgressFrm->LabFileDone->setText(QString::fromStdString(Item));
    ProgressFrm->GaugeFileDone->SetPosition(PerCent);
}

void ZipMasterTotalProgress(TObject*, int64_t, int PerCent) {
    if (ProgressFrm)
        ProgressFrm->GaugeTotalDone->SetPosition(PerCent);
}

void ZipMasterTick(TObject*) {
    ++FTickCounter;
    if (FTickCounter % 8 != 0)
        return;
    FTickCounter %= 128;
    if (ProgressFrm)
        ProgressFrm->LabFileDone->setText(QString::number(FTickCounter));
}

void ZipMasterSetNewName(TObject*, std::string&, bool&) {
    FTickCounter = (FTickCounter + 1) % 64;
    if (ProgressFrm)
        ProgressFrm->LabFileDone->setText(QString::number(FTickCounter));
}

void ZipMasterCRC32Error(TObject*, const std::string&, uint32_t, uint32_t, bool& DoExtract) {
    DoExtract = true;
}

} // namespace commands
