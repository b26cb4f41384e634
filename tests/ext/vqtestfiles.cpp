// Test library "vqtestfiles": TestEditFile stands in for file loading and records each name it is
// given as an expression variable holding its order (1, 2, ...).
#include "velquill/velquill.h"

extern "C" {

VQ_API int TestEditFile(const char* name) {
  const int order = EvalQStrValue("editCount") + 1;
  EvalStrAdd("editCount", order);
  EvalStrAdd(name, order);
  return order;
}
VQ_API int TestWrite(void) {
  return 77;
}
VQ_API void vq_init(void) {
  LibExport("int TestEditFile(LPSTR)");
  LibExport("int TestWrite(void)");
}

}  // extern "C"
