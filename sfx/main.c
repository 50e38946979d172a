/* Dremlox: the self-extractor stub. A self-extracting program is this program followed by a settings
 * header and a ZIP archive; run, it finds both in its own file (/proc/self/exe), shows the start-up
 * message, extracts into the default folder (asking on the terminal where the settings say so) and
 * runs the stored command line when asked to.
 *
 * Questions go to the controlling terminal. Without one nothing is asked: the archive is extracted,
 * existing files are kept unless the overwrite mode is "always", and the command line runs only with
 * the auto-run option.
 *
 * Usage: Dremlox.exe [-d FOLDER]   (-d extracts into FOLDER without asking for it)
 * Exit status: 0 all extracted, 1 some entries failed, 2 no usable archive, 3 cancelled. */
#include "SfxExtract.h"
#include "SfxLayout.h"
#include "SfxTerminal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

enum { EXIT_ALL_DONE = 0, EXIT_SOME_FAILED = 1, EXIT_NO_ARCHIVE = 2, EXIT_CANCELLED = 3 };

#define STYLE_OK_CANCEL 0x41
#define STYLE_YES_NO 0x24
#define MAX_WORDS 128

typedef struct {
    const unsigned char* data;
    size_t size;
} Mapping;

static int map_file(const char* path, Mapping* mapping) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    int result = -1;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* p = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            mapping->data = p;
            mapping->size = (size_t)st.st_size;
            result = 0;
        }
    }
    close(fd);
    return result;
}

/* The detached layout keeps the archive in a file beside the program; its name is stored upper-cased,
 * so the folder is searched without regard to case. */
static int map_detached(const char* name, Mapping* mapping) {
    char folder[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (n <= 0)
        return -1;
    folder[n] = '\0';
    char* slash = strrchr(folder, '/');
    if (slash)
        slash[1] = '\0';
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    int result = -1;
    for (struct dirent* e; (e = readdir(dir)) != NULL;) {
        if (strcasecmp(e->d_name, name) == 0) {
            char path[PATH_MAX + 256];
            snprintf(path, sizeof path, "%s%s", folder, e->d_name);
            result = map_file(path, mapping);
            break;
        }
    }
    closedir(dir);
    return result;
}

/* Shows the start-up message in its style; returns 0 when the user declines to go on. */
static int show_message(const SfxSettings* settings) {
    if (!settings->message[0])
        return 1;
    printf("%s\n", settings->message);
    fflush(stdout);
    if (settings->messageStyle == STYLE_OK_CANCEL)
        return term_ask_yes_no("Kontynuować?", 1);
    if (settings->messageStyle == STYLE_YES_NO)
        return term_ask_yes_no("Tak czy nie?", 1);
    return 1;
}

static void expand_home(char* path, size_t capacity) {
    const char* home = getenv("HOME");
    if (path[0] != '~' || (path[1] != '/' && path[1] != '\0') || !home)
        return;
    char expanded[PATH_MAX];
    snprintf(expanded, sizeof expanded, "%s%s", home, path + 1);
    strncpy(path, expanded, capacity - 1);
    path[capacity - 1] = '\0';
}

/* Makes the destination folder and its parents (the user chose this path: links in it are fine). */
static int open_destination(char* path) {
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        mkdir(path, 0777);
        *p = '/';
    }
    mkdir(path, 0777);
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

/* Marks the entries to extract: all, or those the user names by number ("1,3-5"). */
static void choose_entries(const SfxArchive* archive, unsigned char* chosen, int ask) {
    memset(chosen, 1, archive->entryCount);
    if (!ask || !term_interactive())
        return;
    for (size_t i = 0; i < archive->entryCount; ++i) {
        char shown[512];
        char line[600];
        sfx_display_name(&archive->entries[i], shown, sizeof shown);
        snprintf(line, sizeof line, "%4zu  %s\n", i + 1, shown);
        term_print(line);
    }
    char answer[1024] = "";
    term_ask_text("Numery plików do rozpakowania (np. 1,3-5; puste = wszystkie)", answer, sizeof answer);
    if (!answer[0])
        return;
    memset(chosen, 0, archive->entryCount);
    for (char* p = answer; *p;) {
        char* end;
        unsigned long first = strtoul(p, &end, 10);
        unsigned long last = first;
        if (end == p) {
            ++p;
            continue;
        }
        p = end;
        if (*p == '-') {
            last = strtoul(p + 1, &end, 10);
            p = end;
        }
        for (unsigned long i = first; i <= last && i <= archive->entryCount; ++i)
            if (i > 0)
                chosen[i - 1] = 1;
    }
}

/* Splits the command line into words without a shell: blanks separate, '...' and "..." group, a
 * backslash outside single quotes takes the next character literally. Returns the word count. */
static int split_words(const char* line, char* storage, char** words) {
    int count = 0;
    char* out = storage;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p || count == MAX_WORDS - 1)
            break;
        words[count++] = out;
        char quote = 0;
        for (; *p && (quote || (*p != ' ' && *p != '\t')); ++p) {
            if (!quote && (*p == '\'' || *p == '"'))
                quote = *p;
            else if (quote && *p == quote)
                quote = 0;
            else if (*p == '\\' && quote != '\'' && p[1])
                *out++ = *++p;
            else
                *out++ = *p;
        }
        *out++ = '\0';
    }
    words[count] = NULL;
    return count;
}

