// Deleting to the desktop's trash (the freedesktop.org trash layout), the counterpart of deleting to
// the recycle bin: a file or folder is moved into the trash of its volume with a .trashinfo record so
// that the file manager can restore it.
#pragma once

#include <string>

namespace platform {

// Moves the file or folder `path` to the trash: the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) when it is on the same file system, else the volume's "$topdir/.Trash/$uid"
// (only when .Trash is a real folder with the sticky bit) or "$topdir/.Trash-$uid". Nothing is copied
// across file systems: when no trash on the file's own volume can be used, nothing is changed and the
// result is false, with the reason in `error` when given. A symbolic link is trashed itself, not its
// target.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

} // namespace platform
