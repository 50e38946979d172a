/*
 * Extracts the entries of an already opened self-extracting archive into a destination folder held
 * as a descriptor. sfx_extractor_init first records the process umask and marks entries whose
 * bytes overlap another entry or reach into the central directory; sfx_extract_entry then, for one
 * entry at a time, cleans its name, opens or creates the folders below the destination without
 * following links, and writes the data through a temporary file that is renamed into place only
 * after size and CRC match. The extractor's counters and its overwrite mode carry over from one
 * entry to the next, and sfx_extractor_free releases the per-entry marks.
 */
#include "SfxExtract.h"

#include "SfxTerminal.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#define LOCAL_SIG 0x04034B50u
#define LOCAL_SIZE 30
#define MAX_PATH_BYTES 4096
#define CHUNK (256 * 1024)
/* The most input handed to zlib at once: its counts are 32 bits wide. */
#define INPUT_STEP (1u << 30)
#define HOST_UNIX 3

typedef struct {
    uint64_t start;
    uint64_t end;
    size_t index;
} Span;

/* Where the entry's compressed data starts; -1 when its local header or data lie outside the buffer
 * or the header's signature is wrong. */
static int locate_data(const SfxArchive* archive, const SfxEntry* entry, uint64_t* dataStart) {
    /* The subtractions keep every bound check free of overflow even for offsets near 2^64; offsets
       26 and 28 of the local header hold the name and extra field lengths, which are skipped to
       reach the data. */
    uint64_t header = entry->localHeader;
    if (header > archive->size || archive->size - header < LOCAL_SIZE)
        return -1;
    const unsigned char* p = archive->data + header;
    if (sfx_le32(p) != LOCAL_SIG)
        return -1;
    uint64_t start = header + LOCAL_SIZE + sfx_le16(p + 26) + sfx_le16(p + 28);
    if (start > archive->size || archive->size - start < entry->packedSize)
        return -1;
    *dataStart = start;
    return 0;
}

/* Compares instead of subtracting, so large 64-bit starts cannot wrap into a wrong sign. */
static int by_start(const void* a, const void* b) {
    const Span* x = a;
    const Span* y = b;
    return x->start < y->start ? -1 : x->start > y->start;
}

/* Marks entries whose bytes overlap another entry's or the central directory: the construction of
 * zip bombs that reuse one piece of data for many entries. */
static int mark_overlaps(SfxExtractor* extractor, const SfxArchive* archive) {
    /* Asking for at least one element keeps calloc from returning NULL for an empty archive, which
       would look like a memory failure. */
    Span* spans = calloc(archive->entryCount ? archive->entryCount : 1, sizeof(Span));
    if (!spans)
        return -1;
    size_t count = 0;
    for (size_t i = 0; i < archive->entryCount; ++i) {
        uint64_t dataStart;
        /* Entries whose data cannot be located take no part here; extract_checked refuses them
           anyway through locate_data. */
        if (locate_data(archive, &archive->entries[i], &dataStart) != 0)
            continue;
        spans[count].start = archive->entries[i].localHeader;
        spans[count].end = dataStart + archive->entries[i].packedSize;
        spans[count].index = i;
        ++count;
    }
    qsort(spans, count, sizeof(Span), by_start);
    /* After sorting, `reached` is the furthest end seen so far and `reachedBy` the entry that
       reached it. For spans [0,100), [50,80) and [120,200) the second starts at 50, below 100, so
       it and the first are marked; the third starts past 100 and stays unmarked. */
    uint64_t reached = 0;
    size_t reachedBy = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && spans[i].start < reached) {
            extractor->unsafe[spans[i].index] = 1;
            extractor->unsafe[reachedBy] = 1;
        }
        if (spans[i].end > archive->centralStart)
            extractor->unsafe[spans[i].index] = 1;
        if (spans[i].end > reached) {
            reached = spans[i].end;
            reachedBy = spans[i].index;
        }
    }
    free(spans);
    return 0;
}

int sfx_extractor_init(SfxExtractor* extractor, const SfxArchive* archive, int destFd,
                       unsigned overwriteMode) {
    memset(extractor, 0, sizeof *extractor);
    extractor->destFd = destFd;
    extractor->overwriteMode = overwriteMode;
    /* umask can only be read by setting it, so it is set to 0 and at once restored to the value it
       returned. */
    extractor->umask = umask(0);
    umask(extractor->umask);
    /* The marks stay allocated even when mark_overlaps fails; sfx_extractor_free releases them
       either way. */
    extractor->unsafe = calloc(archive->entryCount ? archive->entryCount : 1, 1);
    if (!extractor->unsafe)
        return -1;
    return mark_overlaps(extractor, archive);
}

