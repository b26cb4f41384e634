// Test library "vqtestraise": raises a file error (class 0x200) in the middle of vq_init, after
// declaring one function. Counts its initialisations in raiseInits.
#include <cstdint>

#include "velquill/velquill.h"

namespace vq {
int ErrRaise(uint16_t code);  // the editor's own, exported by the program
}

extern "C" {

VQ_API int RaiseAfter(void) {
  return 5;
}
VQ_API int RaiseNever(void) {
  return 6;
}
VQ_API void vq_init(void) {
  EvalStrAdd("raiseInits", EvalQStrValue("raiseInits") + 1);
  LibExport("int RaiseAfter(void)");
  vq::ErrRaise(513);
  LibExport("int RaiseNever(void)");
}

}  // extern "C"
