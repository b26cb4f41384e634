// Key codes of the window system: virtual-key numbers (the usual PC numbering: letters 0x41-0x5A,
// digits 0x30-0x39, arrows 0x25-0x28, F1 0x70, keypad 0x60-0x6F) and the modifier flags that a
// 16-bit key code carries above them. Backends report keys with these numbers; the editor's key
// layer builds its key codes from them.
#pragma once

#include <cstdint>

#include "velquill/constants.h"  // the modifier flags KEY_..._CODE (bits 8-13 of a key code)

namespace vq::platform {

inline constexpr uint32_t kKeyModifierMask = KEY_CTRL_CODE | KEY_SHIFT_CODE | KEY_ALT_CODE;

// Virtual-key numbers.
enum VirtualKey : uint8_t {
  kVkLeftButton = 0x01,
  kVkRightButton = 0x02,
  kVkCancel = 0x03,  // Ctrl+Break
  kVkMiddleButton = 0x04,
  kVkBackspace = 0x08,
  kVkTab = 0x09,
  kVkClear = 0x0C,  // keypad 5 without Num Lock
  kVkEnter = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkAlt = 0x12,
  kVkPause = 0x13,
  kVkCapsLock = 0x14,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPageUp = 0x21,
  kVkPageDown = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkPrintScreen = 0x2C,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVk0 = 0x30,
  kVkA = 0x41,
  kVkZ = 0x5A,
  kVkApps = 0x5D,
  kVkNumpad0 = 0x60,
  kVkNumpad9 = 0x69,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSeparator = 0x6C,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,
  kVkF4 = 0x73,
  kVkF6 = 0x75,
  kVkF10 = 0x79,
  kVkF16 = 0x7F,
  kVkNumLock = 0x90,
  kVkScrollLock = 0x91,
  kVkSemicolon = 0xBA,
  kVkEquals = 0xBB,
  kVkComma = 0xBC,
  kVkMinus = 0xBD,
  kVkPeriod = 0xBE,
  kVkSlash = 0xBF,
  kVkGrave = 0xC0,
  kVkLeftBracket = 0xDB,
  kVkBackslash = 0xDC,
  kVkRightBracket = 0xDD,
  kVkQuote = 0xDE,
};

// The character a key types on a US layout with the given modifier flags (KEY_SHIFT_CODE,
// KEY_CTRL_CODE, KEY_ALT_CODE), Caps Lock state included: letters, digits, punctuation, space,
// Enter (13), Tab (9), Backspace (8), Esc (27), keypad characters, Ctrl+letter (1-26). 0 when the
// key types nothing (arrows, function keys, Alt combinations).
char32_t KeyCharacter(uint32_t vk, uint32_t modifiers, bool caps_lock = false);

// The key (virtual key plus KEY_SHIFT_CODE when Shift is needed) that types an ASCII character on
// a US layout; 0 when no key types it.
uint32_t KeyForCharacter(char32_t ch);

}  // namespace vq::platform
