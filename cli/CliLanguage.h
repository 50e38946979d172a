// The language of a tobolar-cli run: Polish under a Polish locale, English otherwise, for the tool's own
// texts and the engine's alike (the engine has a Polish and an English text for most messages).
#pragma once

#include <string>

class TkvZipMaster;

enum class CliLanguage { English, Polish };

// The language of a locale given as the C library reads the environment: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names it; "pl" and "pl_PL..." are Polish, anything
// else (and no locale at all) English. Null stands for a variable that is not set.
CliLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
// The language of this run, read from the environment once.
CliLanguage RunLanguage();
// `english` or `polish` as the run's language is.
std::string Say(const std::string& english, const std::string& polish);
// Makes the engine's texts follow the run's language: in an English run the English text of a message
// is taken before its Polish one. Without a component this covers the texts looked up outside an
// engine operation (the RAR component's); every engine component of the run needs it too, as each
// installs its text handler when an operation starts.
void SpeakRunLanguage();
void SpeakRunLanguage(TkvZipMaster& zip);
