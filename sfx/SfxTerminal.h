/* Questions to the user on the controlling terminal (/dev/tty), so that they work whatever stdin and
 * stdout are redirected to. Without a terminal nothing is asked and every question gets its default
 * answer. */
#ifndef SFX_TERMINAL_H
#define SFX_TERMINAL_H

#include <stddef.h>

/* Opens the terminal; returns 1 when questions can be asked. */
int term_open(void);
int term_interactive(void);
void term_close(void);

/* Shows `text` on the terminal (nothing without one). */
void term_print(const char* text);

/* Asks a yes/no question; `defaultYes` is the answer to an empty line and without a terminal. */
int term_ask_yes_no(const char* question, int defaultYes);

/* Asks for a line of text showing `current`; an empty answer (or no terminal) keeps `current`. */
void term_ask_text(const char* question, char* current, size_t capacity);

/* The answer to "overwrite?": one file or all / none of the following ones. */
typedef enum { TERM_YES, TERM_NO, TERM_ALL, TERM_NONE } TermOverwriteAnswer;
TermOverwriteAnswer term_ask_overwrite(const char* name);

#endif
