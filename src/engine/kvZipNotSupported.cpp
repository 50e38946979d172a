// Steps of the add and the extract that this build does not offer yet: writing and joining
// multi-volume sets. Each reports "SFX Functions not supported" (10804) the way the finished step
// reports its errors, so the operation around it stops cleanly.
#include "kvZipMsg.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

namespace {

constexpr int kEngineError = -7;

} // namespace

int TkvZipWorker::WriteSpan(const std::string&, const std::string&, bool) {
    ShowExceptionError(EZipMaster(SF_NotSupported, true));
    return kEngineError;
}

int TkvZipWorker::ReadSpan(const std::string&, std::string& joined, bool) {
    joined.clear();
    ShowExceptionError(EZipMaster(SF_NotSupported, true));
    return kEngineError;
}
