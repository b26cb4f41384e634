// Files and buffers: opening files into buffers, saving, reloading, and checking a buffer's file
// for changes made by other programs. Questions and file-name prompts go through the storage
// seams ask and prompt (storage/seams.h) until message boxes and the prompt exist; tests answer
// them.
#pragma once

#include <sys/stat.h>

#include <string>

#include "storage/seams.h"
#include "store/block_store.h"
#include "velquill/storage.h"

namespace vq::files {

// Data of EVENT_INVALID_FILENAME: a handler may replace `name` (a string from StrNew; it frees
// the old one with StrFree) and set `result`.
struct InvalidNameArgs {
  intptr_t result;
  char* name;
  int saving;  // 1 when saving, 0 when opening
};

// The registry's loader: makes the text chain of a new buffer with a file (the record's fileName
// is set) and returns its first block, or kNoBlock on failure.
BlockId LoadBufferFile(HBUFFER buffer);
// A file that is neither a regular file nor a directory (a FIFO, a device, a socket) is never
// opened in a way that can block: this says what it is and, for a FIFO, reads what is waiting in
// it now (it cannot be read again later). Returns the bytes read; nothing for the others.
std::string ReadSpecialFile(const std::string& path, const struct stat& st);

// Checks a buffer's backing file: interactive (it is becoming current, or the editor was
// activated) asks and reloads or deletes; quiet only reports. Returns 0 or the error code (513,
// 1036).
int CheckBufferFile(HBUFFER buffer, bool interactive);

// The file an output name given by the user stands for: offered to EVENT_INVALID_FILENAME when
// it is not a valid short name, then normalised ("" when nothing is left).
std::string OutputFileName(const std::string& given);
// With SYSFLAG_CREATE_DIRS, makes the directories an output file needs.
void CreateOutputDirs(const std::string& target);

// Checks the files of every non-system buffer (the editor was activated: interactive; its frame
// was clicked while inactive: quiet). Returns the number of buffers whose check failed.
int CheckAllBufferFiles(bool interactive);

}  // namespace vq::files
