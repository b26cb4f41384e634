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

/* --- Search and replace in the current buffer -------------------------------------------------
 * The current search flags word (SEARCH_ constants; initially SEARCH_FORWARD) is what the search
 * functions use when they are called without flags. Each SrchSet function sets (on non-zero) or
 * clears its bit when given an argument and answers the bit's previous state (1 or 0). */
VQ_API int SrchSetCase(int on);
VQ_API int SrchSetFwd(int on);
VQ_API int SrchSetGlobal(int on);
VQ_API int SrchSetPrompt(int on);
VQ_API int SrchSetRegex(int on);
VQ_API int SrchSetSelection(int on);
VQ_API int SrchSetWrap(int on);
/* Replaces the whole word when given an argument; answers the word afterwards. */
VQ_API uint32_t SrchSetFlags(uint32_t flags);
VQ_API uint32_t SrchQFlags(void);

/* Finds `pattern` from the cursor (from the selection's edge with SEARCH_SELECTION) and moves
 * the cursor to the match (to its "\c" place when the pattern has one). Returns 0 when nothing is
 * found; otherwise 1 plus the characters from the new cursor place to the match's last character
 * (a line end counts one), and 1 for an empty match. `length` (direct calls only) receives the
 * match length in characters, 0 for an empty match or none. A bad regular expression raises
 * error 1034 and nothing moves. */
VQ_API int SrchFind(const char* pattern, uint32_t flags, int32_t* length);
/* Replaces matches of `pattern` with `replacement` (expanded with SEARCH_REGEX: "\1".."\9" a
 * group, "&" the match, "\n" a line end, other escapes as in patterns): the first match, every
 * match with SEARCH_GLOBAL, asking about each with SEARCH_PROMPT, only one with SEARCH_ONCE. The
 * whole run is one undo step. Returns the number of replacements, 0 when cancelled before any or
 * for an empty pattern, -1 when nothing matched. `length` (direct calls only) receives the length
 * of the last replacement text. */
VQ_API int SrchTranslate(const char* pattern, const char* replacement, uint32_t flags,
                         int32_t* length);

/* --- The same in strings ------------------------------------------------------------------------
 * StrMatch: the 1-based offset of the first match in `string` (of its "\c" place), 0 for none;
 * `length` (direct calls only) receives the match length. StrSub / StrGSub: a new string (free it
 * with StrFree) with the first / every match replaced (SEARCH_REGEX forced; "\n" gives CR LF), 0
 * when no string is given. */
VQ_API int StrMatch(const char* pattern, const char* string, uint32_t flags, int32_t* length);
VQ_API char* StrSub(const char* pattern, const char* replacement, const char* string,
                    uint32_t flags);
VQ_API char* StrGSub(const char* pattern, const char* replacement, const char* string,
                     uint32_t flags);

#endif
