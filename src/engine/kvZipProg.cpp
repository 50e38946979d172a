/*
 * Derives the percentages a progress handler shows from the byte counts of the current item and of
 * the batch, and resets all details between batches.
 */
#include "kvZipProg.h"

int TProgressDetails::ItemPercent() const {
    if (FItemSize <= 0 || FItemDone <= 0)
        return 0;
    // Above this size ItemDone * 100 could overflow, so the size is scaled down instead.
    if (FItemSize > (int64_t{1} << 40))
        return static_cast<int>(FItemDone / (FItemSize / 100));
    // For example, 300 of 1200 bytes gives 30000 / 1200 = 25; integer division rounds down.
    return static_cast<int>(FItemDone * 100 / FItemSize);
}

int64_t TProgressDetails::TotalPercent() const {
    if (FTotalSize <= 0 || FTotalDone <= 0)
        return 0;
    return FTotalDone * 100 / FTotalSize;
}

void TProgressDetails::Clear() {
    FKind = ptBatchEnd;
    FTotalCount = 0;
    FBytesWritten = 0;
    FTotalSize = 0;
    FTotalDone = 0;
    FItemSize = 0;
    FItemDone = 0;
    FItemName.clear();
    FItemSeqNo = 0;
}
