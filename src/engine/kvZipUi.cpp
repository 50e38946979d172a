/*
 * Keeps the process-wide UI provider in one pointer without owning it.
 */
#include "kvZipUi.h"

namespace {
TZipUiProvider* gProvider = nullptr;
}

TZipUiProvider* ZipUiProvider() {
    return gProvider;
}

void SetZipUiProvider(TZipUiProvider* provider) {
    gProvider = provider;
}
