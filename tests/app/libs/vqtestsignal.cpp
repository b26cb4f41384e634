// Test library "vqtestsignal": RaiseSignal sends the editor a signal from inside a command, as a
// fault in an extension or a kill from outside would arrive; KillAtNextSave has the editor killed
// (SIGKILL) in the middle of its next save, once the new text is written and before it replaces
// the target.
#include <csignal>

#include "velquill/constants.h"
#include "velquill/velquill.h"

extern "C" {

VQ_API void RaiseSignal(int sig) {
  std::raise(sig);
}
VQ_API void KillSelf(void) {
  std::raise(SIGKILL);
}
VQ_API void KillAtNextSave(void) {
  EventRegister(EVENT_READY_TO_WRITE, EVENT_FIRST, "KillSelf");
}
VQ_API void vq_init(void) {
  LibExport("void RaiseSignal(int)");
  LibExport("void KillSelf()");
  LibExport("void KillAtNextSave()");
}

}  // extern "C"
