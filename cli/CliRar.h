// RAR archives from the command line, through the RAR component the program uses. list and extract
// choose it by the archive's signature; the password comes from --password-file or the terminal, as
// for ZIP archives, and is asked once per run.
#pragma once

#include "CliZip.h"

#include <string>
#include <vector>

// The comment (when there is one) followed by an empty line, then one line per entry as list prints
// ZIP entries.
int RarList(const std::string& archive, const CliPasswordOption& password);

// Extracts every entry, or those whose names match one of `specs` (wildcards as the shell's), below
// `destination`; an existing file is kept unless `overwrite`.
int RarExtract(const std::string& archive, const std::string& destination, bool overwrite,
               const std::vector<std::string>& specs, const CliPasswordOption& password);
