// Test library "vqtestauto": meant to be loaded by the first call of a function that LibAutoLoad
// announced. Counts its initialisations in autoInits.
#include "velquill/velquill.h"

extern "C" {

VQ_API int AutoTwice(int value) {
  return value * 2;
}
VQ_API void vq_init(void) {
  EvalStrAdd("autoInits", EvalQStrValue("autoInits") + 1);
  LibExport("int AutoTwice(int)");
}

}  // extern "C"
