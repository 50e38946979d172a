/*
 * kvZipLibNotes.h - the wordings of the compression libraries' own messages (action 4 of
 * kvZipLibApi.h), by message id.
 *
 * A library sends such a message as its English text and, with KVZ_ACTION_NOTE_ARGS, as the id of
 * its wording plus the texts that fill the wording's %s placeholders in order ("%%" is a percent
 * sign). The ids lie in the engine's message range, so the engine words the message from its own
 * tables in the language it speaks, and falls back on the English wording below. An id keeps its
 * meaning and its arguments for good; a changed message gets a new id.
 */
#ifndef KVZIPLIBNOTES_H
#define KVZIPLIBNOTES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum KvzNoteId {
    /* The compressor. */
    KVZ_NOTE_DUPLICATE_NAME = 11700,     /* disk path, name in the archive */
    KVZ_NOTE_NAME_NOT_MATCHED = 11701,   /* the file pattern given */
    KVZ_NOTE_LINK_LEADS_NOWHERE = 11702, /* path */
    KVZ_NOTE_LINK_LOOP = 11703,          /* folder */
    KVZ_NOTE_NOT_REGULAR_FILE = 11704,   /* path */
    KVZ_NOTE_CANNOT_READ_FOLDER = 11705, /* folder, the system's reason */
    KVZ_NOTE_NOTHING_TO_DO = 11706,
    KVZ_NOTE_NO_PASSWORD = 11707,        /* name */
    KVZ_NOTE_ADDED_DEFLATED = 11708,     /* name, per cent of the size saved */
    KVZ_NOTE_ADDED_STORED = 11709,       /* name, per cent of the size saved */
    KVZ_NOTE_CANNOT_OPEN = 11710,        /* path, the system's reason */
    KVZ_NOTE_CANNOT_READ = 11711,        /* path, the system's reason */
    KVZ_NOTE_NO_ENCRYPTION = 11712,      /* path */
    KVZ_NOTE_CHANGED_WHILE_READ = 11713, /* path */
    KVZ_NOTE_GREW_WHILE_READ = 11714,    /* path */
    KVZ_NOTE_CANNOT_REMOVE = 11715,      /* path, the system's reason */
    KVZ_NOTE_CANNOT_TRASH = 11716,       /* path, the trash's reason */
    KVZ_NOTE_OUT_OF_MEMORY = 11717,
    KVZ_NOTE_OUT_OF_MEMORY_FOR = 11718, /* path */
    KVZ_NOTE_CANNOT_CODE = 11719,       /* path */
    KVZ_NOTE_CANCELLED = 11720,
    KVZ_NOTE_UNEXPECTED_FAILURE = 11721,
    KVZ_NOTE_CANNOT_CREATE_TEMP_IN = 11722,     /* folder, the system's reason */
    KVZ_NOTE_CANNOT_CREATE_TEMP_BESIDE = 11723, /* file, the system's reason */
    KVZ_NOTE_CANNOT_SET_MODE = 11724,           /* file, the system's reason */
    KVZ_NOTE_CANNOT_WRITE = 11725,              /* file, the system's reason */
    KVZ_NOTE_CANNOT_CREATE = 11726,             /* file, the system's reason */
    KVZ_NOTE_CANNOT_REPLACE = 11727,            /* file, the system's reason */
    KVZ_NOTE_CANNOT_WRITE_FOLDER_OF = 11728,    /* file, the system's reason */
    KVZ_NOTE_CANNOT_TRUNCATE = 11729,           /* file, the system's reason */
    /* The compressor, about the archive it updates. */
    KVZ_NOTE_NOT_REGULAR_ARCHIVE = 11750, /* archive */
    KVZ_NOTE_NOT_A_ZIP_ARCHIVE = 11751,   /* archive */
    KVZ_NOTE_UPDATE_PART_OF_SET = 11752,
    KVZ_NOTE_UPDATE_CANNOT_READ_DIRECTORY = 11753,
    KVZ_NOTE_UPDATE_DIRECTORY_DAMAGED = 11754,
    KVZ_NOTE_UPDATE_COUNT_MISMATCH = 11755, /* entries declared, entries found */
    KVZ_NOTE_DIRECTORY_OUT_OF_PLACE = 11756,
    KVZ_NOTE_LOCAL_HEADER_MISSING = 11757, /* entry */
    KVZ_NOTE_DATA_RUNS_PAST = 11758,       /* entry */
    KVZ_NOTE_ENTRIES_OVERLAP = 11759,
    KVZ_NOTE_CANNOT_READ_UPDATED = 11760,
    /* The decompressor. */
    KVZ_NOTE_KEPT_BOTH = 11740,             /* name, the extracted file's new name */
    KVZ_NOTE_LOCAL_NAME_DIFFERS = 11741,    /* name, the local header's name */
    KVZ_NOTE_DAMAGED_DATA_KEPT = 11742,     /* name, the kept file's name */
    KVZ_NOTE_COUNT_MISMATCH = 11743,        /* archive, entries declared, entries found */
    KVZ_NOTE_ARCHIVE_NOT_REGULAR = 11744,   /* archive */
    KVZ_NOTE_CANNOT_OPEN_ARCHIVE = 11745,   /* archive, the system's reason */
    KVZ_NOTE_NO_END_RECORD = 11746,         /* archive */
    KVZ_NOTE_PART_OF_SET = 11747,           /* archive */
    KVZ_NOTE_CANNOT_READ_DIRECTORY = 11748, /* archive */
    KVZ_NOTE_DIRECTORY_DAMAGED = 11749      /* archive */
};

