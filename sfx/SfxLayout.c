#include "SfxLayout.h"

#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#define END_SIG 0x06054B50u
#define ZIP64_END_SIG 0x06064B50u
#define ZIP64_LOCATOR_SIG 0x07064B50u
#define CENTRAL_SIG 0x02014B50u
#define HEADER_SIG 0x01005A44u
#define TRAILER_SIG 0x010A5A44u
#define NAME_HEAD_SIG 0x01145A44u
#define NAME_TAIL_SIG 0x02145A44u
#define END_SIZE 22
#define ZIP64_END_SIZE 56
#define ZIP64_LOCATOR_SIZE 20
#define ZIP64_EXTRA_TAG 0x0001
#define MARK16 0xFFFFu
#define MARK32 0xFFFFFFFFu
#define CENTRAL_SIZE 46
#define HEADER_FIXED 18

/* The end record must close the file exactly: its comment runs up to the last byte. Searching
 * backwards finds the record of the appended archive before any look-alike inside the program. */
static int find_end_record(const unsigned char* data, size_t size, size_t* at) {
    if (size < END_SIZE)
        return -1;
    size_t lowest = size > END_SIZE + 0xFFFF ? size - END_SIZE - 0xFFFF : 0;
    for (size_t pos = size - END_SIZE + 1; pos-- > lowest;) {
        if (sfx_le32(data + pos) == END_SIG && pos + END_SIZE + sfx_le16(data + pos + 20) == size) {
            *at = pos;
            return 0;
        }
    }
    return -1;
}

/* Where the end records put the central directory. */
typedef struct {
    uint64_t size;
    uint64_t offset; /* as recorded, without the shift */
    uint32_t disk;   /* the disk of the end record */
    size_t end;      /* where the directory must end in the buffer */
} Directory;

/* An archive past the classic limits carries a ZIP64 end record, whose locator stands right in front
 * of the classic end record; the record itself stands right in front of the locator, where writers
 * put it and where it stays when a program is put in front of the archive, or else where the locator
 * says. Its values replace the classic ones, and the directory ends where it starts. Returns 0 (also
 * when there is no locator), -1 when the locator leads to no record. */
static int read_zip64_end(const unsigned char* data, size_t e, Directory* directory) {
    if (e < ZIP64_LOCATOR_SIZE || sfx_le32(data + e - ZIP64_LOCATOR_SIZE) != ZIP64_LOCATOR_SIG)
        return 0;
    size_t locator = e - ZIP64_LOCATOR_SIZE;
    size_t record = locator >= ZIP64_END_SIZE ? locator - ZIP64_END_SIZE : locator;
    if (record == locator || sfx_le32(data + record) != ZIP64_END_SIG) {
        uint64_t recorded = sfx_le64(data + locator + 8);
        if (recorded > locator || locator - recorded < ZIP64_END_SIZE)
            return -1;
        record = (size_t)recorded;
    }
    if (sfx_le32(data + record) != ZIP64_END_SIG)
        return -1;
    directory->disk = sfx_le32(data + record + 16);
    directory->size = sfx_le64(data + record + 40);
    directory->offset = sfx_le64(data + record + 48);
    directory->end = record;
    return 0;
}

/* A size, offset or disk number that does not fit its field holds all ones there, and its value
 * follows in the ZIP64 extra field, in this order, present only for the fields so marked. */
static void apply_zip64_extra(const unsigned char* extra, size_t length, SfxEntry* entry, uint64_t* offset) {
    for (size_t pos = 0; length - pos >= 4;) {
        size_t size = sfx_le16(extra + pos + 2);
        if (size > length - pos - 4)
            return;
        if (sfx_le16(extra + pos) == ZIP64_EXTRA_TAG) {
            const unsigned char* field = extra + pos + 4;
            const unsigned char* fieldEnd = field + size;
            uint64_t* wide[3] = {&entry->unpackedSize, &entry->packedSize, offset};
            for (int i = 0; i < 3; ++i) {
                if (*wide[i] != MARK32)
                    continue;
                if (fieldEnd - field < 8)
                    return;
                *wide[i] = sfx_le64(field);
                field += 8;
            }
            if (entry->diskStart == MARK16 && fieldEnd - field >= 4)
                entry->diskStart = sfx_le32(field);
            return;
        }
        pos += 4 + size;
    }
}

static int read_entry(const unsigned char* p, uint64_t shift, SfxEntry* entry) {
    entry->versionMadeBy = sfx_le16(p + 4);
    entry->flags = sfx_le16(p + 8);
    entry->method = sfx_le16(p + 10);
    entry->dosDateTime = sfx_le32(p + 12);
    entry->crc = sfx_le32(p + 16);
    entry->packedSize = sfx_le32(p + 20);
    entry->unpackedSize = sfx_le32(p + 24);
    entry->nameLength = sfx_le16(p + 28);
    entry->diskStart = sfx_le16(p + 34);
    entry->externalAttributes = sfx_le32(p + 38);
    uint64_t offset = sfx_le32(p + 42);
    entry->name = p + CENTRAL_SIZE;
    apply_zip64_extra(entry->name + entry->nameLength, sfx_le16(p + 30), entry, &offset);
    entry->localHeader = offset + shift;
    return 0;
}

