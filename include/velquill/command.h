/* The command-language functions that the editor exports to extension libraries: hash tables,
 * the expression evaluator with its variables, events, and the command interpreter.
 *
 * All functions use C linkage and may be called from C or C++ extension code. */
#ifndef VELQUILL_COMMAND_H
#define VELQUILL_COMMAND_H

#include <stddef.h>
#include <stdint.h>

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Hash tables ------------------------------------------------------------------------------
 * A table maps byte-string keys to a fixed-size value area. An entry is identified by the address
 * of its value area; the value area is zero-filled when the entry is created and aligned for any
 * scalar type. Every entry carries a reference count. */

/* Table flags: HASH_IGN_CASE (keys compare and hash without regard to ASCII case), HASH_ALPHA
 * (each bucket is kept in ascending key order); the values are in velquill/constants.h. */

typedef struct HashTable* HHASHTABLE;

/* Called with the value address of an entry just before the entry is freed. */
typedef void (*HashFreeProc)(void* value);

/* A new table, or null when the bucket count is 0. */
VQ_API HHASHTABLE HashCreateTable(uint32_t buckets, uint32_t valueSize, uint32_t flags);
/* The value address of the entry with this key, or null (also for a null table or key, or a
 * zero length). */
VQ_API void* HashFindEntry(HHASHTABLE table, const char* key, uint32_t length);
/* Finds the entry and adds a reference, or inserts a new one with one reference and a zeroed
 * value. Null for a null table or key or a zero length. */
VQ_API void* HashGetEntry(HHASHTABLE table, const char* key, uint32_t length);
/* Removes one reference; when none is left, unlinks the entry, calls `proc` (if any) with the
 * value address and frees it. 0 when the entry was found, -1 when it was not found or an argument
 * is null, -2 when its count was already 0. */
VQ_API int HashDeleteEntry(HHASHTABLE table, void* value, HashFreeProc proc);
/* Frees every entry (calling `proc` with each value address first); the table stays. */
VQ_API void HashClearTable(HHASHTABLE table, HashFreeProc proc);
/* Clears and frees the table. */
VQ_API void HashDeleteTable(HHASHTABLE table, HashFreeProc proc);
/* Starts the one global enumeration of keys beginning with `prefix` (case-insensitive; null or
 * empty matches every key) and returns the first, or null. A null table enumerates the names of
 * every callable function. A returned key stays valid while its entry lives. */
VQ_API const char* HashFindFirst(HHASHTABLE table, const char* prefix);
/* The next key of the enumeration, or null at its end. */
VQ_API const char* HashFindNext(void);

/* ---- Expression evaluator and variables -------------------------------------------------------
 * Integer expressions over 32-bit wrapping arithmetic, with named variables (the preset constants
 * and whatever extensions define). */

enum {
  EVAL_OK = 0,
  EVAL_SYNTAX = 1,          /* a character or word that is not a token, a lone '=', a bad number */
  EVAL_EXTRA_OPERAND = 2,   /* operands left over: an operator is missing */
  EVAL_MISSING_OPERAND = 3, /* an operand is missing, also for an empty expression */
  EVAL_PARENTHESES = 4,     /* unbalanced parentheses */
  EVAL_TOO_COMPLEX = 5,     /* more than 100 operands or 100 operators waiting */
  EVAL_NULL_ARGUMENT = 7
};

/* Evaluates `text` into *result (0 on failure) and returns one of the EVAL_ codes. */
VQ_API int EvalExpression(const char* text, int32_t* result);
/* Defines or redefines a variable (adding a reference); 0 for a null name, else 1. The name ends
 * at the first white-space character. */
VQ_API int EvalStrAdd(const char* name, int32_t value);
/* Removes one reference; 1 when the name existed. */
VQ_API int EvalStrDel(const char* name);
/* The variable's value, 0 for an undefined or null name. */
VQ_API int32_t EvalQStrValue(const char* name);
VQ_API int EvalQStrDefined(const char* name);

/* ---- Events -----------------------------------------------------------------------------------
 * Numbered events with ordered handler lists, filters and a queue of deferred events. */

/* Registration flags EVENT_NORMAL, EVENT_FIRST, EVENT_LAST, EVENT_ONLY (FIRST and LAST together
 * mean ONLY), EVENT_PERMANENT, and the event numbers EVENT_...: see velquill/constants.h. */

/* The handle of one registered handler. */
typedef struct EventHandler* HEVENT;

/* A procedure handler: receives the event and its data; its answer is ORed into the trigger's
 * result (non-zero refuses or consumes, depending on the event). */
typedef intptr_t (*EventProc)(uint32_t event, intptr_t data);

/* A filter sees every event before the handlers. Bits of its answer: 0x1 decides (with 0x2 as the
 * trigger's result) that the handlers are not run; 0x4 decides (with 0x8 meaning "not if already
 * queued") that the event is queued; 0x10 stops the calls of further filters. */
typedef uint32_t (*EventFilterProc)(uint32_t event, intptr_t data);

