/* Text storage: the position iterator over the current buffer's text, and the block store's
 * exported switches. Character codes: 0-255 a byte, 256 the end of the text, 257 an LF line end,
 * 258 the CR of a CR-LF pair. Strings returned as new strings are freed with StrFree. */
#ifndef VELQUILL_STORAGE_H
#define VELQUILL_STORAGE_H

#include "velquill/api.h"

/* Position iterator (one for the whole program; any call may move it). */
VQ_API int _PosInit(int offset);
VQ_API int _PosNextLine(int count);
VQ_API int _PosPrevLine(int count);
VQ_API int _PosNextChar(void);
VQ_API int _PosNextCharNL(void);
VQ_API int _PosPrevChar(void);
VQ_API int _PosPrevCharNL(void);
VQ_API int _PosCurrentChar(void);
VQ_API int _PosCurrentCharNL(void);
VQ_API int _PosQColor(void);
VQ_API int _PosQOffset(void);
VQ_API int _PosQLine(void);

/* Reading the current buffer at its current position. */
VQ_API int BufReadChar(void);
VQ_API char* BufReadStr(int count);
VQ_API int BufQLineLength(void);
VQ_API int BufQOffset(void);

/* Block store switches. */
VQ_API void SysSwapBlocks(int count);
VQ_API int SysSetFileLocking(int count);

#endif
