/* Extraction of the archive's entries into one destination folder, under the same safety rules as the
 * program's decompressor: nothing is written outside the destination (a leading "/" or drive prefix
 * is dropped, a ".." component refuses the entry, no symbolic link below the destination is
 * followed), no setuid, setgid or sticky bit is set, a file is written under a temporary name and
 * renamed into place only after its size and CRC are checked, and a declared size is never used to
 * allocate memory. A bad entry is reported and skipped; the others go on. */
#ifndef SFX_EXTRACT_H
#define SFX_EXTRACT_H

#include "SfxLayout.h"

#include <sys/types.h>

typedef struct {
    int destFd;             /* the destination folder, opened */
    unsigned overwriteMode; /* SFX_OVERWRITE_*; ASK asks on the terminal, "no" without one */
    mode_t umask;
    unsigned extracted;
    unsigned kept; /* existing files left alone by the overwrite rule */
    unsigned failed;
    unsigned char* unsafe; /* per entry: its data overlaps another entry or the directory */
} SfxExtractor;

/* Prepares the extractor for `archive`; returns -1 without memory. */
int sfx_extractor_init(SfxExtractor* extractor, const SfxArchive* archive, int destFd,
                       unsigned overwriteMode);
void sfx_extractor_free(SfxExtractor* extractor);

/* Extracts entry `index`, reporting on stdout/stderr what happened to it. */
void sfx_extract_entry(SfxExtractor* extractor, const SfxArchive* archive, size_t index);

/* The entry's name as shown to the user (control bytes replaced), into `out`. */
void sfx_display_name(const SfxEntry* entry, char* out, size_t capacity);

#endif
