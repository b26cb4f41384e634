// Key names in both directions, and the character a key types. Names are what keymap definitions,
// dumps and recorded macros are written in: a single character ("a", "A", "!"), a backslash and a
// character ("\\<"), a number ("#100"), or a bracketed name with modifier words ("<Ctrl-up>",
// "<Shift-Ctrl-Home>", "<Keypad-5>", "<Mouse_left_click>").
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "command/input/keys_internal.h"
#include "platform/keys.h"
#include "velquill/input.h"
#include "velquill/util.h"

namespace vq::input {
namespace {

using platform::KeyCharacter;

// The 21 character keys: unshifted character, shifted character, virtual key.
struct CharKey {
  char plain, shifted;
  uint8_t vk;
};
// Looked up in both directions: FindCharKey by either character and CharKeyOfVk by virtual key.
// Each returns the first entry that matches.
constexpr CharKey kCharKeys[] = {
    {'0', ')', 0x30}, {'1', '!', 0x31}, {'2', '@', 0x32},  {'3', '#', 0x33},  {'4', '$', 0x34},
    {'5', '%', 0x35}, {'6', '^', 0x36}, {'7', '&', 0x37},  {'8', '*', 0x38},  {'9', '(', 0x39},
    {'`', '~', 0xC0}, {'-', '_', 0xBD}, {'=', '+', 0xBB},  {'\\', '|', 0xDC}, {'[', '{', 0xDB},
    {']', '}', 0xDD}, {';', ':', 0xBA}, {'\'', '"', 0xDE}, {',', '<', 0xBC},  {'.', '>', 0xBE},
    {'/', '?', 0xBF},
};

struct NamedKey {
  const char* name;
  uint8_t vk;
};
// Several names share one code (pgup, page up, pageup), and KeyName writes the first one in the
// table. The code of "minus" also belongs to a character key, and KeyName tries the character keys
// first, so that code is written as "-".
constexpr NamedKey kNamedKeys[] = {
    {"space", 0x20},     {"tab", 0x09},   {"esc", 0x1B},    {"enter", 0x0D},
    {"backspace", 0x08}, {"left", 0x25},  {"right", 0x27},  {"up", 0x26},
    {"down", 0x28},      {"home", 0x24},  {"end", 0x23},    {"pageup", 0x21},
    {"pagedown", 0x22},  {"pgdn", 0x22},  {"pgup", 0x21},   {"page up", 0x21},
    {"page down", 0x22}, {"ins", 0x2D},   {"insert", 0x2D}, {"del", 0x2E},
    {"delete", 0x2E},    {"f1", 0x70},    {"f2", 0x71},     {"f3", 0x72},
    {"f4", 0x73},        {"f5", 0x74},    {"f6", 0x75},     {"f7", 0x76},
    {"f8", 0x77},        {"f9", 0x78},    {"f10", 0x79},    {"f11", 0x7A},
    {"f12", 0x7B},       {"f13", 0x7C},   {"f14", 0x7D},    {"f15", 0x7E},
    {"f16", 0x7F},       {"minus", 0xBD},
};
// Parsing reaches this table only through the Keypad word. KeyName uses it for codes 0x60 to 0x6F
// and writes the first match, so "minus" and "plus" are accepted but never written.
constexpr NamedKey kKeypadKeys[] = {
    {"/", 0x6F}, {"*", 0x6A}, {"-", 0x6D}, {"+", 0x6B}, {"minus", 0x6D}, {"plus", 0x6B},
    {"0", 0x60}, {"1", 0x61}, {"2", 0x62}, {"3", 0x63}, {"4", 0x64},     {"5", 0x65},
    {"6", 0x66}, {"7", 0x67}, {"8", 0x68}, {"9", 0x69}, {".", 0x6E},
};
// The position plus one is the mouse event number inside a code: ParseBracketed adds 1 to the
// index, and KeyName subtracts it again, accepting only 1 to 12.
constexpr const char* kMouseNames[] = {
    "mouse_left_down",   "mouse_middle_down",    "mouse_right_down",       "mouse_left_up",
    "mouse_middle_up",   "mouse_mouse_right_up", "mouse_left_click",       "mouse_middle_click",
    "mouse_right_click", "mouse_left_dbl_click", "mouse_middle_dbl_click", "mouse_right_dbl_click",
};
// Runs parallel to kModifierBits. The word "keypad" carries no bit; it only switches the name
// lookup to kKeypadKeys.
constexpr const char* kModifierWords[] = {"alt", "ctrl", "shift", "keypad"};
constexpr uint32_t kModifierBits[] = {KEY_ALT_CODE, KEY_CTRL_CODE, KEY_SHIFT_CODE, 0};

// Within each entry the plain character is tried before the shifted one, and *shifted is written
// only when an entry matches.
const CharKey* FindCharKey(unsigned char ch, bool* shifted) {
  for (const CharKey& k : kCharKeys) {
    if (k.plain == static_cast<char>(ch)) {
      *shifted = false;
      return &k;
    }
    if (k.shifted == static_cast<char>(ch)) {
      *shifted = true;
      return &k;
    }
  }
  return nullptr;
}

const CharKey* CharKeyOfVk(uint32_t vk) {
  for (const CharKey& k : kCharKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

// A single character with the modifiers gathered so far; kNoKey when it names no key.
uint32_t SingleCharacter(unsigned char ch, uint32_t mods) {
  // Control bytes become Ctrl with a letter and ignore `mods`: byte 3 gives Ctrl with 'C', and a
  // tab or CR byte gives Ctrl with 'I' or 'M'.
  if (ch >= 1 && ch <= 26) return KEY_CTRL_CODE | (ch + 64u);
  if (std::isalpha(ch) || ch == ' ') {
    if (ch == ' ') return mods | 0x20;
    const bool upper = std::isupper(ch) != 0;
    // An upper-case letter implies Shift unless Ctrl or Alt is held: "A" gives Shift with 'A',
    // while "<Ctrl-A>" gives just Ctrl with 'A'.
    if (upper && !(mods & (KEY_CTRL_CODE | KEY_ALT_CODE))) mods |= KEY_SHIFT_CODE;
    return mods | static_cast<uint32_t>(std::toupper(ch));
  }
  // Bytes above 0x7E are taken as character codes whatever the modifiers.
  if (ch > 0x7E) return KEY_ASCII_CODE | ch;
  bool shifted = false;
  const CharKey* key = FindCharKey(ch, &shifted);
  if (!key) return kNoKey;
  // A shifted twin toggles Shift, so "<Shift-!>" cancels to no modifiers while "!" alone gains
  // Shift. With Ctrl held, the twin leaves the modifiers as they are.
  if (shifted && !(mods & KEY_CTRL_CODE)) mods ^= KEY_SHIFT_CODE;
  if (std::isdigit(ch)) return mods | key->vk;
  // Traced: "!" ends with Shift only and shifted, so it falls through to a character code, as ";"
  // does with no modifiers. "<Shift-;>" and "<Alt-;>" instead keep the virtual key with their
  // modifiers.
  if (mods != 0 && mods != KEY_SHIFT_CODE) return mods | key->vk;
  if (mods == KEY_SHIFT_CODE && !shifted) return mods | key->vk;
  return KEY_ASCII_CODE | ch;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int ModifierIndex(const std::string& word) {
  for (int i = 0; i < 4; ++i)
    if (word == kModifierWords[i]) return i;
  return -1;
}

// The bracketed form: `p` is just past '<'.
uint32_t ParseBracketed(const char* p, const char** end) {
  uint32_t mods = 0;
  bool keypad = false;
  std::string word;
  bool literal = false;  // the word holds a character taken literally
  for (;; ++p) {
    const char c = *p;
    if (c == '\0') return kNoKey;
    // A backslash takes the next character literally, so "<\>>" names '>' rather than ending
    // early.
    if (c == '\\' && p[1] != '\0') {
      word += *++p;
      literal = true;
      continue;
    }
    if (c == '>' && (!word.empty() || !literal)) break;
    if (c == '-' || c == ' ') {
      // This also applies after a modifier, so "<Ctrl-->" names the minus key with Ctrl.
      if (word.empty() && c == '-' && !literal) {
        // A '-' that starts an empty word is the minus key itself.
        word = "-";
        literal = true;
        continue;
      }
      // Repeated separators, such as a blank after a hyphen, are skipped.
      if (word.empty()) continue;
      const int index = ModifierIndex(Lower(word));
      if (index < 0) {
        // A blank inside a named key ("page up") belongs to it.
        if (c == ' ' && !literal) {
          word += c;
          continue;
        }
        return kNoKey;
      }
      if (index == 3) keypad = true;
      mods |= kModifierBits[index];
      word.clear();
      literal = false;
      continue;
    }
    word += c;
  }
  *end = p + 1;
  // "<>" and "<Ctrl->" name no key, and ParseKeyName then leaves *end at the start of the text.
  if (word.empty()) return kNoKey;
  const std::string name = Lower(word);
  if (keypad) {
    // Alt never combines with a keypad key. An unknown keypad name fails here instead of falling
    // back to the named keys.
    if (mods & KEY_ALT_CODE) return kNoKey;
    for (const NamedKey& k : kKeypadKeys)
      if (name == k.name) return mods | k.vk;
    return kNoKey;
  }
  // A single character takes the single-character rules with the gathered modifiers, so "<A>"
  // parses like a typed upper-case letter.
  if (word.size() == 1) return SingleCharacter(static_cast<unsigned char>(word[0]), mods);
  for (const NamedKey& k : kNamedKeys)
    if (name == k.name) return mods | k.vk;
  for (int i = 0; i < 12; ++i)
    if (name == kMouseNames[i]) return mods | KEY_MOUSE_CODE | static_cast<uint32_t>(i + 1);
  return kNoKey;
}

}  // namespace

uint32_t ParseKeyName(const char* text, const char** end) {
  const char* dummy;
  if (!end) end = &dummy;
  *end = text;
  // *end stays at `text` whenever the result is kNoKey, so a caller can tell how much was
  // consumed. A null `end` is pointed at a local instead.
  if (!text || !*text) return kNoKey;
  // "#" followed by a digit starts a number of up to 30 digits; the value wraps as unsigned and
  // only its low 16 bits are kept, so "#65537" gives 1. A "#" with no digit falls through to the
  // single-character rule.
  if (text[0] == '#' && std::isdigit(static_cast<unsigned char>(text[1]))) {
    uint32_t value = 0;
    const char* p = text + 1;
    for (int n = 0; n < 30 && std::isdigit(static_cast<unsigned char>(*p)); ++n, ++p)
      value = value * 10 + static_cast<uint32_t>(*p - '0');
    *end = p;
    return value & 0xFFFF;
  }
  if (text[0] == '<') {
    const char* after = text;
    const uint32_t code = ParseBracketed(text + 1, &after);
    if (code != kNoKey) *end = after;
    return code;
  }
  const char* p = text;
  // A leading backslash escapes the next character; a lone backslash is parsed as itself.
  if (*p == '\\' && p[1] != '\0') ++p;
  const uint32_t code = SingleCharacter(static_cast<unsigned char>(*p), 0);
  if (code != kNoKey) *end = p + 1;
  return code;
}

// Produces names that ParseKeyName reads back to the same code. An empty result means the code has
// no name, which RecordKey and KeyCodeToStr both handle.
std::string KeyName(uint32_t code) {
  code &= 0xFFFF;
  // Character codes are written as the whole 16-bit number, flag included, which the "#" form of
  // ParseKeyName reads back unchanged.
  if (code & KEY_ASCII_CODE) return "#" + std::to_string(code);
  uint32_t mods = code & (KEY_CTRL_CODE | KEY_SHIFT_CODE | KEY_ALT_CODE);
  const uint32_t key = code & 0xFF;
  std::string name;
  bool letter = false;
  if (code & KEY_MOUSE_CODE) {
    if (key < 1 || key > 12) return {};
    name = kMouseNames[key - 1];
  } else if (key >= 'A' && key <= 'Z') {
    name = static_cast<char>(std::tolower(static_cast<int>(key)));
    letter = true;
  } else if (const CharKey* ck = CharKeyOfVk(key)) {
    // The shifted twin stands for Shift, except with Ctrl: a twin does not carry Shift there,
    // so the key is written unshifted with an explicit "Shift-".
    char ch = ck->plain;
    // For example, Shift with the virtual key of '1' is written "!", which parses back to the same
    // code.
    if ((mods & KEY_SHIFT_CODE) && !(mods & KEY_CTRL_CODE)) {
      ch = ck->shifted;
      mods &= ~KEY_SHIFT_CODE;
    }
    // These characters would start another form when parsed, so they get a backslash.
    if (ch == '\\' || ch == '>' || ch == '<' || ch == '#') name = "\\";
    name += ch;
  } else if (key >= 0x60 && key <= 0x6F) {
    for (const NamedKey& k : kKeypadKeys)
      if (k.vk == key) {
        name = std::string("Keypad-") + k.name;
        break;
      }
    if (name.empty()) return {};
  } else {
    for (const NamedKey& k : kNamedKeys)
      if (k.vk == key) {
        name = k.name;
        break;
      }
    if (name.empty()) return {};
  }
  // A bare character, escaped or not, is written alone only when no modifier remains; anything
  // else goes in brackets.
  const bool oneChar = name.size() == 1 || (name.size() == 2 && name[0] == '\\');
  if (!mods && oneChar) return name;
  std::string out = "<";
  // A letter shows Shift by its case, unless Ctrl or Alt is held: then case says nothing.
  const bool caseShowsShift = letter && !(mods & (KEY_CTRL_CODE | KEY_ALT_CODE));
  // Traced: Shift with 'A' becomes "<A>", and Shift and Ctrl with 'A' becomes "<Shift-Ctrl-A>";
  // each parses back to its code.
  if (mods & KEY_SHIFT_CODE) {
    if (caseShowsShift)
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    else
      out += "Shift-";
  }
  if (mods & KEY_CTRL_CODE) out += "Ctrl-";
  if (mods & KEY_ALT_CODE) out += "Alt-";
  // The first letter of every bracketed name is capitalized, giving "<Ctrl-Up>" and
  // "<Mouse_left_click>". Parsing lowercases names, so this does not change the code.
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return out + name + ">";
}

int KeyAscii(uint32_t code) {
  code &= 0xFFFF;
  if (code & KEY_MOUSE_CODE) return -1;
  if (code & KEY_ASCII_CODE) return static_cast<int>(code & 0xFF);
  const uint32_t key = code & 0xFF;
  // Without modifiers or the extended flag, the character comes from the tables here; otherwise
  // the platform maps the key under its modifiers.
  if (!(code & (KEY_CTRL_CODE | KEY_SHIFT_CODE | KEY_ALT_CODE | KEY_EXTENDED_CODE))) {
    if (key >= 'A' && key <= 'Z') return static_cast<int>(key - 'A' + 'a');
    if (key >= 0x60 && key <= 0x6F) {
      // Indexed by the key minus 0x60 across all 16 keypad codes; an entry holding NUL yields -1.
      static constexpr char kKeypad[] = "0123456789*+\0-./";
      const char ch = kKeypad[key - 0x60];
      return ch ? ch : -1;
    }
    if (const CharKey* ck = CharKeyOfVk(key)) return static_cast<unsigned char>(ck->plain);
    // Other codes below 0x30 are taken as their own character.
    if (key < 0x30) return static_cast<int>(key);
    return -1;
  }
  // A result of 0, or a character beyond one byte, gives -1.
  const char32_t ch = KeyCharacter(key, code & (KEY_CTRL_CODE | KEY_SHIFT_CODE | KEY_ALT_CODE));
  return ch == 0 || ch > 0xFF ? -1 : static_cast<int>(ch);
}

}  // namespace vq::input

using namespace vq::input;

// Any text after the first name is ignored, and a name that does not parse gives kNoKey.
int KeyStrToCode(const char* name) {
  return static_cast<int>(ParseKeyName(name, nullptr));
}

// Returns null rather than an empty string when the code has no name; otherwise returns a copy
// made with StrNew.
char* KeyCodeToStr(int code) {
  const std::string name = KeyName(static_cast<uint32_t>(code));
  return name.empty() ? nullptr : StrNew(name.c_str());
}

int KeyToAscii(int code) {
  return KeyAscii(static_cast<uint32_t>(code));
}
