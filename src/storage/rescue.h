// Rescue files: when the editor is ended by a signal (SIGTERM, SIGHUP, or a fault inside the
// editor or an extension), the text of every modified buffer is written to a file of its own in
// the rescue directory, and the next start says where those files are.
#pragma once

#include <string>
#include <vector>

namespace vq {

// $XDG_STATE_HOME/velquill/rescue (default ~/.local/state/velquill/rescue); empty when neither
// variable gives an absolute directory.
std::string RescueDirectory();

// Takes note of the rescue directory while the editor can still allocate, so that a signal
// handler needs nothing but system calls.
void RescuePrepare();

// Writes the text of every modified buffer (system, model and scrap buffers aside) to a new file
// "<name>.<pid>.rescue" in the rescue directory: mode 0600, created exclusively, never over an
// existing file. Uses only system calls on what is in memory and what the store's descriptors
// name on disk: it runs inside signal handlers. Each file written is named on standard error.
// Returns the number of files written.
int RescueModifiedBuffers();

// The rescue files in the rescue directory now (names only), in directory order.
std::vector<std::string> RescueFilesPresent();

}  // namespace vq
