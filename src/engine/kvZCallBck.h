// The engine's side of the library callback. While a command of the compressor or decompressor runs,
// the library calls ZipCallbackProc with a callback record for each event it reports and each
// question it asks; the record's caller field is the worker named in the command block. The handler
// raises the matching worker event, writes the answer into the record (within the record's limits:
// 80 characters of a password, 511 of a comment or inline extra data, 512 of a name) and returns
// KVZ_CB_CONTINUE, KVZ_CB_STOP when the operation is to be cancelled, or KVZ_CB_HANDLER_FAILED once
// an event handler has failed during this call.
//
// An exception of an event handler never travels into the library: the first one is described in
// the worker's EventError (" #<action> \"<message>\""), the cancel flag is set and every further
// callback of the call answers KVZ_CB_HANDLER_FAILED, so the library stops and returns an error that
// the operation reports together with that description.
#pragma once

#include "LibNote.h"
#include "kvZipLibApi.h"
#include "kvZipTypes.h"

#include <cstdint>
#include <string>

class TkvZipWorker;

// The callback whose address the command blocks carry.
extern "C" int32_t ZipCallbackProc(KvzCallbackRec* record);

// Handles one record for `worker`; the work of ZipCallbackProc once the worker is known.
int32_t HandleZipCallback(TkvZipWorker& worker, KvzCallbackRec& record);

// The item name of a record: the text area, or the text at its name address when the area's first
// four bytes are zero. With a message id in the action word (and a text for it), the name is that
// text, a space and the name from the 1-based name offset on, one character short of its end. A
// message (action 4) that names its wording (KVZ_ACTION_NOTE_ARGS) is worded from the message tables,
// in the language they speak; its own text stands where the tables have no wording for it.
std::string CallbackItemName(const KvzCallbackRec& record);

// A library's message worded from the message tables, in the language they speak; the library's own
// English text where they have no wording for it. Also for the failures of the libraries' file code
// that the engine uses itself.
std::string WordedNote(const ziplib::LibNote& note);

// Why an entry was skipped, in the words of the message tables, from the skip type and the error code
// the decompressor reported with it. A general error with the format code is a checksum mismatch, and
// one with the disk-full code a full disk.
std::string SkipReasonText(UnZipSkipTypes type, int extError);
