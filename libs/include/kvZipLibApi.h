/*
 * kvZipLibApi.h - the wire contract between the ZIP engine and its two compression libraries.
 *
 * The engine packs with libzipdll.so and unpacks/tests with libunzdll.so. It loads them with dlopen
 * (never links them), looks up three entry points each, and drives one operation with one call of the
 * command entry point: the engine fills a command block with every switch, name and list of the
 * operation, passes its address, and while the call runs the library calls the engine's callback with
 * a callback record for every event it reports and every question it asks. This header is the single
 * source of truth for those blocks, records, action codes and results; both sides include it.
 *
 * Layout rules
 *  - Every block is little-endian and packed (no padding). The blocks were designed with 32-bit
 *    addresses; on a 64-bit build every field that holds an address (a text, an array, the callback,
 *    the caller, the window handle) is pointer-sized and the fields after it move accordingly. The
 *    static_asserts at the end pin both layouts: 216/104/148/72 bytes on a 32-bit build.
 *  - The callback record keeps its 32-bit offsets on every build; its three address fields (offsets
 *    4, 32 and 532) are 8 bytes wide everywhere, which the layout has room for.
 *  - A *text* is the address of a NUL-terminated UTF-8 string, or NULL where "0 when empty" is said.
 *  - A *flag* is a 32-bit field holding -1 (all bits set, KVZ_TRUE) for true and 0 for false; a reader
 *    treats any non-zero value as true. 16-bit flags hold 0xFFFF or 0.
 *  - Fields named Reserved... are zero; the library ignores them.
 *
 * Sizes of 4 GiB and more
 *  - A size or byte count travels in A2 (actions 1, 2, 15 and 16) with its high 32 bits in Arg2High,
 *    the record's first field, which older libraries left zero as a reserved field. A library whose
 *    build version (the second version entry point) is KVZ_WIDE_SIZES_PRIV_VERSION or more fills it;
 *    one with a lower build version sends sizes of 4 GiB and more cut to their low 32 bits. A caller
 *    may combine the two halves either way: from an older library the high half reads 0. The total of
 *    action 6 has always carried its high half, in A1.
 *
 * Ownership
 *  - The engine allocates a command block, its file-spec arrays and every text zero-filled before the
 *    call and frees them after it returns. The library only reads them, only during the call, and
 *    keeps no pointer into them afterwards.
 *  - The callback record belongs to the library: it fills it before each callback, the engine reads it
 *    and writes its answer into it, and the library reads the answer after the callback returns. An
 *    address the engine stores in it (action 14's extra data) stays valid until the call ends.
 *
 * Threads
 *  - Every callback is made on the thread that called the command entry point, during that call. A
 *    library may work on other threads internally, but never calls back from them.
 *  - Calling the command entry point with NULL (the engine's AbortRunning) asks the call in progress,
 *    if any, to stop; it may come from any thread and returns at once. A library must stop its call as
 *    soon as a callback returns non-zero as well.
 *  - Neither library lets an exception or a signal escape a call: every failure becomes a negative
 *    result or a message callback (action 4).
 */
#ifndef KVZIPLIBAPI_H
#define KVZIPLIBAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KVZ_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define KVZ_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ------------------------------------------------------------------------------------------------ */
/* Entry points, versions, results                                                                  */
/* ------------------------------------------------------------------------------------------------ */

/* File names the loader maps the module names to. */
#define KVZ_ZIPDLL_FILE "libzipdll.so"
#define KVZ_UNZDLL_FILE "libunzdll.so"

/* Exported symbol names, one set per library. */
#define KVZ_ZIPDLL_EXEC "ZipDllExec"
#define KVZ_ZIPDLL_VERSION "GetZipDllVersion"
#define KVZ_ZIPDLL_PRIV_VERSION "GetZipDllPrivVersion"
#define KVZ_UNZDLL_EXEC "UnzDllExec"
#define KVZ_UNZDLL_VERSION "GetUnzDllVersion"
#define KVZ_UNZDLL_PRIV_VERSION "GetUnzDllPrivVersion"

