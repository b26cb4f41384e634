/* Extension libraries: loading them, declaring the functions they export to the command
 * interpreter, unloading and enumerating them.
 *
 * An extension library is an ELF shared object. It exports `vq_init` (C linkage, no arguments),
 * which the editor calls once per load; there the library declares its functions with LibExport,
 * after which command strings, keymaps and menus call them by name like built-ins.
 *
 * All functions use C linkage and may be called from C or C++ extension code. */
#ifndef VELQUILL_LIBRARY_H
#define VELQUILL_LIBRARY_H

#include <stdint.h>

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The start-up entry an extension library defines. */
typedef void (*LibInitProc)(void);

/* Registers, loads and initialises a library now. The name is a module name ("mylib", looked up
 * on the library search path, ".so" added when the name has no dot) or a path containing '/'.
 * Returns the library's index (1 and up), -1 when no file has that name or it cannot be loaded, 0
 * when a file error interrupted the loading. */
VQ_API int LibPreLoad(const char* name);

/* "library: name name ...": registers the library without loading it and enters the names as its
 * functions, so that the first call of one loads the library (whose vq_init then declares them).
 * Nothing happens without the library prefix or when the library is initialised already. */
VQ_API void LibAutoLoad(const char* text);

/* Unloads a loaded library. 0 when no registered library has that name, when a function of it is
 * running, or when a handler of EVENT_UNLOAD_DLL (given the path) answers non-zero; otherwise 1.
 * The library stays registered with its declarations: a later call loads it again. */
VQ_API int LibUnLoad(const char* name);

/* Declares one function:
 *     [result-type] [library:] name [( [type [, type]...] )]
 * for example "int MyFunc(HBUFFER, LPSTR)" or "void Refresh(void)". The type names are void BOOL
 * BOOLEAN DWORD LPSTR string LPSTR* WORD LPVOID long int short HKEYMAP LPLONG HWINDOW HBUFFER
 * ERRCODE onestring HINSTANCE UINT HWND HMENU HANDLE HFONT (any case). Without a prefix the
 * function belongs to the library whose vq_init is running. At most 79 parameters (more raise
 * error 1026). Returns 1 when the function was declared, 0 when the declaration names an unknown
 * type, no function or no library (nothing is declared then). */
VQ_API int LibExport(const char* declaration);

/* Enumerate the registered extension libraries in registration order: the full path of the
 * first, then of each next one; null after the last. */
VQ_API const char* LibQFirst(void);
VQ_API const char* LibQNext(void);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_LIBRARY_H */