/* Removes a handler; -1 for an unknown or null handle. */
VQ_API int EventDeregister(HEVENT handler);
/* Clear or set the handler's disabled bit; -1 for an unknown or null handle. */
VQ_API int EventEnable(HEVENT handler);
VQ_API int EventDisable(HEVENT handler);
/* True when the handler is neither disabled nor hidden by another. */
VQ_API int EventQIsEnabled(HEVENT handler);
/* True when the event has at least one visible handler. */
VQ_API int EventQHandlerExists(uint32_t event);
/* Runs the filters and handlers of an event and returns the ORed answers. An event that is being
 * triggered already is not triggered again: the inner call returns 0. */
VQ_API intptr_t EventTrigger(uint32_t event, intptr_t data);
/* Installs a filter in front of the others. */
VQ_API void EventSetFilterProc(EventFilterProc proc);
/* Removes a filter; with a non-zero flag the queued events are triggered afterwards. True when
 * the filter was installed. */
VQ_API int EventRemoveFilterProc(EventFilterProc proc, int triggerQueued);
/* Triggers and removes the queued events in order. */
VQ_API void EventTriggerQueuedEvents(void);

/* ---- Command interpreter ----------------------------------------------------------------------
 * Every operation is a named function that a command string such as "BufInsertChar 48" or
 * "mylib:MyFunc 1, 2" runs: the name is looked up in the replacement table, then among the
 * built-ins, then among the functions extension libraries export, and the arguments are converted
 * by the function's declared parameter types. Argument slots and results are pointer-sized:
 * numeric types are 32-bit values widened, strings and handles full pointers. */

/* Type codes of a callable function's result and parameters (values in velquill/constants.h):
 *   ID_VOID       result only: no value
 *   ID_DWORD      unsigned 32-bit number; a quoted argument passes the text instead
 *   ID_STRING     pointer to NUL-terminated text
 *   ID_LSTRING    pointer to a text pointer
 *   ID_WORD       16-bit number (also ID_UINT)
 *   ID_LPVOID     untyped pointer
 *   ID_LONG       signed 32-bit number; a quoted argument passes the text instead
 *   ID_INT        signed number
 *   ID_SHORT      signed 16-bit number
 *   ID_KMAP       keymap handle
 *   ID_LPLONG     pointer to a 32-bit number
 *   ID_WIN        window handle
 *   ID_BUF        buffer handle
 *   ID_BOOL       truth value
 *   ID_ERRCODE    result only: a status value
 *   ID_ONESTRING  the whole rest of the argument text as one string */

/* Parses (once; the parsed form is cached) and runs a command string; the function's result, 0 on
 * failure. A string result is the function's own: new strings belong to the caller. */
VQ_API intptr_t LibFunctionExec(const char* command);
/* As LibFunctionExec, but the replacement table is bypassed, so that a replacement function can
 * run the function it replaces. */
VQ_API intptr_t LibFunctionExecOrig(const char* command);
/* Runs the function `name` with `count` argument values passed as they are (no conversion; a
 * count of 0 passes none). The replacement table is honoured. 0 when the name is null. */
VQ_API intptr_t LibFunctionExecArgs(const char* name, int count, const intptr_t* values);
/* 1 when the command string's function resolves, else 0 (also for a null or empty string). */
VQ_API int LibFunctionExists(const char* command);
/* Makes commands naming `name` run `replacement` instead (old entries replaced). 1, or 0 when
 * either is null. */
VQ_API int LibFunctionReplace(const char* name, const char* replacement);
/* The replacement name of `name`, or null. */
VQ_API const char* LibQReplacement(const char* name);

/* The number of arguments the command string gave the function that asks, when that function is
 * the one the innermost interpreter call invoked; -1 otherwise (a direct call by code). Missing
 * arguments are 0, an empty string, or the current buffer or window. */
VQ_API int ArgCount(void);
/* The result type code of the interpreter call that completed most recently. */
VQ_API int ArgReturnType(void);

/* Registers a command string as a handler of `event` with ordering flags; it runs with the event
 * and its data as its two arguments. Null when the command does not parse or the registration is
 * refused. */
VQ_API HEVENT EventRegister(uint32_t event, uint32_t flags, const char* command);

/* ---- Help on the built-in functions ---------------------------------------------------------- */

/* The help of the built-in function `name` (any case): "Name(type name, ...) -> result", a line
 * feed, and a sentence or two on what it does followed by a line feed. Writes at most size - 1
 * bytes of it and a NUL into `buffer` (nothing when the buffer is null or size is 0 or less) and
 * returns the length of the whole text without the NUL, so a caller can size its buffer; -1 when
 * no built-in has that name (also for a null name). */
VQ_API int BuiltinQHelp(const char* name, char* buffer, int size);
/* Enumerates the built-in functions in name order (ignoring case): the name after `name`, or the
 * first with a null or empty `name`; null after the last. `name` need not be a built-in's. The
 * text (the name in its exact case) belongs to the editor. */
VQ_API const char* BuiltinQNext(const char* name);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_COMMAND_H */