/* Runs the command line in the destination folder and waits for it. */
static void run_command(const char* commandLine, int destFd) {
    char storage[SFX_SHOWN_TEXT_MAX * 2];
    char* words[MAX_WORDS];
    if (split_words(commandLine, storage, words) == 0)
        return;
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        if (fchdir(destFd) != 0)
            _exit(127);
        execvp(words[0], words);
        fprintf(stderr, "Nie można uruchomić %s: %s\n", words[0], strerror(errno));
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
}

static int usage(void) {
    fputs("Użycie: Dremlox.exe [-d FOLDER]\n", stderr);
    return EXIT_NO_ARCHIVE;
}

int main(int argc, char** argv) {
    const char* destArg = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-d") == 0 && i + 1 < argc)
            destArg = argv[++i];
        else
            return usage();
    }

    Mapping self;
    if (map_file("/proc/self/exe", &self) != 0) {
        fprintf(stderr, "Nie można odczytać programu: %s\n", strerror(errno));
        return EXIT_NO_ARCHIVE;
    }
    SfxArchive archive;
    const char* error = NULL;
    if (sfx_archive_open(&archive, self.data, self.size, &error) != 0) {
        fprintf(stderr, "Dremlox: %s\n", error);
        return EXIT_NO_ARCHIVE;
    }
    SfxSettings settings;
    sfx_read_settings(self.data, archive.zipStart, &settings);
    if (settings.options & SFX_OPT_DETACHED) {
        Mapping detached;
        sfx_archive_free(&archive);
        if (map_detached(settings.detachedName, &detached) != 0 ||
            sfx_archive_open(&archive, detached.data, detached.size, &error) != 0) {
            fprintf(stderr, "Dremlox: nie można odczytać archiwum %s\n", settings.detachedName);
            return EXIT_NO_ARCHIVE;
        }
    }

    term_open();
    if (settings.caption[0])
        printf("%s\n\n", settings.caption);
    if (!show_message(&settings)) {
        sfx_archive_free(&archive);
        return EXIT_CANCELLED;
    }

    char dest[PATH_MAX];
    const char* initial = destArg                    ? destArg
                          : settings.defaultDir[0]   ? settings.defaultDir
                          : settings.fallbackPath[0] ? settings.fallbackPath
                                                     : ".";
    snprintf(dest, sizeof dest, "%s", initial);
    if (!destArg)
        term_ask_text("Folder docelowy", dest, sizeof dest);
    expand_home(dest, sizeof dest);
    int destFd = open_destination(dest);
    if (destFd < 0) {
        fprintf(stderr, "Nie można utworzyć folderu %s: %s\n", dest, strerror(errno));
        sfx_archive_free(&archive);
        return EXIT_NO_ARCHIVE;
    }

    unsigned char* chosen = malloc(archive.entryCount ? archive.entryCount : 1);
    unsigned mode = settings.overwriteMode <= SFX_OVERWRITE_ASK ? settings.overwriteMode : SFX_OVERWRITE_ASK;
    if (mode == SFX_OVERWRITE_ASK && (settings.options & SFX_OPT_HIDE_OVERWRITE))
        mode = SFX_OVERWRITE_NEVER;
    SfxExtractor extractor;
    if (!chosen || sfx_extractor_init(&extractor, &archive, destFd, mode) != 0) {
        fputs("Brak pamięci\n", stderr);
        free(chosen);
        sfx_archive_free(&archive);
        return EXIT_NO_ARCHIVE;
    }
    choose_entries(&archive, chosen, settings.options & SFX_OPT_ASK_FILES);
    for (size_t i = 0; i < archive.entryCount; ++i)
        if (chosen[i])
            sfx_extract_entry(&extractor, &archive, i);

    char command[SFX_SHOWN_TEXT_MAX * 2];
    snprintf(command, sizeof command, "%s", settings.commandLine);
    if (settings.options & SFX_OPT_ASK_CMDLINE)
        term_ask_text("Polecenie do uruchomienia", command, sizeof command);
    if (command[0] && !extractor.failed &&
        ((settings.options & SFX_OPT_AUTORUN) ||
         (term_interactive() && term_ask_yes_no("Uruchomić polecenie?", 0))))
        run_command(command, destFd);

    if (extractor.failed)
        fprintf(stderr, "Nie rozpakowano plików: %u\n", extractor.failed);
    if (!(settings.options & SFX_OPT_NO_SUCCESS_MSG) && !extractor.failed)
        printf("Rozpakowano plików: %u do folderu %s\n", extractor.extracted, dest);
    sfx_extractor_free(&extractor);
    sfx_archive_free(&archive);
    free(chosen);
    close(destFd);
    term_close();
    return extractor.failed ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
}
