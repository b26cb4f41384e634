/* System services that extension libraries use: the command line the editor was started with.
 *
 * All functions use C linkage and may be called from C or C++ extension code. */
#ifndef VELQUILL_SYSTEM_H
#define VELQUILL_SYSTEM_H

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of saved command-line arguments, the program itself included. */
VQ_API int SysQArgc(void);
/* Saved argument `index`: entry 0 is the program's full path, the others are the file names and
 * options the editor was given. Null for an index out of range. The text belongs to the editor. */
VQ_API const char* SysQArgv(int index);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_SYSTEM_H */
