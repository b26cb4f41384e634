/* The command-language functions that the editor exports to extension libraries: hash tables,
 * the expression evaluator with its variables, and events.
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

enum {
  HASH_NO_VAL = 0,
  HASH_IGN_CASE = 1, /* keys compare and hash without regard to ASCII case */
  HASH_ALPHA = 2     /* each bucket is kept in ascending key order */
};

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

enum {
  EVENT_NORMAL = 0,
  EVENT_FIRST = 1,
  EVENT_LAST = 2,
  EVENT_ONLY = 4, /* FIRST and LAST together mean ONLY */
  EVENT_PERMANENT = 8
};

enum {
  EVENT_USR_OFFSET = 0,
  EVENT_SYS_OFFSET = 0x400,
  EVENT_NCMOUSE_PRESS = 0x400,
  EVENT_KEY_UNASSIGNED = 0x401,
  EVENT_KEY_PRESSED = 0x402,
  EVENT_INSERT_CHAR = 0x403,
  EVENT_CHAR_INSERTED = 0x404,
  EVENT_INSERT_EOL = 0x405,
  EVENT_EOL_INSERTED = 0x406,
  EVENT_INVALID_RESPONSE = 0x407,
  EVENT_BUFFER_CREATED = 0x408,
  EVENT_BUFFER_DELETE = 0x409,
  EVENT_BUFFER_CURRENT = 0x40A,
  EVENT_BUFFER_UNCURRENT = 0x40B,
  EVENT_WINDOW_CURRENT = 0x40C,
  EVENT_WINDOW_UNCURRENT = 0x40D,
  EVENT_READY_TO_READ = 0x40E,
  EVENT_FILE_READ = 0x40F,
  EVENT_READY_TO_WRITE = 0x410,
  EVENT_BUFFER_SAVED = 0x411,
  EVENT_TMP_SPACE_FULL = 0x412,
  EVENT_EXIT_SHUTDOWN = 0x413,
  EVENT_EDIT_READ_ONLY = 0x414,
  EVENT_AUTO_INDENT = 0x415,
  EVENT_LINES_INSERTED = 0x416,
  EVENT_LINES_DELETED = 0x417,
  EVENT_BUFFER_CLEARED = 0x418,
  EVENT_FILENAME_CHANGED = 0x419,
  EVENT_LINES_CHANGED = 0x41D,
  EVENT_BUFFER_RELOADED = 0x41E,
  EVENT_NEW_WINDOW_DISPLAYED = 0x41F,
  EVENT_NEW_EDITFILE = 0x420,
  EVENT_COLORS_CHANGED = 0x421,
  EVENT_SAVE_BUFFER = 0x422,
  EVENT_INVALID_FILENAME = 0x423,
  EVENT_WINDOW_CLOSING = 0x424,
  EVENT_PROCESS_BEGIN = 0x425,
  EVENT_WINDOW_SIZE = 0x426,
  EVENT_UNLOAD_DLL = 0x427,
  EVENT_RIBBON_RESIZE = 0x428,
  EVENT_RIBBON_BUTTON_MOVE = 0x429,
  EVENT_DIRECTORY_CHANGE = 0x42A,
  EVENT_WINDOW_DISPLAY = 0x42B,
  EVENT_EXEC_COMPLETE = 0x42C,
  EVENT_SEARCH_MATCH = 0x42D,
  EVENT_APPACTIVATE = 0x42E,
  EVENT_SHELL_EXEC = 0x42F,
  EVENT_BUFFER_SAVE_REOPENED = 0x42F
};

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

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_COMMAND_H */
