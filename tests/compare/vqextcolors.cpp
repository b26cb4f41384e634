// Test library "vqextcolors": an ExtColors that reports its colouring as on (state 5) and records
// every call's argument in the expression variables ext1, ext2, ... (extCount holds how many).
#include "velquill/velquill.h"

extern "C" {

VQ_API int ExtColors(int state) {
  const int n = EvalQStrValue("extCount") + 1;
  EvalStrAdd("extCount", n);
  char name[16] = "ext";
  name[3] = static_cast<char>('0' + n);
  EvalStrAdd(name, state);
  return 5;
}
VQ_API void vq_init(void) {
  LibExport("int ExtColors(int)");
}

}  // extern "C"
