// Unique temporary file names for the engine: the counterpart of the system's unique temporary file
// function, with the same prefix and extension rules.
#pragma once

#include <string>

namespace platform {

// The system's folder for temporary files: $TMPDIR when it is set and not empty, else "/tmp"; always
// with a trailing separator.
std::string SystemTempFolder();

// Creates a new, empty file with a unique name in `tempDir` (the system's temporary folder when
// `tempDir` is empty) and returns its full name (absolute, also for a relative `tempDir`), or an empty
// text when no file could be created.
//
// The name is the first three characters of `prefix` (a "/" in them becomes "_"), six random
// characters and `extension` as given (".zip", ".DLL"; an empty extension gives a name without one).
// The file is created exclusively (mkstemps, mode 0600) and left in place so that nobody else can
// take the name before the caller uses it: a caller that writes the file opens it with truncation, a
// caller that needs the name free removes the file first, and a caller that gives up removes it.
std::string MakeTempName(const std::string& tempDir, const std::string& prefix = "zip",
                         const std::string& extension = ".zip");

} // namespace platform