void sfx_extractor_free(SfxExtractor* extractor) {
    free(extractor->unsafe);
    extractor->unsafe = NULL;
}

void sfx_display_name(const SfxEntry* entry, char* out, size_t capacity) {
    /* `capacity` must be at least 1; longer names are cut to capacity - 1 bytes. Bytes from 0x80
       upward pass unchanged. */
    size_t length = entry->nameLength < capacity - 1 ? entry->nameLength : capacity - 1;
    for (size_t i = 0; i < length; ++i) {
        unsigned char ch = entry->name[i];
        out[i] = (ch < 0x20 || ch == 0x7F) ? '?' : (char)ch;
    }
    out[length] = '\0';
}

/* Turns the stored name into a relative path of plain components joined by "/": "\" separates too,
 * a leading "/" or drive prefix is dropped, empty and "." components vanish. Returns -1 for a name
 * that must be refused (a ".." component, a control byte, nothing left, too long). */
static int clean_name(const SfxEntry* entry, char* out, size_t capacity, int* isDir) {
    const unsigned char* name = entry->name;
    size_t length = entry->nameLength;
    size_t pos = 0;
    size_t used = 0;
    /* A drive prefix is dropped only when it is a letter followed by ':'; the trailing separator
       is read from the raw name before any cleaning. For "/x//./y/" the result is "x/y" with
       *isDir set, while "C:" alone leaves nothing and is refused. */
    if (length >= 2 && isalpha(name[0]) && name[1] == ':')
        pos = 2;
    *isDir = length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\');
    while (pos < length) {
        size_t start = pos;
        while (pos < length && name[pos] != '/' && name[pos] != '\\') {
            if (name[pos] < 0x20 || name[pos] == 0x7F)
                return -1;
            ++pos;
        }
        size_t part = pos - start;
        ++pos;
        if (part == 0 || (part == 1 && name[start] == '.'))
            continue;
        if (part == 2 && name[start] == '.' && name[start + 1] == '.')
            return -1;
        /* The 2 reserves room for the joining "/" and the final NUL. */
        if (used + part + 2 > capacity)
            return -1;
        if (used)
            out[used++] = '/';
        memcpy(out + used, name + start, part);
        used += part;
    }
    out[used] = '\0';
    return used ? 0 : -1;
}

/* Opens the folder that holds the last component of `path`, making missing folders on the way and
 * never following a symbolic link. With `all`, the last component is a folder to make and open too.
 * Returns the descriptor and sets *leaf, or -1. */
static int open_folders(int destFd, char* path, int all, char** leaf) {
    /* Working on a duplicate means the caller's destination descriptor is never closed by this
       function. */
    int fd = dup(destFd);
    char* part = path;
    for (;;) {
        char* slash = strchr(part, '/');
        if (!slash && !all) {
            *leaf = part;
            return fd;
        }
        /* The slash is cut to NUL only for the openat and mkdirat calls and then restored, so
           `path` is unchanged on return and *leaf points into it. */
        if (slash)
            *slash = '\0';
        /* O_NOFOLLOW makes a component that is a symbolic link fail to open, so the walk cannot be
           led outside the destination. */
        int next = openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        /* New folders get 0777, reduced by the process umask. */
        if (next < 0 && errno == ENOENT && mkdirat(fd, part, 0777) == 0)
            next = openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (slash)
            *slash = '/';
        close(fd);
        if (next < 0)
            return -1;
        fd = next;
        if (!slash) {
            *leaf = part;
            return fd;
        }
        part = slash + 1;
    }
}

static int write_all(int fd, const unsigned char* data, size_t length) {
    while (length > 0) {
        /* Short writes are resumed and EINTR retried; a write that returns 0 counts as a failure
           so the loop cannot spin. */
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        data += n;
        length -= (size_t)n;
    }
    return 0;
}

static const char* copy_stored(int out, const unsigned char* in, const SfxEntry* entry, uLong* crc) {
    if (entry->packedSize != entry->unpackedSize)
        return "rozmiary danych się nie zgadzają";
    for (uint64_t done = 0; done < entry->packedSize;) {
        /* Steps of at most CHUNK keep the length passed to crc32 within its 32-bit uInt. */
        size_t step = entry->packedSize - done < CHUNK ? (size_t)(entry->packedSize - done) : CHUNK;
        if (write_all(out, in + done, step) != 0)
            return strerror(errno);
        *crc = crc32(*crc, in + done, (uInt)step);
        done += step;
    }
    return NULL;
}

