// Test library "vqtestsignal": RaiseSignal sends the editor a signal from inside a command, as a
// fault in an extension or a kill from outside would arrive.
#include <csignal>

#include "velquill/velquill.h"

extern "C" {

VQ_API void RaiseSignal(int sig) {
  std::raise(sig);
}
VQ_API void vq_init(void) {
  LibExport("void RaiseSignal(int)");
}

}  // extern "C"