int sfx_archive_open(SfxArchive* archive, const unsigned char* data, size_t size, const char** error) {
    memset(archive, 0, sizeof *archive);
    archive->data = data;
    archive->size = size;
    size_t e;
    if (find_end_record(data, size, &e) != 0) {
        *error = "nie znaleziono archiwum ZIP w programie";
        return -1;
    }
    Directory directory = {sfx_le32(data + e + 12), sfx_le32(data + e + 16), sfx_le16(data + e + 4), e};
    if (read_zip64_end(data, e, &directory) != 0 || directory.size > directory.end ||
        directory.offset > directory.end - directory.size) {
        *error = "uszkodzony katalog archiwum";
        return -1;
    }
    archive->endRecord = e;
    archive->centralStart = directory.end - (size_t)directory.size;
    archive->shift = directory.end - (directory.offset + directory.size);
    e = directory.end;

    /* Walk the directory by its bytes, never by the declared count. */
    size_t capacity = (size_t)directory.size / CENTRAL_SIZE;
    archive->entries = capacity ? calloc(capacity, sizeof(SfxEntry)) : NULL;
    if (capacity && !archive->entries) {
        *error = "brak pamięci";
        return -1;
    }
    size_t pos = archive->centralStart;
    while (pos < e && archive->entryCount < capacity) {
        if (e - pos < CENTRAL_SIZE || sfx_le32(data + pos) != CENTRAL_SIG) {
            *error = "uszkodzony katalog archiwum";
            sfx_archive_free(archive);
            return -1;
        }
        size_t length = CENTRAL_SIZE + (size_t)sfx_le16(data + pos + 28) + sfx_le16(data + pos + 30) +
                        sfx_le16(data + pos + 32);
        if (length > e - pos) {
            *error = "uszkodzony katalog archiwum";
            sfx_archive_free(archive);
            return -1;
        }
        read_entry(data + pos, archive->shift, &archive->entries[archive->entryCount++]);
        pos += length;
    }

    /* Entries of another disk do not count: the detached layout marks its name list that way, and
     * its offsets point into the archive file beside the program. */
    uint32_t thisDisk = directory.disk;
    archive->zipStart = archive->centralStart;
    for (size_t i = 0; i < archive->entryCount; ++i)
        if (archive->entries[i].diskStart == thisDisk && archive->entries[i].localHeader < archive->zipStart)
            archive->zipStart = (size_t)archive->entries[i].localHeader;
    return 0;
}

void sfx_archive_free(SfxArchive* archive) {
    free(archive->entries);
    archive->entries = NULL;
    archive->entryCount = 0;
}

/* Converts `length` bytes in code page `from` into NUL-terminated UTF-8 of at most SFX_SHOWN_TEXT_MAX
 * bytes. Returns -1 when iconv does not know the code page or the bytes are not valid in it. */
static int convert_text(const char* from, const unsigned char* in, size_t length, char* out) {
    iconv_t converter = iconv_open("UTF-8", from);
    if (converter == (iconv_t)-1)
        return -1;
    char* inPtr = (char*)in; /* iconv never writes through it */
    size_t inLeft = length;
    char* outPtr = out;
    size_t outLeft = SFX_SHOWN_TEXT_MAX - 1;
    size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (result == (size_t)-1 || inLeft != 0)
        return -1;
    *outPtr = '\0';
    return 0;
}

/* A text as the engine stored it: valid UTF-8 stays (programs of earlier builds), any other text is
 * Windows-1250. A byte that even Windows-1250 leaves undefined is shown as "?". */
static void decode_text(char* out, const unsigned char* in, size_t length) {
    if (convert_text("UTF-8", in, length, out) == 0 || convert_text("WINDOWS-1250", in, length, out) == 0)
        return;
    for (size_t i = 0; i < length; ++i)
        out[i] = in[i] < 0x80 ? (char)in[i] : '?';
    out[length] = '\0';
}

/* The name record of the detached layout ends just before the archive; returns where it starts, or
 * `end` itself when there is none. */
static size_t read_name_record(const unsigned char* data, size_t end, SfxSettings* settings) {
    if (end < 12 || sfx_le32(data + end - 12) != NAME_TAIL_SIG)
        return end;
    uint32_t base = sfx_le32(data + end - 8);
    uint32_t ext = sfx_le32(data + end - 4);
    if (base >= SFX_TEXT_MAX || ext >= SFX_TEXT_MAX || end < 24u + base + ext)
        return end;
    size_t start = end - 24 - base - ext;
    if (sfx_le32(data + start) != NAME_HEAD_SIG)
        return end;
    memcpy(settings->detachedName, data + start + 12, base);
    settings->detachedName[base] = '\0';
    if (ext) {
        strcat(settings->detachedName, ".");
        strncat(settings->detachedName, (const char*)data + start + 12 + base, ext);
    }
    return start;
}

void sfx_read_settings(const unsigned char* data, size_t zipStart, SfxSettings* settings) {
    memset(settings, 0, sizeof *settings);
    settings->overwriteMode = SFX_OVERWRITE_ASK;
    SfxSettings found = *settings;
    size_t end = read_name_record(data, zipStart, &found);
    if (end < 8 || sfx_le32(data + end - 8) != TRAILER_SIG)
        return;
    uint32_t n = sfx_le32(data + end - 4);
    if (n < HEADER_FIXED || (uint64_t)n + 8 > end)
        return;
    const unsigned char* h = data + end - 8 - n;
    if (sfx_le32(h) != HEADER_SIG)
        return;
    unsigned lengths[5] = {h[9], h[10], h[11], h[12], h[13]};
    char* texts[5] = {found.caption, found.defaultDir, found.commandLine, found.fallbackPath, found.message};
    size_t pos = HEADER_FIXED;
    for (int i = 0; i < 5; ++i) {
        if (pos + lengths[i] > n)
            return;
        decode_text(texts[i], h + pos, lengths[i]);
        pos += lengths[i];
    }
    found.options = sfx_le16(h + 6);
    found.overwriteMode = h[8];
    found.messageStyle = sfx_le32(h + 14);
    found.present = 1;
    *settings = found;
}
