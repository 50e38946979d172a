// Removal of the sources of a move, after the archive holding them is safely in place: straight
// deletion, or the freedesktop.org trash when the user wants to be able to undo it.
#pragma once

#include "LibNote.h"

#include <string>

namespace zipdll {

// Removes a file, or a folder when it is empty (one that is not stays and counts as done). A file
// bound for the trash is kept when the trash cannot take it. False with the message in `error`.
bool RemoveSource(const std::string& path, bool toTrash, ziplib::LibNote& error);

} // namespace zipdll
