// Test library "vqtestb": declares "Shared" as vqtesta does, with a different answer.
#include "velquill/velquill.h"

extern "C" {

VQ_API int Shared(void) {
  return 2;
}
VQ_API int BetaOnly(void) {
  return 7;
}
VQ_API void vq_init(void) {
  LibExport("int Shared()");
  LibExport("int BetaOnly");
}

}  // extern "C"
