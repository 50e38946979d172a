/*
 * Reads and writes settings as text under the key "section/ident". Every typed read goes through
 * ReadString, and every typed write goes through WriteString.
 */
#include "SettingsStore.h"

namespace {

QString SettingKey(const char* section, const char* ident) {
    return QLatin1String(section) + QLatin1Char('/') + QLatin1String(ident);
}

} // namespace

QString ReadString(const QSettings& store, const char* section, const char* ident, const QString& fallback) {
    const QVariant value = store.value(SettingKey(section, ident));
    // A value stored as anything but a string reads as the fallback rather than being converted.
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

int ReadInteger(const QSettings& store, const char* section, const char* ident, int fallback) {
    bool ok = false;
    // An empty or non-numeric text fails toInt, so the fallback is returned; "12" gives 12.
    const int value = ReadString(store, section, ident, QString()).toInt(&ok);
    return ok ? value : fallback;
}

bool ReadBool(const QSettings& store, const char* section, const char* ident, bool fallback) {
    // The fallback passes through as 1 or 0, so a missing key returns it unchanged. "2" reads as
    // true.
    return ReadInteger(store, section, ident, fallback ? 1 : 0) != 0;
}

void WriteString(QSettings& store, const char* section, const char* ident, const QString& value) {
    store.setValue(SettingKey(section, ident), value);
}

void WriteInteger(QSettings& store, const char* section, const char* ident, int value) {
    WriteString(store, section, ident, QString::number(value));
}

void WriteBool(QSettings& store, const char* section, const char* ident, bool value) {
    WriteString(store, section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}