/* Version entry point: three digits (179 is release 1.79). The engine accepts 153..300 for loading and
 * requires at least 178 for work. Build version: five digits starting with the version. */
#define KVZ_LIB_VERSION 179
#define KVZ_LIB_PRIV_VERSION 17902
/* The first build version whose records carry the high half of sizes in Arg2High. */
#define KVZ_WIDE_SIZES_PRIV_VERSION 17901
/* The first build version whose messages may name their wording (KVZ_ACTION_NOTE_ARGS). */
#define KVZ_NOTE_ARGS_PRIV_VERSION 17902
#define KVZ_MIN_LIB_VERSION 178
/* The value the engine writes into the compressor block's version fields (offsets 8 and 196). */
#define KVZ_ENGINE_VERSION 178
/* The value the engine writes into each block's last field. */
#define KVZ_BLOCK_TAG 7

/* Results of the command entry point: 0 or more is the number of files processed. */
#define KVZ_ERR_ABORT (-1) /* "DLL Error - Aborting" (also -2) */
#define KVZ_ERR_ABORT2 (-2)
#define KVZ_ERR_BUSY (-3)          /* another call of this library is running */
#define KVZ_ERR_CANCELLED (-4)     /* a callback returned non-zero, or AbortRunning was called */
#define KVZ_ERR_NO_MEMORY (-5)     /* an allocation failed */
#define KVZ_ERR_BAD_STRUCTURE (-6) /* the command block is inconsistent (e.g. no archive name) */
#define KVZ_ERR_OTHER (-7)         /* anything else; reported as "critical DLL Error -7" */
#define KVZ_ERR_HANDLER (-8)       /* a callback returned KVZ_CB_HANDLER_FAILED */

/* Flag values. */
#define KVZ_TRUE (-1)
#define KVZ_FALSE 0
#define KVZ_TRUE16 0xFFFFu

/* ------------------------------------------------------------------------------------------------ */
/* Callback record                                                                                  */
/* ------------------------------------------------------------------------------------------------ */

/* Results of the callback. */
#define KVZ_CB_CONTINUE 0
#define KVZ_CB_STOP 1               /* the user cancelled: stop the call, return KVZ_ERR_CANCELLED */
#define KVZ_CB_HANDLER_FAILED 10106 /* an engine event handler failed: stop, return KVZ_ERR_HANDLER */

/* Action codes (bits 0..5 of the action word). "A1"/"A2" are Arg1/Arg2; "name" is the item name. */
enum KvzAction {
    KVZ_ACT_TICK = 0, /* keep-alive; nothing else */
    KVZ_ACT_ITEM_START =
        1, /* an item starts; name; A2 = its size (Arg2High: high 32 bits); Aux = bytes written */
    KVZ_ACT_ITEM_PROGRESS =
        2,                  /* A2 = bytes of the item processed since the last report; Aux = bytes written */
    KVZ_ACT_END_BATCH = 3,  /* the batch ends; Aux = bytes written */
    KVZ_ACT_MESSAGE = 4,    /* a message; A1 = error code (0 for a note), name = the message text */
    KVZ_ACT_ITEM_COUNT = 5, /* A2 = number of items to process */
    KVZ_ACT_TOTAL_SIZE = 6, /* bytes to process: A1 = high, A2 = low 32 bits */
    KVZ_ACT_NEW_NAME = 7,   /* name of an item to add (compressor); answer below */
    KVZ_ACT_PASSWORD = 8,   /* password request; answer below */
    KVZ_ACT_CRC_ERROR = 9,  /* CRC mismatch (decompressor); A1 = found, A2 = expected */
    KVZ_ACT_OVERWRITE = 10, /* destination exists (decompressor) */
    KVZ_ACT_SKIPPED = 11,   /* item skipped; A1 = error code, A2 low byte = reason + 1 */
    KVZ_ACT_FILE_COMMENT = 12,  /* file comment; current comment in Area.Tail.Comment */
    KVZ_ACT_MEMORY = 13,        /* memory request; A2 = size */
    KVZ_ACT_FILE_EXTRA = 14,    /* extra data; A2 = length, Aux = its address */
    KVZ_ACT_STEP_START = 15,    /* an internal step starts; A1 = step code, A2 = its size (and Arg2High) */
    KVZ_ACT_STEP_PROGRESS = 16, /* bytes of the internal step; A2 = count (and Arg2High) */
    KVZ_ACT_EXTRACT_NAME = 17,  /* name of an item to extract (decompressor); answer below */
    KVZ_ACT_REMOVE_SOURCES = 18 /* a move's archive is complete and on disk (compressor); answer below */
    /* 19..63: no event; the engine only lets its user interface breathe. */
};

