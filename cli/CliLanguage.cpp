/*
 * Picks the run's language once from the locale variables, lets Say choose between a caller's two
 * texts, and points the engine's message lookups at English texts unless the run is Polish.
 */
#include "CliLanguage.h"

#include "kvZipMstr.h"
#include "kvZipStrs.h"

#include <cstdlib>

CliLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* locale : {lcAll, lcMessages, lang}) {
        if (locale == nullptr || *locale == '\0')
            continue;
        const std::string name(locale);
        // Only "pl" alone or followed by '_', '.' or '@' counts, so "pl_PL.UTF-8" is Polish and
        // "plx" is English.
        const bool polish = name.compare(0, 2, "pl") == 0 &&
                            (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
        // The first non-empty variable decides even when it is not Polish: LC_ALL=C with
        // LANG=pl_PL gives English.
        return polish ? CliLanguage::Polish : CliLanguage::English;
    }
    return CliLanguage::English;
}

CliLanguage RunLanguage() {
    static const CliLanguage language =
        LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    return language;
}

std::string Say(const std::string& english, const std::string& polish) {
    return RunLanguage() == CliLanguage::Polish ? polish : english;
}

namespace {

// An id without an English text keeps its Polish one.
void EnglishText(int id, std::string& text) {
    text = BuiltInMsg(id);
}

} // namespace

void SpeakRunLanguage() {
    if (RunLanguage() == CliLanguage::English)
        SetZipStrHook(EnglishText);
}

void SpeakRunLanguage(TkvZipMaster& zip) {
    if (RunLanguage() == CliLanguage::Polish)
        return;
    zip.OnZipStr = EnglishText;
    SetZipStrHook(zip.OnZipStr);
}
