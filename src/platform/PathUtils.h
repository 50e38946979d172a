// Path helpers of the engine, on "/" separated paths. The name rules follow the file-name functions
// the engine was designed with: a folder part ends with its separator, an extension starts at the last
// "." of the file part (so ".profile" is all extension) and includes the dot.
#pragma once

#include <string>

namespace platform {

inline constexpr char kPathSeparator = '/';

// True when `path` names an existing folder (a symbolic link to one counts).
bool DirExists(const std::string& path);

// True when `path` names an existing entry that is not a folder (a symbolic link counts by its
// target; a dangling link does not exist).
bool FileExists(const std::string& path);

// `path` as the file is spelled in its folder: the path itself when it exists, else the first entry
// of the folder whose name differs from its file part only in the case of ASCII letters (volumes of a
// set are named by a rule, ARCH.Z01 or SET002.ZIP on disk), else the path itself.
std::string SpellingOnDisk(const std::string& path);

// Creates the folder `path` with every missing parent (mode 0777 less the umask). True when the folder
// exists afterwards, also when it existed before; false for an empty path or when a part of it is a
// file or cannot be created.
bool ForceDirectories(const std::string& path);

// `path` with exactly one trailing separator added when it has none; an empty path stays empty.
std::string IncludeTrailingSeparator(const std::string& path);

// `path` without its trailing separators; the root "/" stays "/".
std::string ExcludeTrailingSeparator(const std::string& path);

// `folder` and `name` with one separator between them (none added when either is empty): trailing
// separators of `folder` and leading ones of `name` are dropped, so the result stays under `folder`.
std::string PathJoin(const std::string& folder, const std::string& name);

// The folder part of `path` including its last separator ("/a/b.zip" -> "/a/"; "b.zip" -> "").
std::string ExtractFilePath(const std::string& path);

// The folder part of `path` without its trailing separator ("/a/b.zip" -> "/a"; "/b" -> "/").
std::string ExtractFileDir(const std::string& path);

// The file part of `path`: everything after the last separator.
std::string ExtractFileName(const std::string& path);

// The extension of the file part, with its dot ("a.tar.gz" -> ".gz"), or "" when it has no dot.
std::string ExtractFileExt(const std::string& path);

// `path` with its extension replaced by `extension` (added when there is none; removed when
// `extension` is empty).
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// Puts the names in `folder` on the disk (fsync of the folder), so that a file just created or renamed
// there keeps its name after a power cut. False when the folder cannot be opened or synced.
bool SyncFolder(const std::string& folder);

// `path` made absolute against the current folder, with "." and ".." components and repeated
// separators removed lexically (symbolic links are not resolved). A trailing separator is kept.
std::string ExpandFileName(const std::string& path);

} // namespace platform
