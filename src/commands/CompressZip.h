// The main window's archive commands: pack into a ZIP archive, extract, test, make a self-extracting
// archive, turn one back into a ZIP archive, and repair. Each works on the item last clicked in the
// file list, asks for confirmation, takes its settings from the options window at the moment it runs,
// sets the engine's properties, runs one engine operation and then writes the elapsed time, plays the
// completion sound and refreshes the file panel. The engine reports failures to the user itself, so
// the commands ignore its result codes.
//
// Also here: the main window's handlers of the engine's progress events, which fill the progress
// window, and the engine's design-time settings.
#pragma once

#include "kvZipTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

class TMainForm;
class TkvZipMaster;

namespace commands {

// ---- The six commands. Which of them ends with a refresh of the file panel:
// pack and extract always (also after a cancel), test never, SFX and SFX to ZIP when not cancelled,
// repair at its end.
void MenuAddArcClick(TMainForm& Form);
void MenuExtractArcClick(TMainForm& Form);
void MenuTestArchiveClick(TMainForm& Form);
void MenuSfxClick(TMainForm& Form);
void MenuSfxToZipClick(TMainForm& Form);
void MenuRepairArcClick(TMainForm& Form);

// ---- The file manager's actions: the pack and extract flows (name window, confirmation, progress,
// messages) for paths given on the command line instead of the list's selection.
// Packs `Paths`, files and folders of one folder, into one archive beside them (or in the options'
// default folder), proposing the name of the one path, or of their folder, with ".zip".
void PackPaths(TMainForm& Form, const QStringList& Paths);
// Extracts `Archive` into `Destination` (its own folder when empty), as a RAR or a ZIP archive
// according to its signature.
void ExtractArchive(TMainForm& Form, const QString& Archive, const QString& Destination = {});

// ---- Drag and drop onto and out of the archive viewer.
// Adds `Paths`, files and folders of one folder, to the ZIP archive `Archive` after the confirmation,
// with progress and messages, then refreshes the file panel. A RAR archive is refused with a message.
void AddToArchive(TMainForm& Form, const QString& Archive, const QStringList& Paths);
// Extracts the entries named `Entries` (a folder entry with everything below it) of the ZIP archive
// `Archive` into `Destination`, with their folders, showing progress but asking nothing; false when the
// engine reported a failure.
bool ExtractEntries(TMainForm& Form, const QString& Archive, const QStringList& Entries,
                    const QString& Destination);

// Gives the engine the settings the main window designs it with and connects the handlers below.
void SetUpZipMaster(TkvZipMaster& ZipMaster);

// ---- Handlers of the engine's events. They only set label texts and bar positions of the progress
// window; the window repaints when the engine lets messages run after the report.
void ZipMasterProgress(TObject* Sender, ProgressType ProgrType, const std::string& Filename,
                       int64_t FileSize);
void ZipMasterProgressDetails(TObject* Sender, TProgressDetails& details);
void ZipMasterItemProgress(TObject* Sender, const std::string& Item, int64_t TotalSize, int PerCent);
void ZipMasterTotalProgress(TObject* Sender, int64_t TotalSize, int PerCent);
// Every eighth tick shows the counter, reduced modulo 128, in the item label.
void ZipMasterTick(TObject* Sender);
// Counts on (modulo 64) in the item label; the engine keeps the name.
void ZipMasterSetNewName(TObject* Sender, std::string& OldFileName, bool& IsChanged);
// Extraction and testing go on with an entry whose checksum does not match.
void ZipMasterCRC32Error(TObject* Sender, const std::string& ForFile, uint32_t FoundCRC, uint32_t ExpectedCRC,
                         bool& DoExtract);

// The counter shared by the tick and new-name handlers: 0 at start, never reset.
int32_t& TickCounter();

// The time between two millisecond tick counts as "mm:ss"; the minutes are not limited to 59
// (125 minutes read "125:00").
QString ElapsedText(uint32_t Start, uint32_t Stop);

// Where the repair of `Path` writes: its extension (from the last "." of the file name on) replaced
// by "_rec.zip", or "_rec.zip" appended when the name has none.
QString RepairedArchiveName(const QString& Path);

// What the last repair reported: every entry the repair examined, the sound ones among them, and one
// line per entry with its verdict.
struct TRepairReport {
    int32_t Found = 0;
    int32_t Sound = 0;
    QStringList Lines;
};
const TRepairReport& LastRepair();

// Plays the completion sound (the "ID_WAVE" resource) without waiting for it to end; silent where
// there is no audio device. Replaceable, e.g. by tests.
extern std::function<void()> PlayCompletionSound;

// ---- Steps the archive commands share (the RAR extraction too).
// `name` as it is when absolute, else in the folder the file list shows; an empty name is the folder.
std::string InShownFolder(const TMainForm& Form, const QString& name);
// Shows the confirmation window with `caption` and `question`, and `where` (where the command writes)
// in its where row, hidden when empty; false when the user answers Cancel.
bool Confirmed(const QString& caption, const QString& question, const QString& where = {});
// The where row of a command that writes into `folder`.
QString IntoFolderText(const QString& folder);
// The items an extraction into `destination` made there: the first part of every entry's name, each
// once, as paths in `destination`.
QStringList TopLevelItems(const QStringList& entryNames, const QString& destination);
// After a pack or an extraction the list is read again and shows what the command made, selected,
// where it lies in the folder shown; the status bar tells the selection's size.
void ShowWhatWasMade(TMainForm& Form, const QStringList& made);
// Plays the completion sound when the options' sound box is ticked.
void PlaySoundWhenChosen();
// Empties the confirmation question and the progress window's caption, sets both bars to 1 and closes
// the progress window.
void CloseProgressWindow();

// Runs a command's operation. A conversion error (std::invalid_argument, the exception of the
// standard library's text-to-number conversions) is swallowed and the command goes on; any other
// exception is shown in the application's error report and ends the command: returns false then.
bool RunOperation(const std::function<void()>& Operation);

} // namespace commands
