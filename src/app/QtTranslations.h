// Qt's own windows and buttons (the file and folder choosers, the input box, the standard buttons of
// message boxes) speak the program's language: Qt's Polish translations are loaded at start, whatever
// the desktop's language, as the program's own texts are Polish.
#pragma once

class QCoreApplication;

// Loads Qt's Polish catalogue from the system's Qt translations folder (Debian: qt6-translations-l10n)
// into `app`; false when it is not installed, and Qt's texts then stay English.
bool InstallQtPolishTranslations(QCoreApplication& app);
