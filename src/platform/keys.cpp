// The US keyboard layout that turns virtual keys into characters and back, for backends that
// report only one of the two and for key translation.
#include "platform/keys.h"

namespace vq::platform {
namespace {

// One punctuation key of the main keyboard with the characters it types without and with Shift.
struct PunctKey {
  uint8_t vk;
  char plain;
  char shifted;
};
constexpr PunctKey kPunct[] = {
    {0xC0, '`', '~'}, {0xBD, '-', '_'}, {0xBB, '=', '+'}, {0xDC, '\\', '|'},
    {0xDB, '[', '{'}, {0xDD, ']', '}'}, {0xBA, ';', ':'}, {0xDE, '\'', '"'},
    {0xBC, ',', '<'}, {0xBE, '.', '>'}, {0xBF, '/', '?'},
};
// The characters of Shift+0 to Shift+9, indexed by digit: Shift+1 reads index 1, '!'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

char32_t KeyCharacter(uint32_t vk, uint32_t modifiers, bool caps_lock) {
  vk &= 0xFF;
  const bool shift = (modifiers & KEY_SHIFT_CODE) != 0;
  const bool ctrl = (modifiers & KEY_CTRL_CODE) != 0;
  // Ctrl is checked before Shift, so Ctrl+Shift+A still gives 1; Ctrl with any key outside this
  // list gives 0.
  if (ctrl) {
    if (vk >= kVkA && vk <= kVkZ) return vk - kVkA + 1;
    if (vk == kVkLeftBracket) return 27;
    if (vk == kVkBackslash) return 28;
    if (vk == kVkRightBracket) return 29;
    if (vk == kVkEnter) return 10;
    if (vk == kVkBackspace) return 127;
    return 0;
  }
  // Shift and Caps Lock cancel out: 0x41 with Shift alone gives 'A', with both it gives 0x41 + 32,
  // 'a'.
  if (vk >= kVkA && vk <= kVkZ) return (shift != caps_lock) ? vk : vk + 32;
  // Main-row digit keys share their ASCII codes, so kVk0 + 7 types '7' unshifted.
  if (vk >= kVk0 && vk <= kVk0 + 9) return shift ? kShiftedDigits[vk - kVk0] : vk;
  for (const PunctKey& p : kPunct)
    if (p.vk == vk) return static_cast<unsigned char>(shift ? p.shifted : p.plain);
  if (vk >= kVkNumpad0 && vk <= kVkNumpad9) return U'0' + (vk - kVkNumpad0);
  switch (vk) {
    case kVkMultiply:
      return U'*';
    case kVkAdd:
      return U'+';
    case kVkSubtract:
      return U'-';
    case kVkDecimal:
      return U'.';
    case kVkDivide:
      return U'/';
    case kVkSpace:
      return U' ';
    case kVkEnter:
      return 13;
    case kVkTab:
      return 9;
    case kVkBackspace:
      return 8;
    case kVkEscape:
      return 27;
    default:
      return 0;
  }
}

// The inverse of KeyCharacter without Ctrl: a lowercase letter minus 32 is its key, e.g. 'q' gives
// 0x51; keypad keys are never returned, and 10 gives 0 since only 13 maps to Enter.
uint32_t KeyForCharacter(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') return ch - 32;
  if (ch >= U'A' && ch <= U'Z') return ch | KEY_SHIFT_CODE;
  if (ch >= U'0' && ch <= U'9') return ch;
  for (int i = 0; i < 10; ++i)
    if (static_cast<char32_t>(kShiftedDigits[i]) == ch) return (kVk0 + i) | KEY_SHIFT_CODE;
  for (const PunctKey& p : kPunct) {
    if (static_cast<char32_t>(p.plain) == ch) return p.vk;
    if (static_cast<char32_t>(p.shifted) == ch) return p.vk | KEY_SHIFT_CODE;
  }
  switch (ch) {
    case U' ':
      return kVkSpace;
    case 13:
      return kVkEnter;
    case 9:
      return kVkTab;
    case 8:
      return kVkBackspace;
    case 27:
      return kVkEscape;
    default:
      return 0;
  }
}

}  // namespace vq::platform
