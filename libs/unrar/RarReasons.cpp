#include "RarReasons.h"

#include <atomic>

namespace rar {

namespace {

// Process-wide, as the caller's language is; set before the archives are opened.
std::atomic<bool> englishReasons{false};

} // namespace

void SetEnglishReasons(bool english) {
    englishReasons = english;
}

std::string Said(const char* polish, const char* english) {
    return englishReasons ? english : polish;
}

} // namespace rar
