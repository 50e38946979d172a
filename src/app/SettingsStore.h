// The settings store of the program's windows: one group per section and one key per ident, every
// value a text (integers in decimal, booleans "1" or "0"). A value that is missing or not of the
// expected form reads as the given default; any number other than 0 reads as true.
#pragma once

#include <QSettings>
#include <QString>

QString ReadString(const QSettings& store, const char* section, const char* ident, const QString& fallback);
int ReadInteger(const QSettings& store, const char* section, const char* ident, int fallback);
bool ReadBool(const QSettings& store, const char* section, const char* ident, bool fallback);

void WriteString(QSettings& store, const char* section, const char* ident, const QString& value);
void WriteInteger(QSettings& store, const char* section, const char* ident, int value);
void WriteBool(QSettings& store, const char* section, const char* ident, bool value);
