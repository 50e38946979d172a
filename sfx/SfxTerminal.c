/*
 * Asks the user questions through one file-wide descriptor on /dev/tty: term_open sets it,
 * term_close releases it, and while it is -1 every function does nothing or returns its default
 * answer. Replies are read one byte at a time up to a newline, so any input after that line stays
 * unread.
 */
#include "SfxTerminal.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* -1 means no terminal, so term_open has to run before any question is asked. */
static int ttyFd = -1;

int term_open(void) {
    ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return ttyFd >= 0;
}

int term_interactive(void) {
    return ttyFd >= 0;
}

void term_close(void) {
    if (ttyFd >= 0)
        close(ttyFd);
    ttyFd = -1;
}

void term_print(const char* text) {
    if (ttyFd < 0)
        return;
    size_t left = strlen(text);
    /* write may take only part of the text, so the loop continues from where it stopped; an error
       or a zero-byte write drops the rest. */
    while (left > 0) {
        ssize_t n = write(ttyFd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= (size_t)n;
    }
}

/* Reads one line without its end; returns -1 at the end of input. Bytes past `capacity` are dropped. */
static int read_line(char* line, size_t capacity) {
    size_t length = 0;
    for (;;) {
        char ch;
        ssize_t n = read(ttyFd, &ch, 1);
        if (n <= 0) {
            line[length] = '\0';
            /* End of input after some bytes still returns that partial line; -1 comes only when
               nothing was read. */
            return length ? 0 : -1;
        }
        if (ch == '\n')
            break;
        if (length + 1 < capacity)
            line[length++] = ch;
    }
    line[length] = '\0';
    return 0;
}

int term_ask_yes_no(const char* question, int defaultYes) {
    if (ttyFd < 0)
        return defaultYes;
    for (;;) {
        term_print(question);
        term_print(defaultYes ? " [T/n] " : " [t/N] ");
        char line[16];
        /* An empty line or end of input takes the default; any other unrecognised reply asks
           again. */
        if (read_line(line, sizeof line) < 0 || line[0] == '\0')
            return defaultYes;
        if (strchr("tTyY", line[0]))
            return 1;
        if (strchr("nN", line[0]))
            return 0;
    }
}

void term_ask_text(const char* question, char* current, size_t capacity) {
    if (ttyFd < 0)
        return;
    term_print(question);
    term_print(" [");
    term_print(current);
    term_print("]: ");
    char line[4096];
    if (read_line(line, sizeof line) == 0 && line[0] != '\0') {
        strncpy(current, line, capacity - 1);
        current[capacity - 1] = '\0';
    }
}

TermOverwriteAnswer term_ask_overwrite(const char* name) {
    if (ttyFd < 0)
        return TERM_NO;
    for (;;) {
        term_print("Plik \"");
        term_print(name);
        term_print("\" już istnieje. Zastąpić? [t]ak, [n]ie, [w]szystkie, ż[a]dnego: ");
        char line[16];
        /* End of input answers no; an empty or unknown reply repeats the question. */
        if (read_line(line, sizeof line) < 0)
            return TERM_NO;
        switch (line[0]) {
        case 't':
        case 'T':
        case 'y':
        case 'Y':
            return TERM_YES;
        case 'n':
        case 'N':
            return TERM_NO;
        case 'w':
        case 'W':
            return TERM_ALL;
        case 'a':
        case 'A':
            return TERM_NONE;
        default:
            break;
        }
    }
}
