/* Marks, the position stack, selections, cursor movement, scraps and the clipboard: the exported
 * functions of the layer every interactive feature stands on. All act on the current buffer.
 * Mark identifiers are 16 bits: class bits MARK_LOCAL, MARK_GLOBAL, MARK_POSITION,
 * MARK_SELECTION or MARK_SYSTEM and an index; MARK_INVALID (0xFF) is none, and 0 and 0x2000 stand
 * for the cursor. Lines and columns are 1-based; a column is a display column. */
#ifndef VELQUILL_MARKS_H
#define VELQUILL_MARKS_H

#include "velquill/api.h"

/* Mark identifier classes MARK_... and selection types SELECTION_...: see velquill/constants.h. */

/* --- Marks ----------------------------------------------------------------------------------- */
VQ_API int MarkAllocLocal(void);
VQ_API int MarkAllocGlobal(void);
VQ_API int MarkCreateLocal(int index);
VQ_API int MarkCreateGlobal(int index);
/* A line or column of 0 means the cursor's; omitted ones count as 1. 0, or -1. */
VQ_API int MarkSet(int id, int line, int column);
VQ_API int MarkCopy(int to, int from);
VQ_API int MarkSwap(int a, int b);
VQ_API int MarkFree(int id);
VQ_API int MarkFreeAllLocal(void);
VQ_API int MarkFreeAllGlobal(void);
VQ_API int MarkGoto(int id);
/* -1, 0 or 1 as a lies before, at or after b; 0 when either does not exist. */
VQ_API int MarkCompare(int a, int b);
VQ_API int MarkQOrder(int a, int b);
/* Bytes (bytes non-zero) or characters (a CR LF pair counted once) between two marks of one
 * buffer. */
VQ_API int MarkQDistance(int a, int b, int bytes);
VQ_API int MarkQLine(int id);
VQ_API int MarkQColumn(int id);
VQ_API HBUFFER MarkQBufferHandle(int id);
VQ_API int MarkQInUse(int id);
VQ_API int MarkQType(int id);
VQ_API int MarkQIsLocal(int id);
VQ_API int MarkQIsGlobal(int id);
VQ_API int MarkQIsPosition(int id);
VQ_API int MarkQIsSelection(int id);
VQ_API int MarkQLocalCount(void);
VQ_API int MarkQGlobalCount(void);
VQ_API int MarkQNextLocal(void);
VQ_API int MarkQPrevLocal(void);
VQ_API int MarkQNextGlobal(void);
VQ_API int MarkQPrevGlobal(void);
/* With a non-zero classDefault, the default of the identifier's class; otherwise the mark's own
 * column adjustment (a mark that moves by byte offset with every change). */
VQ_API int MarkSetColumnAdjust(int id, int classDefault, int on);
VQ_API int MarkQColumnAdjust(int id, int classDefault);

/* --- The position stack ---------------------------------------------------------------------- */
VQ_API int MarkSavePos(void);
VQ_API int MarkRestorePos(void);
VQ_API int MarkDropPos(int count);
VQ_API int MarkDupPos(int count);
VQ_API int MarkRotatePos(void);
VQ_API int MarkSwapPos(int n);
VQ_API int MarkQPosDepth(void);
VQ_API int MarkQPosID(void);

/* --- Selections ------------------------------------------------------------------------------ */
/* What MarkGetSelInfo fills. */
typedef struct SelInfo {
  HBUFFER buffer;
  int32_t type;
  int32_t firstLine;
  int32_t firstColumn;
  int32_t lastLine;
  int32_t lastColumn;
} SelInfo;

VQ_API int MarkBeginSel(int type);
VQ_API int MarkEndSel(void);
VQ_API int MarkResumeSel(void);
VQ_API int MarkSwapSel(void);
VQ_API int MarkNormalizeSel(void);
VQ_API int MarkAdjustSel(void);
VQ_API int MarkRemoveSel(void);
VQ_API int MarkRemoveAllSel(void);
/* Form 0: the exclusive form, 1: the inclusive form. Returns the resulting type, 0 without a
 * selection. */
VQ_API int MarkGetSelInfo(SelInfo* record, int form);
/* A new string (free it with StrFree) with the selected text; null without a selection or when it
 * would need 32766 bytes or more. */
VQ_API char* MarkGetSelStr(const char* separator, const char* terminator);
VQ_API int MarkQSelSize(int bytes);
VQ_API int MarkQSelType(void);
VQ_API int MarkQIsSelOpen(void);
VQ_API int MarkQSelCount(void);
VQ_API int MarkQSelBeginID(void);
VQ_API int MarkQSelEndID(void);
/* Deletes the selected text (the cursor goes to its start) / writes it to a file. 0 or -1. */
VQ_API int BufDelSelection(void);
VQ_API int BufWriteSelection(const char* fileName);

/* --- Cursor movement: 1 when the cursor moved, 0 when it did not ----------------------------- */
VQ_API int MovUp(int count);
VQ_API int MovDown(int count);
VQ_API int MovLeft(int count);
VQ_API int MovRight(int count);
VQ_API int MovRel(int lines, int columns);
VQ_API int MovAbs(int line, int column);
VQ_API int MovToLine(int line);
VQ_API int MovToOffset(int offset);
VQ_API int MovTopBuf(void);
VQ_API int MovEOF(void);
VQ_API int MovHome(void);
VQ_API int MovEOL(void);
VQ_API int MovTopWin(void);
VQ_API int MovEndWin(void);
VQ_API int MovPageUp(void);
VQ_API int MovPageDown(void);
VQ_API int MovNextChar(int count);
VQ_API int MovPrevChar(int count);

/* --- Scraps and the clipboard ---------------------------------------------------------------- */
VQ_API int BufCopyToScrap(void);
VQ_API int BufAppendToScrap(void);
VQ_API int BufCutToScrap(void);
VQ_API int BufInsertScrap(void);
VQ_API int BufClearScrap(void);
VQ_API HBUFFER BufQScrapBuffer(void);
VQ_API int BufQScrapHasText(void);
VQ_API char* ScrapGetStr(void);
VQ_API int ScrapQType(void);
VQ_API int ScrapSetType(int type);
VQ_API int ScrapQCount(void);
VQ_API int ScrapSetCount(int count);
VQ_API int ScrapQCurrent(void);
VQ_API int ScrapSetCurrent(int index);
VQ_API int ScrapQNext(void);
VQ_API int ScrapQPrev(void);
VQ_API int ScrapNext(void);
VQ_API int ScrapPrev(void);
VQ_API int ScrapChange(int n);
VQ_API int ClipboardCopy(void);
VQ_API int ClipboardAppend(void);
VQ_API int ClipboardCut(void);
VQ_API int ClipboardPaste(void);
VQ_API char* ClipboardGetStr(void);
VQ_API int ClipboardErase(void);
VQ_API int ClipboardQHasText(void);
VQ_API int ClipboardQType(void);
VQ_API int ClipboardSetType(int type);
/* form non-zero: the text itself; 0: the escaped form (backslash-r, -n, -t, two backslashes). */
VQ_API const char* ClipboardQSepStr(int form);
VQ_API const char* ClipboardQTermStr(int form);
VQ_API int ClipboardSetSepStr(const char* text, int form);
VQ_API int ClipboardSetTermStr(const char* text, int form);
VQ_API int ClipboardEnableSepStr(int on);
VQ_API int ClipboardEnableTermStr(int on);
VQ_API int ClipboardQIsSepStrEnabled(void);
VQ_API int ClipboardQIsTermStrEnabled(void);

#endif /* VELQUILL_MARKS_H */
