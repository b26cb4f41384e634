// Test library "vqtesta": counts its initialisations in the expression variable alphaInits and
// declares functions of several types, one also exported under a built-in's name.
#include <cstring>

#include "velquill/velquill.h"

extern "C" {

VQ_API int AlphaAdd(int a, int b) {
  return a + b;
}
VQ_API int AlphaLength(const char* text) {
  return static_cast<int>(std::strlen(text));
}
VQ_API const char* AlphaName(void) {
  return "vqtesta";
}
VQ_API int AlphaArgCount(int, int, int) {
  return ArgCount();
}
VQ_API int Shared(void) {
  return 1;
}
// Tries to unload its own library while running.
VQ_API int AlphaUnloadSelf(void) {
  return LibUnLoad("vqtesta");
}

VQ_API void vq_init(void) {
  EvalStrAdd("alphaInits", EvalQStrValue("alphaInits") + 1);
  LibExport("int AlphaAdd(int, int)");
  LibExport("int AlphaLength(LPSTR)");
  LibExport("LPSTR AlphaName(void)");
  LibExport("int AlphaArgCount(int int int)");
  LibExport("int Shared(void)");
  LibExport("int AlphaUnloadSelf");
  // A built-in's name: the built-in still runs.
  LibExport("long vqtesta:EvalQStrValue(LPSTR)");
}

}  // extern "C"
