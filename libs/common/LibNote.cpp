/*
 * Fills a note's English wording with its arguments, or packs the id and arguments into the API's
 * fixed-size record.
 */
#include "LibNote.h"

namespace ziplib {

std::string LibNote::Text() const {
    const char* wording = KvzNoteEnglish(id);
    std::string text;
    size_t next = 0;
    for (const char* p = wording ? wording : ""; *p != '\0'; ++p) {
        // A % not followed by s or % is copied as is; a %s past the last argument yields nothing.
        if (*p != '%' || (p[1] != 's' && p[1] != '%')) {
            text += *p;
            continue;
        }
        ++p;
        if (*p == '%')
            text += '%';
        else if (next < args.size())
            text += args[next++];
    }
    return text;
}

KvzNoteArgs LibNote::WireArgs() const {
    KvzNoteArgs wire{};
    wire.MessageId = id;
    for (const std::string& arg : args) {
        if (wire.ArgCount == KVZ_NOTE_ARGS_MAX)
            break;
        wire.Args[wire.ArgCount++] = arg.c_str();
    }
    return wire;
}

} // namespace ziplib