/*
 * Answers the engine writes back, per action (all other fields stay as the library filled them):
 *
 *  7 NEW_NAME   In: name (the name to be stored), A2 = 0 to also ask for the outside name, Aux = text
 *               of the disk file's name. Out: A1 = 1 and the new name in Text (at most 512 bytes and a
 *               NUL) when it was changed, else A1 = 0 and the record unchanged. Names use "/" inside
 *               the library; the engine shows them with the platform's separator.
 *  8 PASSWORD   In: A1 bit 0 set when adding; A2 = repeat count. Out: A1 = 1 and the password in Text
 *               (at most 80 bytes and a NUL), or A1 = 0 for none; A2 = repeat count (0..15). The engine
 *               writes 0 into ActionWord to say "ask no more in this call".
 *  9 CRC_ERROR  Out: A1 = 1 keep the extracted file, 0 drop it, 2 no handler (library's choice).
 * 10 OVERWRITE  In: A1 bits 0..15 directory index, bit 16 set when the existing file is older; A2 low
 *               byte = the library's proposed answer. Out: A2 = 1 overwrite, 0 keep, 2 keep both: the
 *               entry is extracted under the first free name "name (2).ext", "name (3).ext", ... beside
 *               the existing file, and a note (action 4, code 0) names it.
 * 11 SKIPPED    Nothing is written back.
 * 12 FILE_COMMENT In: the comment (at most 248 bytes and a NUL) in Area.Tail.Comment. Out: A1 = 1 when
 *               changed, with the new comment in Text (at most 511 bytes and a NUL; Text[0] = 0 for an
 *               empty comment), else A1 = 0; A2 = the comment's length (at most 511) in both cases.
 * 13 MEMORY     Out: A1 = 1 and A2 = 0 when the engine could not provide A2 bytes; otherwise A2 = the
 *               low 32 bits of the buffer's address (useless on a 64-bit build; not used here).
 * 14 FILE_EXTRA In: A2 = length, Aux = address of the entry's extra data. Out, only when changed:
 *               A1 = -1, A2 = the new length (0 for none); a result of 1..511 bytes is copied to Text,
 *               a longer one is passed by storing its address in Aux (valid until the call ends).
 *               Unchanged: the record is left as it was (A1 keeps the library's value, use 0).
 * 17 EXTRACT_NAME Out: A1 = 1 and the new name in Text (at most 512 bytes and a NUL), else A1 = 0.
 * 18 REMOVE_SOURCES Sent once, after the new archive and its folder are flushed to disk and before
 *               the first source of a move is removed. In: A1 = 1. Out: A1 = 1 to remove the sources
 *               now, 0 to keep every one of them (the engine has more to write first, such as the
 *               volumes of a set, and that failed). A record left as it was removes them.
 *
 * The action word: bits 0..5 the action code. When the word is above 255, bits 8..15 hold a name
 * offset and bits 16..31 a message id; the engine then shows the text of that message followed by a
 * space and the name from the 1-based offset on, minus its last character. The libraries here send
 * no message id in the action word.
 *
 * Worded messages (action 4): the text of a message is always the whole message in English, for a
 * caller that only reads the text. A library whose build version is KVZ_NOTE_ARGS_PRIV_VERSION or
 * more also says which of its wordings the text follows: it sets KVZ_ACTION_NOTE_ARGS in the action
 * word (an action code of 0..63 stays below 256, so no message id is read from it) and stores the
 * address of a KvzNoteArgs at Aux (offset 532, valid during the callback; the text is then at most
 * KVZ_TEXT_WITH_AUX_MAX bytes inline, longer ones at Area.NameRef). The id is one of kvZipLibNotes.h,
 * whose English wording the text fills in; a caller may word the message in its own language from
 * the id and the arguments. A caller that knows neither the bit nor the id reads the text as before.
 */
