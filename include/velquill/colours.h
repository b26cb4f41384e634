/* Colours, attributes and fonts: the 16-entry palette, the colour attributes of the current window
 * and of the message line, the colour and visibility planes of the current buffer's text, the
 * fonts, and the defaults new windows and buffers start with.
 *
 * A colour attribute is one byte: background palette index in the high four bits, foreground in
 * the low four. In a buffer's colour plane 0 means "the window's text colour"; in its visibility
 * plane 0 hides the byte in compact view mode. Lines and columns are 1-based display positions;
 * an argument 0 stands for its default (first line or column 1, last line or column the last).
 *
 * All functions use C linkage and may be called from C or C++ extension code. */
#ifndef VELQUILL_COLOURS_H
#define VELQUILL_COLOURS_H

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Window and message-line colours. Each returns the previous attribute; an argument other than -1
 * stores its low byte (see the repaint and EVENT_COLORS_CHANGED rules of each). Without a current
 * window the window colours return 0 and change nothing. */
VQ_API int ColorText(int attribute);
VQ_API int ColorSelection(int attribute);
VQ_API int ColorLineNumbers(int attribute);
VQ_API int ColorComments(int attribute);
VQ_API int ColorKeywords(int attribute);
VQ_API int ColorAlternate1(int attribute);
VQ_API int ColorAlternate2(int attribute);
VQ_API int ColorAlternate3(int attribute);
VQ_API int ColorAlternate4(int attribute);
VQ_API int ColorAlternate5(int attribute);
VQ_API int ColorAlternate6(int attribute);
VQ_API int ColorAlternate7(int attribute);
VQ_API int ColorAlternate8(int attribute);
VQ_API int ColorAlternate9(int attribute);
VQ_API int ColorInsertedLines(int attribute);
VQ_API int ColorModifiedLines(int attribute);
VQ_API int ColorDiffAdd(int attribute);
VQ_API int ColorDiffDel(int attribute);
VQ_API int ColorCommandLine(int attribute);
VQ_API int ColorMessage(int attribute);
VQ_API int ColorWarning(int attribute);
VQ_API int ColorError(int attribute);

/* The palette: returns the previous 0xRRGGBB value of an entry (0-15) and stores `rgb` unless it
 * is -1; 0 and no change for an index above 15 or fewer than two arguments. A change repaints
 * everything that uses the entry. */
VQ_API int AttrSetPaletteEntry(int index, int rgb);

/* The colour plane over a line and column range (the character at col2 included). Returns 0;
 * line1 when line2 < line1 and col1 when the range runs backwards within one line (no change). */
VQ_API int AttrSetColor(uint32_t line1, uint32_t line2, uint32_t col1, uint32_t col2, int colour);
/* As AttrSetColor, recording for undo the colour each line had at col1. */
VQ_API int AttrReplColor(uint32_t line1, uint32_t line2, uint32_t col1, uint32_t col2, int colour);
/* The colour plane over the current selection (each line of a column block separately). */
VQ_API int AttrSelColor(int colour);
/* The visibility plane over whole lines line1 to line2, or the whole lines of the selection. */
VQ_API int AttrSetVisible(uint32_t line1, uint32_t line2, int value);
VQ_API int AttrSelVisible(int value);
/* The attribute of the byte at the cursor (0 when it has none). */
VQ_API int AttrQColor(void);
VQ_API int AttrQVisible(void);
/* Moves the cursor to the first byte from the cursor on (forward) or back (its own byte included)
 * whose attribute equals `value` (equal non-zero) or differs from it; 1 when found, else 0. By
 * name all three arguments must be given. In compact view hidden bytes are not accepted. */
VQ_API int AttrFindColor(int value, int forward, int equal);
VQ_API int AttrFindVisible(int value, int forward, int equal);

/* The position iterator's colour plane: gives `count` bytes from the iterator the colour `value`
 * (low 8 bits). Returns the bytes coloured. */
VQ_API int _PosSetColor(int value, int count);

/* Fonts. A font is a cell size in virtual pixels (a character cell is 8 x 16) and attributes:
 * weight 600 or more draws bold, underline draws underlined; a terminal shows only these. Stock
 * font numbers are 1-16; font handles are above 16. */
VQ_API int FontCreate(const char* face, int height, int width, int charSet, int pitchAndFamily,
                      int italic, int underline, int weight);
VQ_API int FontSelectWin(int font, int stock);
VQ_API int FontSelectMsg(int font, int stock);
VQ_API int FontQCurrent(void);
/* Fills any non-null out-argument with the font's values: a stock font is measured (face null),
 * a created font gives its creation values, an unknown handle gives 0 everywhere. Returns `font`.
 * The face string belongs to the editor. */
VQ_API int FontMetrics(int font, const char** face, int* height, int* width, int* charSet,
                       int* pitchAndFamily, int* italic, int* underline, int* weight);

/* Defaults of new windows and buffers (DEFAULT_ identifiers). SysSetDefault returns the stored
 * value (an unknown identifier comes back unchanged and nothing is stored); the text settings
 * DEFAULT_BUFFER_TABS, DEFAULT_BUFFER_BACKUP_SPEC and DEFAULT_BUFFER_EXP_TABS take a text (by
 * name: a quoted argument). SysQDefault returns the setting, 0 for an unknown identifier; for
 * DEFAULT_BUFFER_BACKUP_SPEC a text that belongs to the editor. */
VQ_API intptr_t SysSetDefault(int identifier, intptr_t value);
VQ_API intptr_t SysQDefault(int identifier);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_COLOURS_H */
