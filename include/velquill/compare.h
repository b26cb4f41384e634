/* Compare and merge: the line difference engine (one comparison open at a time, a reference text
 * against one or more target texts), the difference listing buffer, and the three-way merge.
 * Lines are 1-based in every query; target indexes are 0-based. */
#ifndef VELQUILL_COMPARE_H
#define VELQUILL_COMPARE_H

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits of DiffBegin and DiffFile. */
enum {
  DIFF_UNDO_CROSSED = 1,  /* DiffFile: undo crossed matches, so moved blocks show as changes */
  DIFF_FILE_FALLBACK = 2, /* read the file from disk when no buffer has the name */
  DIFF_FILE_ONLY = 4,     /* do not look for a buffer: read the file from disk */
  DIFF_SYSTEM_BUFFERS = 8 /* the buffer lookup includes system buffers */
};

/* Opens a comparison of the reference text `name` against `targets` target texts. 0, or -1 when a
 * comparison is open, the name is empty, targets is 0 or the text cannot be found or read. */
VQ_API int DiffBegin(const char* name, const char* desc, int flags, unsigned targets);
/* Loads target `index` (0-based) and matches it against the reference. 0, or -1 (no comparison,
 * empty name, bad or filled slot, text not found or unreadable); a failed slot may be filled by a
 * later call. */
VQ_API int DiffFile(const char* name, const char* desc, int flags, unsigned index);
/* Ends the comparison and releases everything it holds. 0, or -1 when none is open. */
VQ_API int DiffEnd(void);

/* The merged listing of a target: each line goes into the line buffer as a mark (' ' common,
 * '+' only in the target, '-' only in the reference) followed by the line's bytes, line end
 * included. The result is the mark plus the line's length, 0 at the end or for a bad index. */
VQ_API int DiffGetFirstLine(unsigned index);
VQ_API int DiffGetNextLine(void);
/* Copies a line (1-based) into the line buffer without a mark: its length, 0 when out of range. */
VQ_API int DiffGetRefLine(int line);
VQ_API int DiffGetTgtLine(int line, unsigned index);
/* The line buffer (8192 bytes; not terminated: use the lengths returned). */
VQ_API char* DiffQLineBuffer(void);
/* The reference line matched to a target line, and the target line matched to a reference line;
 * 0 when none. */
VQ_API int DiffQMatchingRefLine(int line, unsigned index);
VQ_API int DiffQMatchingTgtLine(int line, unsigned index);
VQ_API int DiffQRefLines(void);
VQ_API int DiffQTgtLines(unsigned index);
/* Names as passed in and descriptions; null when there is none. The texts belong to the engine
 * and stay valid until DiffEnd. */
VQ_API const char* DiffQRefName(void);
VQ_API const char* DiffQTgtName(unsigned index);
VQ_API const char* DiffQRefDesc(void);
VQ_API const char* DiffQTgtDesc(unsigned index);

/* Builds a read-only listing buffer comparing `ref` with `tgt` (each a buffer, or a file read
 * from disk) and makes it current; '+' lines and '-' lines are coloured. With fewer arguments
 * from a command string: none compares the current buffer with its file, one names a buffer to
 * compare with its file, two compare a reference with the current buffer. 0, or -1. */
VQ_API int BufDiff(const char* ref, int refIsBuffer, const char* tgt, int tgtIsBuffer);

/* Three-way merge of two revisions of a base text, each a buffer (non-zero "is buffer") or a file,
 * written to the file `output` (through a temporary file that replaces it at the end) or, for
 * exactly "<stdout>", to the standard output. Where the revisions disagree both versions are
 * written between marker lines that begin with `marker`. The number of conflicts, or -1 when a
 * text cannot be read or the output cannot be written (the output file is then left untouched). */
VQ_API int Merge(const char* base, int baseIsBuffer, const char* baseDesc, const char* file1,
                 int file1IsBuffer, const char* file1Desc, const char* file2, int file2IsBuffer,
                 const char* file2Desc, const char* output, const char* marker);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_COMPARE_H */
