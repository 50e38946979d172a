// The control functions of the stub compression library (StubLib.cpp). The tests look them up with
// dlsym in the copy of the stub the engine loads; StubControl (StubControl.h) wraps that.
#pragma once

#include "kvZipLibApi.h"

#include <stddef.h>
#include <stdint.h>

#define STUB_API extern "C" __attribute__((visibility("default")))

// Back to the start: version 179/17900, result 1, no script, nothing recorded.
STUB_API void StubReset(void);
// What the version entry points answer.
STUB_API void StubSetVersions(int32_t version, int32_t privVersion);
// What a command returns once its script ran through.
STUB_API void StubSetResult(int32_t result);
// A compressor command that succeeds writes these bytes to its archive name.
STUB_API void StubWriteArchive(const char* bytes, size_t size);
// Appends a callback record to the script (its caller field is filled in at replay).
STUB_API void StubAddRecord(const KvzCallbackRec* record);
// Commands run with a block, and calls with none (abort requests).
STUB_API int32_t StubCallCount(void);
STUB_API int32_t StubAbortCount(void);
// The records as the engine answered them, with the callback's result.
STUB_API int32_t StubAnswerCount(void);
STUB_API int32_t StubAnswer(int32_t index, KvzCallbackRec* out);
// Raw bytes of the last command block and of its spec records.
STUB_API size_t StubBlock(const uint8_t** bytes);
STUB_API int32_t StubSpecCount(void);
STUB_API size_t StubSpec(int32_t index, const uint8_t** bytes);
// A text the last block pointed to ("Password", "ArchiveName", "Spec0.FileSpec", "Exclude1", ...);
// NULL when the field held no address.
STUB_API const char* StubText(const char* key);
