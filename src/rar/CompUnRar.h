// The RAR extraction that the extract command runs when the options choose the RAR decompressor, and
// the main window's handlers of its RAR component's events, which fill the progress window and ask
// the user for passwords and volumes.
#pragma once

#include "RARArc.h"

#include <QStringList>

#include <cstdint>
#include <string>

// Extracts `archive` into `target` after the confirmation window; one RAR extraction at a time. The
// items the finished extraction made in `target` (TopLevelItems); none when it did not run or was
// stopped.
QStringList UnRarExtract(const std::string& archive, const std::string& target);

namespace commands {

// Binds the handlers below to the component's events.
void SetUpRAR(TRAR& RAR);

// A RAR extraction is running (its events are being handled).
bool RarExtractionRunning();
// The progress window's Cancel during a RAR extraction: the file being unpacked is given up, nothing of
// it is kept, and no later file is extracted.
void CancelRarExtraction();

// ---- Handlers of the component's events.
// An information box "Komentuj" with the comment's text.
void RARComment(TObject* Sender, const TComment& Comment);
// An error box with the code's text and what the library said about it; nothing for the failure that
// the user's own Cancel caused.
void RARError(TObject* Sender, int32_t Error);
// Names the file and its destination in the progress window and sets the bars for it.
void RARExtracting(TObject* Sender, const RARHeaderData& eFile);
// Notes a file written, for the list to choose what the extraction made, and resets the bars.
void RARExtract(TObject* Sender, const RARHeaderData& eFile, bool Result);
// Asks for the password of an encrypted file (or of the archive, when its headers are encrypted); the
// previous answer is offered again. A cancelled question answers empty.
void RARReqPassword(TObject* Sender, const RARHeaderData& eFile, std::string& Password);
// Shows the file's progress and lets the window work; 0 (stop) after the user's Cancel, else 1.
int32_t RARProcessData(TObject* Sender, unsigned char* Addr, int32_t BlockSize, int32_t Position);
// For a volume the library did not find: the "Włóż dyskietkę " box, whose Cancel stops (0); 1 else.
int32_t RARVolumeChange(TObject* Sender, char* ArcName, int32_t Mode);

} // namespace commands
