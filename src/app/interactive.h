// The interactive editor: the instance decision, the terminal, the frame, the main loop and the
// orderly end.
#pragma once

#include "app/batch_mode.h"

namespace vq {

// Runs the editor in this terminal on the command line's files, or hands them to the editor the
// user already runs (unless -m). Returns the program's exit status.
int RunEditor(const BatchOptions& options);

}  // namespace vq
