// Progress state of the running batch, handed to OnProgressDetails. The report dispatcher
// (TkvZipBase::Report) keeps it up to date; a handler reads it.
#pragma once

#include "kvZipTypes.h"

#include <cstdint>
#include <string>

class TProgressDetails : public TObject {
public:
    ProgressType Kind() const { return FKind; }
    uint32_t TotalCount() const { return FTotalCount; }
    int64_t BytesWritten() const { return FBytesWritten; }
    int64_t TotalSize() const { return FTotalSize; }
    int64_t TotalDone() const { return FTotalDone; }
    int64_t ItemSize() const { return FItemSize; }
    int64_t ItemDone() const { return FItemDone; }
    const std::string& ItemName() const { return FItemName; }
    int ItemSeqNo() const { return FItemSeqNo; }
    // 0..100 for the current item (more when more was done than announced); 0 when nothing is known.
    int ItemPercent() const;
    // 0..100 for the batch; 0 when nothing is known.
    int64_t TotalPercent() const;

    void SetKind(ProgressType kind) { FKind = kind; }
    void SetTotalCount(uint32_t count) { FTotalCount = count; }
    void SetBytesWritten(int64_t bytes) { FBytesWritten = bytes; }
    void AddBytesWritten(int64_t bytes) { FBytesWritten += bytes; }
    void SetTotalSize(int64_t size) { FTotalSize = size; }
    void SetTotalDone(int64_t done) { FTotalDone = done; }
    void SetItemSize(int64_t size) { FItemSize = size; }
    void SetItemDone(int64_t done) { FItemDone = done; }
    void SetItemName(const std::string& name) { FItemName = name; }
    void SetItemSeqNo(int seqNo) { FItemSeqNo = seqNo; }
    // All numbers 0, the name empty, Kind ptBatchEnd.
    void Clear();

private:
    ProgressType FKind = ptItemStart;
    uint32_t FTotalCount = 0;
    int64_t FBytesWritten = 0;
    int64_t FTotalSize = 0;
    int64_t FTotalDone = 0;
    int64_t FItemSize = 0;
    int64_t FItemDone = 0;
    std::string FItemName;
    int FItemSeqNo = 0;
};

// The object the engine creates.
class TProgDetails : public TProgressDetails {};
