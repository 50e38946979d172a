/* Where the pieces of a self-extracting program lie in its own bytes: the ZIP archive appended to
 * the program (its end record, central directory and the shift of offsets that were not rewritten),
 * the settings header written in front of the archive and, in the detached layout, the name of the
 * archive file the program refers to. Everything here only reads a byte buffer and checks every
 * offset against its size; nothing is trusted. */
#ifndef SFX_LAYOUT_H
#define SFX_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#define SFX_TEXT_MAX 256
/* A settings text decoded to UTF-8: each of its at most 255 stored bytes becomes up to three. */
#define SFX_SHOWN_TEXT_MAX (255 * 3 + 1)

enum {
    SFX_OPT_ASK_CMDLINE = 0x0001,
    SFX_OPT_ASK_FILES = 0x0002,
    SFX_OPT_HIDE_OVERWRITE = 0x0004,
    SFX_OPT_AUTORUN = 0x0008,
    SFX_OPT_NO_SUCCESS_MSG = 0x0010,
    SFX_OPT_DETACHED = 0x0400
};

enum { SFX_OVERWRITE_ALWAYS = 0, SFX_OVERWRITE_NEVER = 1, SFX_OVERWRITE_ASK = 2 };

/* The settings stored by the program's maker; the defaults when the program has no header. The
 * texts are UTF-8: each was stored in Windows-1250 or UTF-8, and is decoded as the engine decodes it. */
typedef struct {
    int present;
    unsigned options;
    unsigned overwriteMode;
    uint32_t messageStyle;
    char caption[SFX_SHOWN_TEXT_MAX];
    char defaultDir[SFX_SHOWN_TEXT_MAX];
    char commandLine[SFX_SHOWN_TEXT_MAX];
    char fallbackPath[SFX_SHOWN_TEXT_MAX];
    char message[SFX_SHOWN_TEXT_MAX];
    /* Detached layout: "BASE.EXT" of the archive file beside the program. */
    char detachedName[2 * SFX_TEXT_MAX];
} SfxSettings;

/* One central directory entry, with the fields the extractor needs. */
typedef struct {
    const unsigned char* name;
    uint16_t nameLength;
    uint16_t versionMadeBy;
    uint16_t flags;
    uint16_t method;
    uint32_t dosDateTime;
    uint32_t crc;
    uint64_t packedSize;
    uint64_t unpackedSize;
    uint32_t diskStart;
    uint32_t externalAttributes;
    uint64_t localHeader; /* offset in the buffer, shift already added */
} SfxEntry;

typedef struct {
    const unsigned char* data;
    size_t size;
    size_t endRecord;    /* offset of the end of central directory record */
    size_t centralStart; /* where the central directory really starts */
    uint64_t shift;      /* bytes in front of an archive whose offsets were not rewritten */
    size_t zipStart;     /* first byte of the ZIP data */
    SfxEntry* entries;   /* owned; free with sfx_archive_free */
    size_t entryCount;
} SfxArchive;

/* Finds the archive that ends the buffer and reads its central directory. Returns 0, or -1 with a
 * reason in `error` when there is no usable archive. */
int sfx_archive_open(SfxArchive* archive, const unsigned char* data, size_t size, const char** error);
void sfx_archive_free(SfxArchive* archive);

/* Reads the settings header that stands just in front of the archive's first byte; leaves the
 * defaults (present = 0) when there is none. */
void sfx_read_settings(const unsigned char* data, size_t zipStart, SfxSettings* settings);

/* Little-endian field readers. */
static inline uint16_t sfx_le16(const unsigned char* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
static inline uint32_t sfx_le32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint64_t sfx_le64(const unsigned char* p) {
    return (uint64_t)sfx_le32(p) | ((uint64_t)sfx_le32(p + 4) << 32);
}

#endif
