/* Files for extension libraries: file-name expansion, path normalisation, and a small family of
 * thin file functions over the operating system. Strings returned as new strings are freed with
 * StrFree. A file handle is an operating-system file descriptor. */
#ifndef VELQUILL_FILES_H
#define VELQUILL_FILES_H

#include <stdint.h>

#include "velquill/api.h"

/* Access bits of FileOpen and FileCreate (bits 0-1 of the mode): OF_READ, OF_WRITE, OF_READWRITE.
 * Attribute bits of FileMode and FileFindFirst: ATTR_RDONLY (the user may not write it),
 * ATTR_HIDDEN (the name starts with '.'), ATTR_SUBDIR, ATTR_ARCH (a regular file), ATTR_INVALID,
 * ATTR_DOESNT_EXIST. The values are in velquill/constants.h. */

/* The format expanded against the file name: %v (drive: always empty here), %p (directory with
 * its trailing '/'), %d (directory without it; the root keeps it), %r (name without extension),
 * %e (extension with its dot), %f (name with extension), %b (everything up to the extension),
 * %% ('%'), %{T}r and %{T}e (root or extension passed through template T: '?' takes the
 * component's character, or the filler's after a '|', any other character is copied). Never
 * null: an empty or null format gives an empty string. */
VQ_API char* TransformFilename(const char* fileName, const char* format);
/* The normalised absolute form of a path, or null for an impossible path. */
VQ_API char* StrNormalizePath(const char* path);

VQ_API int FileOpen(const char* name, int mode);
VQ_API int FileCreate(const char* name, int mode);
VQ_API int FileClose(int handle);
VQ_API int FileRead(int handle, void* buffer, int count);
VQ_API int FileWrite(int handle, const void* buffer, int count);
/* Offsets are 64-bit: files larger than 2 GiB are ordinary here. */
VQ_API int64_t FileSeek(int handle, int64_t offset, int origin);
VQ_API int64_t FileTell(int handle);
VQ_API int64_t FileSize(int handle);
VQ_API int FileGetc(int handle);
VQ_API char* FileGets(char* buffer, int size, int handle);
VQ_API int FileExists(const char* name);
VQ_API uint32_t FileMode(const char* name);
VQ_API int FileDelete(const char* name);
VQ_API int FileMove(const char* to, const char* from);
VQ_API int FileCopy(const char* to, const char* from);
VQ_API int FileCreateDirs(const char* path);
VQ_API uint32_t FileTime(const char* name);
VQ_API int FileQIsDir(const char* name);
VQ_API int FileQIsWild(const char* name);
/* The full path of an existing file (a new string), or null. */
VQ_API char* FileFind(const char* name);
/* Wildcard enumeration ('*', '?' and [...] in the name part), one at a time: the name part of the
 * first match (a new string) or null. Regular and read-only files always match; directories and
 * hidden files only when their bit is in `attributes`. */
VQ_API char* FileFindFirst(const char* pattern, int attributes);
VQ_API char* FileFindNext(void);

/* The directory in which a save writes its temporary file (null or empty: next to the target).
 * Returns the stored copy (owned by the editor), or null when cleared. */
VQ_API const char* BufSetTempDir(const char* directory);

#endif
