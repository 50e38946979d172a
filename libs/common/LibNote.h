// A message of a compression library as its wording's id (kvZipLibNotes.h) and the texts that fill
// it: the engine words it in its own language, and the English text goes along for callers that only
// read the text.
#pragma once

#include "kvZipLibApi.h"
#include "kvZipLibNotes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ziplib {

struct LibNote {
    uint32_t id = 0;
    std::vector<std::string> args; // at most KVZ_NOTE_ARGS_MAX

    // The English wording with the arguments filled in.
    std::string Text() const;
    // The record's view of the note (kvZipLibApi.h); valid while the note lives unchanged.
    KvzNoteArgs WireArgs() const;
};

template <typename... Texts> LibNote Note(uint32_t id, Texts&&... args) {
    return LibNote{id, {std::string(std::forward<Texts>(args))...}};
}

} // namespace ziplib
