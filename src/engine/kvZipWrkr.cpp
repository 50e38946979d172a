/*
 * Worker setters that extend TkvZipBase. Activation runs a list request that was left pending, the
 * password-request count is capped at 15, and extra store suffixes are normalised into a ".ext:"
 * list.
 */
#include "kvZipWrkr.h"

#include <algorithm>
#include <cctype>

TkvZipWorker::TkvZipWorker() = default;

TkvZipWorker::~TkvZipWorker() {
    // Events are switched off before cancelling, so cancellation during destruction reaches no
    // handler.
    SetNoEvents(true);
    SetCancel(true);
}

void TkvZipWorker::SetActive(bool value) {
    if (value == Active())
        return;
    // The flag is read before it is cleared and before the base activates, so List runs once, only
    // on activation, after the base is active.
    const bool runPendingList = value && FListPending;
    FListPending = false;
    TkvZipBase::SetActive(value);
    if (runPendingList)
        List();
}

void TkvZipWorker::SetCancel(bool value) {
    if (value != Cancel())
        TkvZipBase::SetCancel(value);
}

void TkvZipWorker::SetPasswordReqCount(unsigned count) {
    FPasswordReqCount = std::min(count, 15u);
}

void TkvZipWorker::SetExtAddStoreSuffixes(const std::string& text) {
    if (text.empty()) {
        FAddStoreSuffixes.Exclude(AddStoreSuffixEnum::assEXT);
        FExtAddStoreSuffixes.clear();
        return;
    }
    FAddStoreSuffixes.Include(AddStoreSuffixEnum::assEXT);
    // Items are separated by ',', ';' or ':'; each becomes ".item:" in lower case.
    std::string out;
    bool atItemStart = true;
    for (char ch : text) {
        if (ch == ',' || ch == ';' || ch == ':') {
            if (atItemStart)
                out += '.';
            out += ':';
            atItemStart = true;
            continue;
        }
        if (atItemStart && ch != '.')
            out += '.';
        atItemStart = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    // Closes the last item when the text does not end with a separator.
    if (!atItemStart)
        out += ':';
    FExtAddStoreSuffixes = out;
}