/* Answers to action 10. */
#define KVZ_OVERWRITE_KEEP 0
#define KVZ_OVERWRITE_REPLACE 1
#define KVZ_OVERWRITE_KEEP_BOTH 2

#define KVZ_ACTION_MASK 0x3Fu
/* Action 4: Aux holds the address of a KvzNoteArgs (see "Worded messages"). */
#define KVZ_ACTION_NOTE_ARGS 0x40u

static inline uint32_t KvzActionCode(uint32_t actionWord) {
    return actionWord & KVZ_ACTION_MASK;
}
static inline uint32_t KvzNameOffset(uint32_t actionWord) {
    return actionWord > 255u ? (actionWord >> 8) & 0xFFu : 0u;
}
static inline uint32_t KvzMessageId(uint32_t actionWord) {
    return actionWord > 255u ? actionWord >> 16 : 0u;
}
static inline uint32_t KvzMakeActionWord(uint32_t action, uint32_t nameOffset, uint32_t messageId) {
    return (action & KVZ_ACTION_MASK) | ((nameOffset & 0xFFu) << 8) | (messageId << 16);
}

/* Text limits of the record. */
#define KVZ_TEXT_MAX 512            /* characters of a name in Text (plus a NUL) */
#define KVZ_PASSWORD_MAX 80         /* characters of an answered password; a longer one is refused */
#define KVZ_PASSWORD_BYTES_MAX 320  /* bytes those characters take at most in UTF-8 (plus a NUL) */
#define KVZ_COMMENT_IN_MAX 248      /* characters of the comment sent with action 12, NUL included */
#define KVZ_COMMENT_OUT_MAX 511     /* characters of an answered comment (plus a NUL) */
#define KVZ_EXTRA_INLINE_MAX 511    /* bytes of answered extra data that travel in Text */
#define KVZ_COMMAND_PASSWORD_MAX 81 /* characters of the command block's password the engine passes */
/* A library that also uses Aux (actions 1..3, 7) puts longer names at Area.NameRef instead: at
 * offset 532 Aux would overwrite the name's tail. */
#define KVZ_TEXT_WITH_AUX_MAX 503

#pragma pack(push, 1)

/* An address slot of the callback record: 8 bytes on every build, the pointer in its low bytes. */
typedef union KvzAddressSlot {
    void* Ptr;
    const char* Text;
    uint32_t Value32; /* actions 1..3: bytes written to the archive since the last report */
    uint8_t Bytes[8];
} KvzAddressSlot;

/* The area of the record from offset 28: one text of up to 513 bytes, overlaid by the fields that
 * individual actions use instead. */
typedef union KvzCallbackArea {
    char Text[KVZ_TEXT_MAX + 1]; /* offset 28: the item name, message text, or the engine's answer */
    struct {
        uint8_t Lead[4];        /* all zero: the name is not in Text ... */
        KvzAddressSlot Address; /* offset 32: ... but at this address */
    } NameRef;
    struct {
        uint8_t Lead[256];
        char Comment[KVZ_COMMENT_IN_MAX]; /* offset 284: the current file comment (action 12) */
        KvzAddressSlot Aux; /* offset 532: bytes written (1..3), outside name (7), extra data (14) */
    } Tail;
} KvzCallbackArea;

/* Callback record, 544 bytes (the engine needs at least 541). Filled by the library. */
typedef struct KvzCallbackRec {
    uint32_t Arg2High;     /* 0: high 32 bits of A2 for actions 1, 2, 15 and 16 (see "Sizes"); else 0 */
    KvzAddressSlot Caller; /* 4: the command block's Caller, passed back unchanged */
    int32_t IsZip;         /* 12: non-zero when the record comes from the compressor */
    uint32_t ActionWord;   /* 16: action code and optional message id, see above; engine may zero it */
    int32_t Arg1;          /* 20: first argument (A1), in and out */
    int32_t Arg2;          /* 24: second argument (A2), in and out */
    KvzCallbackArea Area;  /* 28 */
    uint8_t Reserved541[3];
} KvzCallbackRec;

