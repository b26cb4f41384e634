/* hello.c: a complete Velquill extension library in C (see docs/EXTENSIONS.md).
 *
 * Build:  cc -shared -fPIC -fexceptions -I/usr/local/include -o hello.so hello.c
 * Use:    VQLIB=$PWD velquill --batch -p -c 'LibPreLoad hello' -c 'Twice 21' -c "Greeting 'Ann'" */
#include <velquill/velquill.h>

static int calls; /* lives as long as the library stays loaded */

/* "Twice 21" answers 42; "Twice" alone (no argument given) answers 0. */
VQ_API int Twice(int n) {
  ++calls;
  if (ArgCount() == 0) return 0;
  return 2 * n;
}

/* A new string: whoever calls it frees the result with StrFree. */
VQ_API char* Greeting(const char* who) {
  ++calls;
  char* text = StrNew("Hello, ");
  return StrAppend(text, who[0] ? who : "world");
}

/* How often the library's functions ran since it was loaded. */
VQ_API int HelloCalls(void) {
  return calls;
}

/* Runs once per load: declares the functions, so that command strings can call them. */
VQ_API void vq_init(void) {
  LibExport("int Twice(int)");
  LibExport("LPSTR Greeting(LPSTR)");
  LibExport("int HelloCalls(void)");
  EvalStrAdd("HELLO_LOADED", 1);
}
