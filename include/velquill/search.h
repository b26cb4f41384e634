/* Regular expressions for extension libraries: a pattern compiled once and freed by its owner.
 *
 * Syntax: a character stands for itself; "." any character but a line end; "[...]" a class
 * ("[^...]" negated, "a-z" a range, "]" first and "-" first or last stand for themselves, and a
 * negated class matches line ends unless it names "\n"); "^" and "$" the start and end of a line;
 * "(...)" a group; "*", "+" and "?" repeat the item before them; "|" separates alternatives;
 * "\" escapes the next character ("\n" line end, "\t", "\b", "\f", "\r", octal "\101", hex
 * "\x41"). SEARCH_IGCASE folds case, SEARCH_MAXIMAL makes repeats take the longest match first,
 * SEARCH_LOW_ALT_PRECEDENCE makes "|" bind two single items ("ab|cd" is a, b or c, then d). */
#ifndef VELQUILL_SEARCH_H
#define VELQUILL_SEARCH_H

#include "velquill/api.h"

/* A compiled regular expression. */
typedef struct RegexRecord* HREGEX;

/* Compiles `pattern` with the low twelve bits of `flags` (the SEARCH_ bits), for matching
 * forward. Returns the handle, or 0 when the pattern is invalid or missing. */
VQ_API HREGEX ReCompile(const char* pattern, uint32_t flags);
/* Frees a handle from ReCompile; 0 is ignored. */
VQ_API void ReFree(HREGEX handle);

#endif