/* The wording of a message of action 4 with KVZ_ACTION_NOTE_ARGS: an id of kvZipLibNotes.h and the
 * texts that fill its %s placeholders in order (UTF-8, never NULL). */
#define KVZ_NOTE_ARGS_MAX 4
typedef struct KvzNoteArgs {
    uint32_t MessageId;
    uint32_t ArgCount; /* 0..KVZ_NOTE_ARGS_MAX */
    const char* Args[KVZ_NOTE_ARGS_MAX];
} KvzNoteArgs;

/* The engine's callback: one record, a KVZ_CB_... result. */
typedef int32_t (*KvzCallbackProc)(KvzCallbackRec* record);

/* ------------------------------------------------------------------------------------------------ */
/* Compressor                                                                                       */
/* ------------------------------------------------------------------------------------------------ */

/* Encryption values of a file-spec record. */
#define KVZ_SPEC_ENCRYPT_OFF 0
#define KVZ_SPEC_OWN_PASSWORD 65535 /* the record carries its own password */

/* Compressor file-spec record: one per specification line (104 bytes on 32-bit, 112 on 64-bit). */
typedef struct KvzZipFileSpec {
    const char* FileSpec;   /* 0: text: path or wildcard pattern, relative to RootDir when that is set */
    uint8_t Reserved4[8];   /* 4 */
    const char* Password;   /* 12: text: password of this specification; NULL when none */
    int32_t Encrypt;        /* 16: 0 off; KVZ_SPEC_OWN_PASSWORD; otherwise the block's Encrypt flag */
    uint16_t Recurse;       /* 20: 16-bit flag: recurse into subfolders */
    uint8_t Reserved22[82]; /* 22 */
} KvzZipFileSpec;

