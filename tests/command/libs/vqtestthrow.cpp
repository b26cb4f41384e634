// Test library "vqtestthrow": C++ exceptions that escape into the editor. vq_init declares two
// functions and then throws when the variable "throwInInit" is set; Thrower throws for a non-zero
// argument and answers 1 otherwise.
#include <stdexcept>

#include "velquill/velquill.h"

extern "C" {

VQ_API int Thrower(int n) {
  if (n != 0) throw std::runtime_error("thrown by Thrower");
  return 1;
}
VQ_API int ThrowsAnything(void) {
  throw 42;
}
VQ_API void vq_init(void) {
  LibExport("int Thrower(int)");
  LibExport("int ThrowsAnything()");
  if (EvalQStrValue("throwInInit") != 0) throw std::logic_error("thrown by vq_init");
}

}  // extern "C"
