/* Keyboard input and keymaps: key codes and their names, the type-ahead queue, keystroke macros,
 * idle handlers, keymaps that bind key sequences to command strings, and the command loop that
 * reads keys and runs their bindings.
 *
 * A key code is 16 bits: the low byte a virtual-key number (letters 0x41-0x5A, digits 0x30-0x39,
 * arrows 0x25-0x28, F1 0x70, keypad 0x60-0x6F, ...), a mouse event number (with KEY_MOUSE_CODE)
 * or a character (with KEY_ASCII_CODE), and the flags KEY_CTRL_CODE, KEY_SHIFT_CODE, KEY_ALT_CODE,
 * KEY_EXTENDED_CODE above it (values in velquill/constants.h). 0xFFFF means no key.
 *
 * All functions use C linkage and may be called from C or C++ extension code. */
#ifndef VELQUILL_INPUT_H
#define VELQUILL_INPUT_H

#include <stdint.h>

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A keymap handle: a small number; 0 is none, 1 the default keymap. */
typedef uint32_t HKEYMAP;

/* ---- Keys ------------------------------------------------------------------------------------ */

/* Waits for the next key (processing window messages meanwhile) and returns its code. */
VQ_API int KeyGetVKey(void);
/* Waits for the next key that is not a mouse event: a key byte above 0x7E alone, otherwise the
 * key's scan code (here its virtual key) << 8 OR its character; 0xFFFF when it types none. */
VQ_API int KeyGetch(void);
/* True when a key is waiting (queued, played back, or pending as a window message). */
VQ_API int KeyQPressed(void);
VQ_API int KeyQCount(void);
VQ_API int KeyQCurrent(void);
/* Replaces the current key; returns the code's low 16 bits. */
VQ_API int KeySetCurrent(int code);
VQ_API int KeyQLast(void);
/* Puts a key in front of the queue so that it is read next. */
VQ_API int KeyUnget(int code);
VQ_API void KeyFlush(void);
/* Set the repeat interval or the initial delay of the editor's own key repeat (when an argument
 * is given) and return the previous value. */
VQ_API int KeyRepeat(int interval);
VQ_API int KeyDelay(int delay);
/* Parses one key name ("a", "<Ctrl-up>", "#100", "\\a", "<Keypad-5>", ...); 0xFFFF when it is not
 * a key name. */
VQ_API int KeyStrToCode(const char* name);
/* The canonical name of a key code as a new string (StrFree), or null when it has none. */
VQ_API char* KeyCodeToStr(int code);
/* The character a key types, or -1. */
VQ_API int KeyToAscii(int code);

/* Keystroke macros: recording state 0 idle, 1 recording, 2 playing back. */
VQ_API int KeyRecord(int flag);
VQ_API int KeyRecordAppend(void);
/* Plays back key text (the recorded macro when null); -1 when recording, playing or empty. */
VQ_API int KeyPlayback(const char* text);
VQ_API int KeyQRecording(void);
/* The macro text (owned by the editor), or null. */
VQ_API const char* KeyQRecordString(void);
VQ_API const char* KeySetRecordString(const char* text);

/* Idle handlers: a command string run each time the user has been idle for `seconds`. Returns the
 * slot 1-16, or 0 when none is free or the command does not parse. */
VQ_API int KeyIdleEventRegister(const char* command, int seconds);
VQ_API int KeyIdleEventDeregister(int slot);
/* Seconds since the last key. */
VQ_API int KeyQIdleTime(void);

/* ---- Keymaps --------------------------------------------------------------------------------- */

VQ_API HKEYMAP KmapCreate(const char* name);
/* Lowers the reference count, freeing the keymap when it drops below 1; 0 for keymap 1 or an
 * invalid handle, else the handle. */
VQ_API HKEYMAP KmapDelete(HKEYMAP keymap);
VQ_API int KmapQIsValidHandle(HKEYMAP keymap);
VQ_API int KmapQCount(void);
VQ_API int KmapGetHandles(HKEYMAP* handles, int capacity);
VQ_API const char* KmapQName(HKEYMAP keymap);
VQ_API int KmapSetName(HKEYMAP keymap, const char* name);
VQ_API HKEYMAP KmapQCurrent(void);
VQ_API HKEYMAP KmapSetCurrent(HKEYMAP keymap);
VQ_API HKEYMAP KmapQBufferLocal(void);
VQ_API HKEYMAP KmapSetBufferLocal(HKEYMAP keymap);
VQ_API HKEYMAP KmapQWindowLocal(void);
VQ_API HKEYMAP KmapSetWindowLocal(HKEYMAP keymap);
/* Binds a key sequence ("<Ctrl-K>a") to a command string in the current keymap; a null command or
 * one that does not parse removes the binding and returns 0. */
VQ_API int KmapAssign(const char* keys, const char* command);
VQ_API int KmapAssignRange(int first, int last, const char* command);
VQ_API void KmapAssignTypeables(void);
/* Copies every binding of a keymap into the current one. */
VQ_API int KmapCopy(HKEYMAP keymap);
/* The command bound to a key sequence (a new string), or null. */
VQ_API char* KmapQAssignment(const char* keys);
/* Every key sequence bound to exactly this command, separated by line feeds (a new string). */
VQ_API char* KmapQBinding(HKEYMAP keymap, const char* command);
/* Writes a keymap (0: the current one) as text. */
VQ_API int KmapDump(const char* file, HKEYMAP keymap);

/* The command loop: runs at a new level until KmapProcessEnd ends it. */
VQ_API void KmapProcessBegin(void);
VQ_API void KmapProcessEnd(void);
VQ_API int KmapQProcessLevel(void);
/* Returns the busy flag (1 while a command runs); sets it unless flag is -1. */
VQ_API int KmapBusy(int flag);
/* The last command the loop ran (a new string). */
VQ_API char* KmapQCommand(void);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_INPUT_H */
