/* Shared definitions of Velquill's public headers: the visibility of exported functions and the
 * handle and position types that extension libraries see. */
#ifndef VELQUILL_API_H
#define VELQUILL_API_H

#include <stdint.h>

/* The named constants (flag bits, event numbers, type codes), generated from the editor's
 * definition of its built-ins. */
#include "velquill/constants.h"

#ifdef __cplusplus
#define VQ_EXTERN_C extern "C"
#else
#define VQ_EXTERN_C
#endif

/* Marks a function the editor exports to extension libraries. */
#define VQ_API VQ_EXTERN_C __attribute__((visibility("default")))

/* A position in a buffer's text: low 32 bits the block number, high 32 bits the offset in it. */
typedef int64_t TextPos;

/* A buffer handle: the address of the buffer's record. Null means none (or, for most Buf
 * functions, the current buffer). */
typedef struct BufferRecord* HBUFFER;

#endif
