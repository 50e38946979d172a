// Starting a downloaded update whose signature has verified. Nothing here passes through a shell:
// a program is started with its arguments as separate strings, and any other file (a package) is
// handed to the desktop's opener, `xdg-open`, as its only argument.
#pragma once

#include <QString>
#include <QStringList>

// Whether the file at `path` is a program the system starts by itself: an ELF binary or a script
// that names its interpreter on a "#!" line.
bool IsProgramFile(const QString& path);

// Starts the update at `path` detached from this program: a program is made executable for its owner
// first and gets `arguments`; any other file is opened with `xdg-open`. False when it could not be
// started.
bool StartUpdateFile(const QString& path, const QStringList& arguments);
