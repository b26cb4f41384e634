// History lists, the editor's side: the exported Hist functions (velquill/ui.h) work on one
// process-wide table; this header adds what the prompts and the start-up need: reading a list
// newest first, and keeping the table in a file between runs.
#pragma once

#include <string>
#include <vector>

namespace vq::ui {

// Forgets every list (a fresh process's table).
void HistReset();

// The entries of the list `name`, newest first; empty when there is no such list.
std::vector<std::string> HistNewestFirst(const char* name);

// The history file: <state directory>/history; empty when there is no state directory.
std::string HistFilePath();

// Replaces the table by the lists of the file at `path`. A missing file leaves the table empty
// and is no failure. A file that cannot be read or is damaged changes nothing: the result is false
// and `warning` says why.
bool HistLoadFile(const std::string& path, std::string& warning);

// Writes the table to `path` so that the file on disk is at every moment either the old one or
// the complete new one (a temporary file beside it, synced, renamed over it, the directory
// synced). The directory is created (mode 0700) when missing. False with `error` set on failure;
// the old file then stays as it was.
bool HistSaveFile(const std::string& path, std::string& error);

}  // namespace vq::ui