/* The English wording of a message id of this file; NULL for any other id. */
static inline const char* KvzNoteEnglish(uint32_t id) {
    switch (id) {
    case KVZ_NOTE_DUPLICATE_NAME:
        return "duplicate name skipped: %s (%s)";
    case KVZ_NOTE_NAME_NOT_MATCHED:
        return "name not matched: %s";
    case KVZ_NOTE_LINK_LEADS_NOWHERE:
        return "symbolic link leads nowhere, skipped: %s";
    case KVZ_NOTE_LINK_LOOP:
        return "symbolic link to a folder it lies in, not followed: %s";
    case KVZ_NOTE_NOT_REGULAR_FILE:
        return "not a regular file, skipped: %s";
    case KVZ_NOTE_CANNOT_READ_FOLDER:
        return "cannot read folder %s: %s";
    case KVZ_NOTE_NOTHING_TO_DO:
        return "nothing to do";
    case KVZ_NOTE_NO_PASSWORD:
        return "no password given, not added: %s";
    case KVZ_NOTE_ADDED_DEFLATED:
        return "  adding: %s (deflated %s%%)";
    case KVZ_NOTE_ADDED_STORED:
        return "  adding: %s (stored %s%%)";
    case KVZ_NOTE_CANNOT_OPEN:
        return "cannot open %s: %s";
    case KVZ_NOTE_CANNOT_READ:
        return "cannot read %s: %s";
    case KVZ_NOTE_NO_ENCRYPTION:
        return "the encryption of %s could not start";
    case KVZ_NOTE_CHANGED_WHILE_READ:
        return "%s: the file changed while it was read";
    case KVZ_NOTE_GREW_WHILE_READ:
        return "%s: the file grew to 4 GiB or more while it was read";
    case KVZ_NOTE_CANNOT_REMOVE:
        return "cannot remove %s: %s";
    case KVZ_NOTE_CANNOT_TRASH:
        return "cannot remove %s: cannot move it to the trash (%s)";
    case KVZ_NOTE_OUT_OF_MEMORY:
        return "out of memory";
    case KVZ_NOTE_OUT_OF_MEMORY_FOR:
        return "out of memory for %s";
    case KVZ_NOTE_CANNOT_CODE:
        return "cannot code %s";
    case KVZ_NOTE_CANCELLED:
        return "cancelled";
    case KVZ_NOTE_UNEXPECTED_FAILURE:
        return "unexpected failure";
    case KVZ_NOTE_CANNOT_CREATE_TEMP_IN:
        return "cannot create a temporary file in %s: %s";
    case KVZ_NOTE_CANNOT_CREATE_TEMP_BESIDE:
        return "cannot create a temporary file beside %s: %s";
    case KVZ_NOTE_CANNOT_SET_MODE:
        return "cannot set the mode of %s: %s";
    case KVZ_NOTE_CANNOT_WRITE:
        return "cannot write %s: %s";
    case KVZ_NOTE_CANNOT_CREATE:
        return "cannot create %s: %s";
    case KVZ_NOTE_CANNOT_REPLACE:
        return "cannot replace %s: %s";
    case KVZ_NOTE_CANNOT_WRITE_FOLDER_OF:
        return "cannot write the folder of %s: %s";
    case KVZ_NOTE_CANNOT_TRUNCATE:
        return "cannot truncate %s: %s";
    case KVZ_NOTE_NOT_REGULAR_ARCHIVE:
        return "%s is not a regular file";
    case KVZ_NOTE_NOT_A_ZIP_ARCHIVE:
        return "%s is not a ZIP archive";
    case KVZ_NOTE_UPDATE_PART_OF_SET:
        return "the archive is part of a multi-volume set";
    case KVZ_NOTE_UPDATE_CANNOT_READ_DIRECTORY:
        return "cannot read the central directory";
    case KVZ_NOTE_UPDATE_DIRECTORY_DAMAGED:
        return "the central directory is damaged";
    case KVZ_NOTE_UPDATE_COUNT_MISMATCH:
        return "the end record counts %s entries but the central directory holds %s: the archive is damaged; "
               "test or repair it before updating it";
    case KVZ_NOTE_DIRECTORY_OUT_OF_PLACE:
        return "the archive's central directory is out of place";
    case KVZ_NOTE_LOCAL_HEADER_MISSING:
        return "the local header of %s is missing";
    case KVZ_NOTE_DATA_RUNS_PAST:
        return "the data of %s runs past its place";
    case KVZ_NOTE_ENTRIES_OVERLAP:
        return "entries of the archive overlap";
    case KVZ_NOTE_CANNOT_READ_UPDATED:
        return "cannot read the archive being updated";
    case KVZ_NOTE_KEPT_BOTH:
        return "%s: the existing file is kept, the extracted one is named %s";
    case KVZ_NOTE_LOCAL_NAME_DIFFERS:
        return "%s: the local header names it \"%s\"; the central name is used";
    case KVZ_NOTE_DAMAGED_DATA_KEPT:
        return "%s: damaged data kept as %s";
    case KVZ_NOTE_COUNT_MISMATCH:
        return "%s: the end record counts %s entries but the central directory holds %s";
    case KVZ_NOTE_ARCHIVE_NOT_REGULAR:
        return "%s: the archive is not a regular file";
    case KVZ_NOTE_CANNOT_OPEN_ARCHIVE:
        return "%s: cannot open the archive: %s";
    case KVZ_NOTE_NO_END_RECORD:
        return "%s: no end of central directory record: not a ZIP archive or damaged";
    case KVZ_NOTE_PART_OF_SET:
        return "%s: the archive is part of a multi-volume set";
    case KVZ_NOTE_CANNOT_READ_DIRECTORY:
        return "%s: cannot read the central directory";
    case KVZ_NOTE_DIRECTORY_DAMAGED:
        return "%s: the central directory is damaged";
    default:
        return NULL;
    }
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KVZIPLIBNOTES_H */