/* Inflates into the file, stopping as soon as the output would pass the declared size. */
static const char* inflate_to(int out, const unsigned char* in, const SfxEntry* entry, uLong* crc) {
    /* The output buffer is static, so only one inflation may run at a time. */
    static unsigned char buffer[CHUNK];
    z_stream z;
    memset(&z, 0, sizeof z);
    /* Negative window bits select raw deflate data, with no zlib header or trailer. */
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return "brak pamięci";
    z.next_in = (Bytef*)in;
    uint64_t unread = entry->packedSize;
    uint64_t produced = 0;
    const char* failure = NULL;
    for (;;) {
        if (z.avail_in == 0 && unread > 0) {
            /* zlib's input count is 32 bits wide, so packed data larger than INPUT_STEP is fed in
               portions. */
            z.avail_in = unread < INPUT_STEP ? (uInt)unread : INPUT_STEP;
            unread -= z.avail_in;
        }
        z.next_out = buffer;
        z.avail_out = CHUNK;
        int status = inflate(&z, Z_NO_FLUSH);
        size_t have = CHUNK - z.avail_out;
        produced += have;
        /* The size check comes before the write, so bytes past the declared size never reach the
           file. With a declared size of 100 and a first chunk of 150 bytes, nothing is written and
           the entry fails. */
        if (produced > entry->unpackedSize) {
            failure = "więcej danych niż zadeklarowano";
            break;
        }
        if (have && write_all(out, buffer, have) != 0) {
            failure = strerror(errno);
            break;
        }
        *crc = crc32(*crc, buffer, (uInt)have);
        if (status == Z_STREAM_END)
            break;
        /* Any status but Z_OK ends the loop, including Z_BUF_ERROR when the input runs out before
           the stream's end. */
        if (status != Z_OK) {
            failure = "uszkodzone dane skompresowane";
            break;
        }
    }
    inflateEnd(&z);
    if (!failure && produced != entry->unpackedSize)
        failure = "mniej danych niż zadeklarowano";
    return failure;
}