/* Compressor command block (216 bytes on 32-bit, 260 on 64-bit). Offsets are those of a 32-bit build. */
typedef struct KvzZipCmd {
    void* Handle;              /* 0: parent window for the library's own windows (unused here) */
    void* Caller;              /* 4: the engine's worker; passed back in every callback record */
    int32_t Version;           /* 8: KVZ_ENGINE_VERSION */
    KvzCallbackProc Callback;  /* 12: the engine's callback */
    int32_t Trace;             /* 16: flag: trace messages */
    const char* Password;      /* 20: text: default password (engine passes at most 81 chars); NULL if none */
    const char* StoreSuffixes; /* 24: text: ".zip:.rar:.gz" suffixes stored without compression; NULL */
    int32_t Encrypt;           /* 28: flag: encrypt added files */
    int32_t AddHiddenFiles;    /* 32: flag: include hidden files (names starting with ".") */
    int32_t AddVolume;         /* 36: flag: store the volume label (no effect here) */
    int32_t Aes;               /* 40: flag: encrypt with WinZip AES-256 (AE-2: method 99, extra field 0x9901,
                                *     CRC field 0) instead of the traditional PKWARE encryption; 0 in
                                *     blocks of engines that predate it */
    int32_t NoSeparateDirs;    /* 44: flag: not AddSeparateDirs: no entries of their own for folders */
    int32_t FromDate;          /* 48: flag: add only files dated on or after Date */
    int32_t Verbose;           /* 52: flag: verbose messages */
    int32_t Reserved56;        /* 56: always KVZ_TRUE */
    int32_t Level;             /* 60: deflate level 0..9; 0 stores */
    uint8_t Reserved64[8];     /* 64 */
    int32_t JunkDirNames;      /* 72: flag: not AddDirNames (store bare file names, no folder entries) */
    uint16_t Recurse;          /* 76: 16-bit flag: default recursion of the file specifications */
    uint16_t Reserved78;       /* 78 */
    int32_t NoSafe;            /* 80: flag: not AddSafe */
    int32_t ForceDOS;          /* 84: flag: store 8.3 upper-case names */
    int32_t Move;              /* 88: flag: delete the sources after the archive is safely written */
    int32_t StoreLinks;        /* 92: flag: store symbolic links as links (mode S_IFLNK, the path they
                                *     hold as data) instead of following them */
    int32_t Update;            /* 96: flag: add new files and replace older entries */
    int32_t Freshen;           /* 100: flag: only replace older entries (never set with Update) */
    int32_t Reserved104;       /* 104 */
    int32_t ZipTime;           /* 108: flag: set the archive's time to that of its newest entry */
    char Date[8];              /* 112: "mm dd yy" for FromDate, no terminator */
    int32_t FileSpecCount;     /* 120: number of records at FileSpecs */
    const char* ArchiveName;   /* 124: text: the archive to write */
    const char* TempDir;       /* 128: text: folder for the temporary archive; NULL: beside the archive */
    const char* ArchiveComment; /* 132: the existing archive's comment as its bytes are stored (any code
                                 *      page), written unchanged; NULL when empty */
    uint16_t ArchiveOnly;       /* 136: 1 when only files with the archive bit (no effect on Linux) */
    uint16_t ResetArchive;      /* 138: 1 to clear archive bits (no effect on Linux) */
    KvzZipFileSpec* FileSpecs;  /* 140: array of FileSpecCount records */
    int32_t Reserved144;        /* 144 */
    int32_t ExcludeCount;       /* 148: number of exclusion specifications */
    const char** Excludes;      /* 152: array of ExcludeCount texts; NULL when none */
    uint8_t Reserved156[32];    /* 156: memory-to-memory fields, never requested */
    int32_t AllowUndo;          /* 188: flag: move deleted sources to the trash instead of unlinking */
    uint16_t CodePage;          /* 192: 2 when names are stored in the OEM code page, else 0 */
    uint16_t OemCodePage;       /* 194: that OEM code page by number (852, 437, ...); 0, as engines that
                                 *      predate it leave it, means KVZ_DEFAULT_OEM_CODE_PAGE */
    int32_t Version2;           /* 196: KVZ_ENGINE_VERSION */
    const char* RootDir;        /* 200: text: full path the specifications are relative to; NULL */
    uint8_t Reserved204[8];     /* 204 */
    int32_t BlockTag;           /* 212: KVZ_BLOCK_TAG */
} KvzZipCmd;

#define KVZ_CODEPAGE_OEM 2
/* The OEM code page of a Polish system (IBM852), used where a block gives none. */
#define KVZ_DEFAULT_OEM_CODE_PAGE 852

/* ------------------------------------------------------------------------------------------------ */
/* Decompressor                                                                                     */
/* ------------------------------------------------------------------------------------------------ */

/* Decompressor spec record: one per specification line (72 bytes on 32-bit, 76 on 64-bit). */
typedef struct KvzUnzFileSpec {
    const char* FileSpec;  /* 0: text: the line unchanged (an entry name or wildcard pattern) */
    uint8_t Reserved4[68]; /* 4 */
} KvzUnzFileSpec;

/* Decompressor command block (148 bytes on 32-bit, 176 on 64-bit). Offsets are those of a 32-bit build. */
typedef struct KvzUnzCmd {
    void* Handle;              /* 0: parent window; NULL when unattended */
    void* Caller;              /* 4: the engine's worker; passed back in every callback record */
    int32_t Version;           /* 8: the version the decompressor's version entry point returned */
    KvzCallbackProc Callback;  /* 12: the engine's callback */
    int32_t Trace;             /* 16: flag: trace messages */
    int32_t OemCodePage;       /* 20: the OEM code page by number (852, 437, ...) of names whose host
                                *     writes OEM names; 0, as engines that predate it leave it, means
                                *     KVZ_DEFAULT_OEM_CODE_PAGE */
    const char* Password;      /* 24: text: the password, always present, possibly "" */
    int32_t Test;              /* 28: flag: test the entries instead of extracting them */
    uint8_t Reserved32[8];     /* 32 */
    int32_t Reserved40;        /* 40: always KVZ_TRUE */
    int32_t Verbose;           /* 44: flag: verbose messages */
    int32_t Update;            /* 48: flag: extract new files and replace older ones */
    int32_t Freshen;           /* 52: flag: only replace older existing files (never set with Update) */
    int32_t DirNames;          /* 56: flag: recreate the stored folders */
    int32_t Overwrite;         /* 60: flag: overwrite existing files without asking */
    int32_t FileSpecCount;     /* 64: number of records at FileSpecs; 0 means every entry */
    const char* ArchiveName;   /* 68: text: the archive to read */
    KvzUnzFileSpec* FileSpecs; /* 72: array of FileSpecCount records */
    uint8_t Reserved76[28];    /* 76: from 80: memory-to-memory fields, never requested */
    int32_t PasswordReqCount;  /* 104: how often a password may be asked per entry (0..15) */
    const char* BaseDir;       /* 108: text: destination folder; NULL when empty or when testing */
    uint8_t Reserved112[32];   /* 112 */
    int32_t BlockTag;          /* 144: KVZ_BLOCK_TAG */
} KvzUnzCmd;

