/* Strings and memory for extension libraries. Strings are zero-terminated byte strings from the
 * editor's small-object heap; every function that returns a new string gives it to the caller,
 * who frees it with StrFree. An empty result is the one shared empty string, which StrFree and
 * MemFree ignore (as they ignore null). */
#ifndef VELQUILL_UTIL_H
#define VELQUILL_UTIL_H

#include <stddef.h>

#include "velquill/api.h"

VQ_API char* StrNew(const char* s);
VQ_API char* StrNNew(const char* bytes, int n);
VQ_API char* StrAppend(char* s, const char* tail);
VQ_API char* StrNAppend(char* s, const char* tail, int n);
VQ_API char* StrAscii(int c);
VQ_API void StrFree(char* s);
VQ_API char* StrItoA(int value, int radix);
VQ_API char* StrLtrim(const char* s, const char* chars);
VQ_API char* StrTrim(const char* s, const char* chars);
VQ_API char* StrSubStr(const char* s, int start, int length);
VQ_API int StrSplitpath(const char* path, char** drive, char** dir, char** name, char** ext);

/* Memory from the small-object heap, zero-filled. Blocks handed out here are counted, so that a
 * library that forgets to free them can be noticed. */
VQ_API void* MemAlloc(unsigned size);
VQ_API void* MemCalloc(unsigned count, unsigned size);
VQ_API void* MemReAlloc(void* block, unsigned size);
VQ_API void MemFree(void* block);
VQ_API int MemNumAllocations(void);
VQ_API int MemSizeAllocations(void);

#endif