static time_t dos_time(uint32_t dosDateTime) {
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    /* Decodes the packed DOS date and time: seconds in two-second units, months counted from 1 and
       years from 1980, read as local time. tm_isdst -1 lets mktime work out daylight saving time
       itself. */
    tm.tm_sec = (int)(dosDateTime & 0x1F) * 2;
    tm.tm_min = (int)(dosDateTime >> 5) & 0x3F;
    tm.tm_hour = (int)(dosDateTime >> 11) & 0x1F;
    tm.tm_mday = (int)(dosDateTime >> 16) & 0x1F;
    tm.tm_mon = (int)((dosDateTime >> 21) & 0x0F) - 1;
    tm.tm_year = (int)((dosDateTime >> 25) & 0x7F) + 80;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

static int open_temp(int dirFd, char* name, size_t capacity) {
    /* The counter persists across calls, so each attempt in a run tries a fresh name. */
    static unsigned counter;
    for (int attempt = 0; attempt < 100; ++attempt) {
        snprintf(name, capacity, ".dremlox-%ld-%u", (long)getpid(), counter++);
        /* The temporary file sits in the target folder itself, so the later renameat stays within
           one filesystem. O_EXCL with O_NOFOLLOW never reuses or follows an existing name, and
           only EEXIST leads to another attempt. */
        int fd = openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/* Decides, by the overwrite rule, whether an existing file may be replaced. */
static int may_overwrite(SfxExtractor* extractor, const char* shown) {
    switch (extractor->overwriteMode) {
    case SFX_OVERWRITE_ALWAYS:
        return 1;
    case SFX_OVERWRITE_NEVER:
        return 0;
    default:
        switch (term_ask_overwrite(shown)) {
        case TERM_YES:
            return 1;
        /* "All" and "none" change the extractor's mode, so later files are decided without asking;
           any other answer refuses only this file. */
        case TERM_ALL:
            extractor->overwriteMode = SFX_OVERWRITE_ALWAYS;
            return 1;
        case TERM_NONE:
            extractor->overwriteMode = SFX_OVERWRITE_NEVER;
            return 0;
        default:
            return 0;
        }
    }
}

/* Writes one file entry: temporary name, checks, then the rename into place. */
static const char* write_file(SfxExtractor* extractor, int dirFd, const char* leaf, const SfxEntry* entry,
                              const unsigned char* data, mode_t mode) {
    char tempName[64];
    int out = open_temp(dirFd, tempName, sizeof tempName);
    if (out < 0)
        return strerror(errno);
    uLong crc = crc32(0, Z_NULL, 0);
    const char* failure =
        entry->method == 0 ? copy_stored(out, data, entry, &crc) : inflate_to(out, data, entry, &crc);
    if (!failure && crc != entry->crc)
        failure = "błędna suma CRC";
    if (!failure) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = dos_time(entry->dosDateTime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        /* The mode given here is limited to permission bits by extract_checked; the umask is
           applied by hand because fchmod ignores it. The results of fchmod and futimens are not
           checked. */
        fchmod(out, mode & ~extractor->umask);
        futimens(out, times);
    }
    /* A failing close is reported too, because a delayed write error can surface only there. */
    if (close(out) != 0 && !failure)
        failure = strerror(errno);
    /* renameat replaces an existing file at `leaf` in one step; on any failure the temporary file
       is removed, leaving the old file untouched. */
    if (!failure && renameat(dirFd, tempName, dirFd, leaf) != 0)
        failure = strerror(errno);
    if (failure)
        unlinkat(dirFd, tempName, 0);
    return failure;
}

/* Extracts one entry; returns why it failed, or NULL (also for a folder and for a file kept). */
static const char* extract_checked(SfxExtractor* extractor, const SfxArchive* archive, size_t index,
                                   const char* shown) {
    const SfxEntry* entry = &archive->entries[index];
    char path[MAX_PATH_BYTES];
    int isDir;
    if (clean_name(entry, path, sizeof path, &isDir) != 0)
        return "niebezpieczna lub pusta nazwa";

    /* The upper 16 bits of the external attributes hold a Unix mode only when the entry was made
       on a Unix host; otherwise no mode is assumed. */
    unsigned unixMode = (entry->versionMadeBy >> 8) == HOST_UNIX ? entry->externalAttributes >> 16 : 0;
    if (S_ISLNK(unixMode))
        return "dowiązanie symboliczne";
    /* Folder entries end before the encryption, method and overlap checks, since they carry no
       data. */
    if (isDir || S_ISDIR(unixMode)) {
        char* leaf;
        int fd = open_folders(extractor->destFd, path, 1, &leaf);
        if (fd < 0)
            return "nie można utworzyć folderu";
        close(fd);
        return NULL;
    }
    /* Bit 0 of the general purpose flags marks an encrypted entry; only stored (0) and deflated
       (8) data are handled. */
    if (entry->flags & 1)
        return "plik zaszyfrowany";
    if (entry->method != 0 && entry->method != 8)
        return "nieobsługiwana metoda kompresji";
    uint64_t dataStart;
    if (locate_data(archive, entry, &dataStart) != 0)
        return "uszkodzony nagłówek lokalny";
    if (extractor->unsafe[index])
        return "dane nakładają się na inny plik";

    char* leaf;
    int dirFd = open_folders(extractor->destFd, path, 0, &leaf);
    if (dirFd < 0)
        return "ścieżka prowadzi przez dowiązanie lub nie da się jej utworzyć";
    struct stat existing;
    /* AT_SYMLINK_NOFOLLOW examines a link at the leaf itself; a link there counts as an existing
       file, and the rename replaces the link, not its target. */
    if (fstatat(dirFd, leaf, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            close(dirFd);
            return "istnieje folder o tej nazwie";
        }
        if (!may_overwrite(extractor, shown)) {
            close(dirFd);
            printf("  pozostawiono istniejący: %s\n", shown);
            extractor->kept++;
            return NULL;
        }
    }
    /* Only the permission bits are taken, and 0666 is used when the archive gives none. */
    mode_t mode = unixMode & 0777 ? (mode_t)(unixMode & 0777) : 0666;
    const char* failure = write_file(extractor, dirFd, leaf, entry, archive->data + dataStart, mode);
    close(dirFd);
    if (!failure) {
        printf("  %s\n", shown);
        extractor->extracted++;
    }
    return failure;
}

void sfx_extract_entry(SfxExtractor* extractor, const SfxArchive* archive, size_t index) {
    char shown[MAX_PATH_BYTES];
    /* The display name is made first, so every message about the entry, failure or not, shows the
       same text with control bytes replaced. */
    sfx_display_name(&archive->entries[index], shown, sizeof shown);
    const char* failure = extract_checked(extractor, archive, index, shown);
    if (failure) {
        fprintf(stderr, "  pominięto: %s (%s)\n", shown, failure);
        extractor->failed++;
    }
}