#pragma pack(pop)

/* ------------------------------------------------------------------------------------------------ */
/* Entry point types (the loader casts the dlsym results to these)                                  */
/* ------------------------------------------------------------------------------------------------ */

/* Runs one operation; NULL asks a running call to stop (returns 0 at once). */
typedef int32_t (*KvzZipExecProc)(KvzZipCmd* cmd);
typedef int32_t (*KvzUnzExecProc)(KvzUnzCmd* cmd);
/* Version and build version. */
typedef int32_t (*KvzVersionProc)(void);

/* The libraries define these with default visibility; declared here so both sides agree. */
#define KVZ_EXPORT __attribute__((visibility("default")))
KVZ_EXPORT int32_t ZipDllExec(KvzZipCmd* cmd);
KVZ_EXPORT int32_t GetZipDllVersion(void);
KVZ_EXPORT int32_t GetZipDllPrivVersion(void);
KVZ_EXPORT int32_t UnzDllExec(KvzUnzCmd* cmd);
KVZ_EXPORT int32_t GetUnzDllVersion(void);
KVZ_EXPORT int32_t GetUnzDllPrivVersion(void);

/* ------------------------------------------------------------------------------------------------ */
/* Layout checks: both builds, every field at its offset                                            */
/* ------------------------------------------------------------------------------------------------ */

/* Offset of a field on this build: its 32-bit offset moved by the address fields before it. */
#define KVZ_AT(offset32, addressesBefore) ((offset32) + (addressesBefore) * (sizeof(void*) - 4))

KVZ_STATIC_ASSERT(sizeof(void*) == 4 || sizeof(void*) == 8, "32- or 64-bit addresses");

KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Arg2High) == 0, "callback record: high half of A2");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Caller) == 4, "callback record: caller");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, IsZip) == 12, "callback record: compressor mark");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, ActionWord) == 16, "callback record: action word");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Arg1) == 20, "callback record: A1");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Arg2) == 24, "callback record: A2");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Area) == 28, "callback record: text area");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Area.NameRef.Address) == 32, "callback record: name address");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Area.Tail.Comment) == 284, "callback record: comment");
KVZ_STATIC_ASSERT(offsetof(KvzCallbackRec, Area.Tail.Aux) == 532, "callback record: offset 532");
KVZ_STATIC_ASSERT(sizeof(KvzCallbackRec) == 544, "callback record: 541 bytes and more");

KVZ_STATIC_ASSERT(offsetof(KvzZipFileSpec, Password) == KVZ_AT(12, 1), "zip spec: password");
KVZ_STATIC_ASSERT(offsetof(KvzZipFileSpec, Encrypt) == KVZ_AT(16, 2), "zip spec: encrypt");
KVZ_STATIC_ASSERT(offsetof(KvzZipFileSpec, Recurse) == KVZ_AT(20, 2), "zip spec: recurse");
KVZ_STATIC_ASSERT(sizeof(KvzZipFileSpec) == KVZ_AT(104, 2), "zip spec: 104 bytes on 32-bit");

KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Caller) == KVZ_AT(4, 1), "zip cmd: caller");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Version) == KVZ_AT(8, 2), "zip cmd: version");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Callback) == KVZ_AT(12, 2), "zip cmd: callback");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Trace) == KVZ_AT(16, 3), "zip cmd: trace");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Password) == KVZ_AT(20, 3), "zip cmd: password");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, StoreSuffixes) == KVZ_AT(24, 4), "zip cmd: suffixes");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Encrypt) == KVZ_AT(28, 5), "zip cmd: encrypt");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Aes) == KVZ_AT(40, 5), "zip cmd: aes");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Level) == KVZ_AT(60, 5), "zip cmd: level");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, JunkDirNames) == KVZ_AT(72, 5), "zip cmd: dir names");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Recurse) == KVZ_AT(76, 5), "zip cmd: recurse");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, NoSafe) == KVZ_AT(80, 5), "zip cmd: safe");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, ZipTime) == KVZ_AT(108, 5), "zip cmd: zip time");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Date) == KVZ_AT(112, 5), "zip cmd: date");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, FileSpecCount) == KVZ_AT(120, 5), "zip cmd: spec count");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, ArchiveName) == KVZ_AT(124, 5), "zip cmd: archive");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, TempDir) == KVZ_AT(128, 6), "zip cmd: temp dir");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, ArchiveComment) == KVZ_AT(132, 7), "zip cmd: comment");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, ArchiveOnly) == KVZ_AT(136, 8), "zip cmd: archive only");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, FileSpecs) == KVZ_AT(140, 8), "zip cmd: specs");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, ExcludeCount) == KVZ_AT(148, 9), "zip cmd: exclude count");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Excludes) == KVZ_AT(152, 9), "zip cmd: excludes");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Reserved156) == KVZ_AT(156, 10), "zip cmd: memory fields");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, AllowUndo) == KVZ_AT(188, 10), "zip cmd: allow undo");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, CodePage) == KVZ_AT(192, 10), "zip cmd: code page");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, OemCodePage) == KVZ_AT(194, 10), "zip cmd: oem code page");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, Version2) == KVZ_AT(196, 10), "zip cmd: version 2");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, RootDir) == KVZ_AT(200, 10), "zip cmd: root dir");
KVZ_STATIC_ASSERT(offsetof(KvzZipCmd, BlockTag) == KVZ_AT(212, 11), "zip cmd: tag");
KVZ_STATIC_ASSERT(sizeof(KvzZipCmd) == KVZ_AT(216, 11), "zip cmd: 216 bytes on 32-bit");

KVZ_STATIC_ASSERT(sizeof(KvzUnzFileSpec) == KVZ_AT(72, 1), "unz spec: 72 bytes on 32-bit");

KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Caller) == KVZ_AT(4, 1), "unz cmd: caller");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Version) == KVZ_AT(8, 2), "unz cmd: version");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Callback) == KVZ_AT(12, 2), "unz cmd: callback");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Trace) == KVZ_AT(16, 3), "unz cmd: trace");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, OemCodePage) == KVZ_AT(20, 3), "unz cmd: oem code page");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Password) == KVZ_AT(24, 3), "unz cmd: password");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Test) == KVZ_AT(28, 4), "unz cmd: test");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Verbose) == KVZ_AT(44, 4), "unz cmd: verbose");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, Overwrite) == KVZ_AT(60, 4), "unz cmd: overwrite");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, FileSpecCount) == KVZ_AT(64, 4), "unz cmd: spec count");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, ArchiveName) == KVZ_AT(68, 4), "unz cmd: archive");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, FileSpecs) == KVZ_AT(72, 5), "unz cmd: specs");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, PasswordReqCount) == KVZ_AT(104, 6), "unz cmd: password count");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, BaseDir) == KVZ_AT(108, 6), "unz cmd: base dir");
KVZ_STATIC_ASSERT(offsetof(KvzUnzCmd, BlockTag) == KVZ_AT(144, 7), "unz cmd: tag");
KVZ_STATIC_ASSERT(sizeof(KvzUnzCmd) == KVZ_AT(148, 7), "unz cmd: 148 bytes on 32-bit");

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KVZIPLIBAPI_H */
