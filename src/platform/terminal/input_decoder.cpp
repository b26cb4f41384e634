// The terminal input decoder: a byte-level parser for text, C0 controls, ESC-prefixed Alt keys,
// CSI and SS3 sequences (keys, SGR mouse, focus, paste brackets, query replies) and DCS/OSC
// strings (query replies). Unknown sequences are consumed whole and produce nothing.
#include "platform/terminal/input_decoder.h"

#include <algorithm>
#include <array>

namespace vq::platform::terminal {
namespace {

constexpr char kEsc = '\x1b';
// Once a bracketed paste has begun, everything up to this sequence is paste text, escape bytes
// included.
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Caps on sequence and string length: input that runs past them is dropped instead of being
// buffered without bound.
constexpr size_t kMaxCsiLength = 512;
constexpr size_t kMaxDcsLength = 64 * 1024;
constexpr size_t kMaxOscLength = 1024 * 1024;

// The character keys of a US layout besides letters: unshifted, shifted, virtual key.
struct CharKey {
  char plain;
  char shifted;
  uint8_t vk;
};
// Searched front to back by KeyForChar and Shifted; each plain and each shifted character appears
// only once, so the first match is the only match.
constexpr std::array<CharKey, 21> kCharKeys = {{
    {'0', ')', 0x30},           {'1', '!', 0x31},
    {'2', '@', 0x32},           {'3', '#', 0x33},
    {'4', '$', 0x34},           {'5', '%', 0x35},
    {'6', '^', 0x36},           {'7', '&', 0x37},
    {'8', '*', 0x38},           {'9', '(', 0x39},
    {'`', '~', kVkGrave},       {'-', '_', kVkMinus},
    {'=', '+', kVkEquals},      {'\\', '|', kVkBackslash},
    {'[', '{', kVkLeftBracket}, {']', '}', kVkRightBracket},
    {';', ':', kVkSemicolon},   {'\'', '"', kVkQuote},
    {',', '<', kVkComma},       {'.', '>', kVkPeriod},
    {'/', '?', kVkSlash},
}};

// The key that types printable ASCII character c on a US layout, and whether Shift is needed.
struct KeyOf {
  uint8_t vk = 0;
  bool shift = false;
};
KeyOf KeyForChar(char32_t c) {
  // Letter virtual keys equal the upper-case ASCII code: 'q' gives 0x51 without Shift, and 'Q'
  // gives the same key with Shift.
  if (c >= 'a' && c <= 'z') return {static_cast<uint8_t>(c - 'a' + 'A'), false};
  if (c >= 'A' && c <= 'Z') return {static_cast<uint8_t>(c), true};
  if (c == ' ') return {kVkSpace, false};
  for (const CharKey& k : kCharKeys) {
    if (c == static_cast<char32_t>(k.plain)) return {k.vk, false};
    if (c == static_cast<char32_t>(k.shifted)) return {k.vk, true};
  }
  // Any other character gives vk 0.
  return {};
}

// The character typed by printable ASCII c with Shift held (US layout).
char32_t Shifted(char32_t c) {
  // Upper-case letters and characters with no plain entry in kCharKeys come back unchanged, so
  // shifting a shifted character does nothing.
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  for (const CharKey& k : kCharKeys)
    if (c == static_cast<char32_t>(k.plain)) return static_cast<char32_t>(k.shifted);
  return c;
}

// The character a key-down types, following the PC conventions: Ctrl+letter gives the control
// code, Ctrl+Enter a line feed, Ctrl+Backspace DEL, Ctrl with other keys nothing. `typed` is the
// character of the key with Shift already applied (0 for keys that type nothing).
char32_t CharForKey(uint8_t vk, uint16_t mods, char32_t typed) {
  bool ctrl = mods & kModCtrl;
  bool alt = mods & kModAlt;
  switch (vk) {
    case kVkEnter:
      return ctrl ? U'\n' : U'\r';
    case kVkTab:
      return ctrl ? 0 : U'\t';
    case kVkBackspace:
      return ctrl ? 0x7F : 0x08;
    case kVkEscape:
      return 0x1B;
    default:
      break;
  }
  // Apart from the four keys above, a key that types nothing stays silent whatever the modifiers.
  if (typed == 0) return 0;
  // Ctrl and Alt held together type nothing, whatever the key.
  if (ctrl && alt) return 0;
  if (ctrl) {
    // The control code is the virtual key minus 0x40: Ctrl+C, vk 0x43, gives 0x03.
    if (vk >= 'A' && vk <= 'Z') return vk - 0x40;
    if (vk == kVkLeftBracket) return 0x1B;
    if (vk == kVkBackslash) return 0x1C;
    if (vk == kVkRightBracket) return 0x1D;
    if (vk == kVkSpace) return U' ';
    return 0;
  }
  return typed;
}

// Modifier bits from an xterm/kitty modifier parameter (1 + shift 1 | alt 2 | ctrl 4 | ...).
uint16_t ModsFromParam(int m) {
  // A parameter below 1, including an absent one (-1), means no modifiers. Example: 6 is 1 + 5,
  // which is Shift and Ctrl. Bits from 8 up are ignored.
  if (m < 1) return 0;
  int bits = m - 1;
  uint16_t mods = 0;
  if (bits & 1) mods |= kModShift;
  if (bits & 2) mods |= kModAlt;
  if (bits & 4) mods |= kModCtrl;
  return mods;
}

// Virtual key and typed character of a key given as a code point (modifyOtherKeys, CSI-u and
// the kitty protocol's private-use function keys). `typed` is 0 for keys that type nothing.
struct CodeKey {
  uint8_t vk = 0;
  bool shift = false;  // the code point itself implies Shift (an upper-case letter, '!')
  char32_t typed = 0;
};
CodeKey KeyForCode(int code) {
  switch (code) {
    // The C0 codes of Enter, Tab, Backspace and Escape map to their keys with typed 0; CharForKey
    // supplies the character later.
    case 13:
      return {kVkEnter, false, 0};
    case 9:
      return {kVkTab, false, 0};
    case 8:
    case 127:
      return {kVkBackspace, false, 0};
    case 27:
      return {kVkEscape, false, 0};
    default:
      break;
  }
  // Printable ASCII goes through the US-layout table: 65 ('A') gives the A key with shift set and
  // typed 'A'.
  if (code >= 0x20 && code < 0x7F) {
    KeyOf k = KeyForChar(static_cast<char32_t>(code));
    if (k.vk != 0) return {k.vk, k.shift, static_cast<char32_t>(code)};
    return {};
  }
  // Example: 57402 is KP_3, giving kVkNumpad0 + 3 and typed '3'.
  if (code >= 57399 && code <= 57408) {  // KP_0 .. KP_9
    return {static_cast<uint8_t>(kVkNumpad0 + (code - 57399)), false,
            static_cast<char32_t>('0' + code - 57399)};
  }
  if (code >= 57376 && code <= 57398) {  // F13 .. F35 (virtual keys stop at F24)
    // n counts from F1 as 0, so 57376 (F13) gives n = 12 and kVkF1 + 12; an n of 24 or more gives
    // no key.
    int n = code - 57376 + 12;
    return n < 24 ? CodeKey{static_cast<uint8_t>(kVkF1 + n), false, 0} : CodeKey{};
  }
  // Keypad Enter shares kVkEnter with the main Enter key, and the left and right codes of each
  // modifier map to the same generic modifier key.
  switch (code) {
    case 57358:
      return {kVkCapsLock, false, 0};
    case 57359:
      return {kVkScrollLock, false, 0};
    case 57360:
      return {kVkNumLock, false, 0};
    case 57361:
      return {kVkPrintScreen, false, 0};
    case 57362:
      return {kVkPause, false, 0};
    case 57363:
      return {kVkApps, false, 0};
    case 57409:
      return {kVkDecimal, false, U'.'};
    case 57410:
      return {kVkDivide, false, U'/'};
    case 57411:
      return {kVkMultiply, false, U'*'};
    case 57412:
      return {kVkSubtract, false, U'-'};
    case 57413:
      return {kVkAdd, false, U'+'};
    case 57414:
      return {kVkEnter, false, 0};
    case 57415:
      return {kVkEquals, false, U'='};
    case 57416:
      return {kVkSeparator, false, U','};
    case 57417:
      return {kVkLeft, false, 0};
    case 57418:
      return {kVkRight, false, 0};
    case 57419:
      return {kVkUp, false, 0};
    case 57420:
      return {kVkDown, false, 0};
    case 57421:
      return {kVkPageUp, false, 0};
    case 57422:
      return {kVkPageDown, false, 0};
    case 57423:
      return {kVkHome, false, 0};
    case 57424:
      return {kVkEnd, false, 0};
    case 57425:
      return {kVkInsert, false, 0};
    case 57426:
      return {kVkDelete, false, 0};
    case 57427:
      return {kVkClear, false, 0};
    case 57441:
    case 57447:
      return {kVkShift, false, 0};
    case 57442:
    case 57448:
      return {kVkControl, false, 0};
    case 57443:
    case 57449:
      return {kVkAlt, false, 0};
    default:
      return {};
  }
}

// Keys sent as CSI n ~.
uint8_t KeyForTilde(int n) {
  // The numbers skip 16, 22, 27 and 30, hence the separate runs: 11..15 are F1..F5, 17..21
  // F6..F10, 23..26 F11..F14, 28..29 F15..F16 and 31..34 F17..F20. Unlisted numbers give 0, and
  // the caller emits nothing for them.
  switch (n) {
    case 1:
    case 7:
      return kVkHome;
    case 2:
      return kVkInsert;
    case 3:
      return kVkDelete;
    case 4:
    case 8:
      return kVkEnd;
    case 5:
      return kVkPageUp;
    case 6:
      return kVkPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(kVkF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(kVkF1 + 5 + n - 17);
    case 23:
    case 24:
    case 25:
    case 26:
      return static_cast<uint8_t>(kVkF1 + 10 + n - 23);
    case 28:
    case 29:
      return static_cast<uint8_t>(kVkF1 + 14 + n - 28);
    case 31:
    case 32:
    case 33:
    case 34:
      return static_cast<uint8_t>(kVkF1 + 16 + n - 31);
    default:
      return 0;
  }
}

// Keys sent as CSI [1;m] X or SS3 X with a letter final.
uint8_t KeyForFinal(char f) {
  // 'P'..'S' are F1..F4; any other final gives 0.
  switch (f) {
    case 'A':
      return kVkUp;
    case 'B':
      return kVkDown;
    case 'C':
      return kVkRight;
    case 'D':
      return kVkLeft;
    case 'H':
      return kVkHome;
    case 'F':
      return kVkEnd;
    case 'E':
      return kVkClear;
    case 'P':
      return kVkF1;
    case 'Q':
      return kVkF1 + 1;
    case 'R':
      return kVkF1 + 2;
    case 'S':
      return kVkF1 + 3;
    default:
      return 0;
  }
}

// A parsed control sequence: private marker, parameters with ':' sub-parameters (-1 when
// empty), intermediate bytes and the final byte.
struct Csi {
  char marker = 0;
  // One inner vector per ';'-separated parameter; ':' splits a parameter into sub-parameters.
  std::vector<std::vector<int>> params;
  std::string intermediates;
  char final = 0;

  // Returns fallback for a missing parameter, a missing sub-parameter or an empty one (stored as
  // -1).
  int get(size_t i, size_t sub = 0, int fallback = -1) const {
    if (i >= params.size() || sub >= params[i].size() || params[i][sub] < 0) return fallback;
    return params[i][sub];
  }
  // Main values only, with sub-parameters dropped; an inner vector with no values becomes -1.
  std::vector<int> flat() const {
    std::vector<int> out;
    for (const auto& p : params) out.push_back(p.empty() ? -1 : p[0]);
    return out;
  }
};

Csi ParseCsiBody(std::string_view body, char final) {
  Csi csi;
  csi.final = final;
  size_t i = 0;
  // Only the first byte is checked for a private marker in '<'..'?'.
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') csi.marker = body[i++];
  std::vector<int> param;
  int value = -1;
  bool any = false;
  for (; i < body.size(); ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      // Digits accumulate into value, which is clamped at 0xFFFFFF so that a long digit run cannot
      // overflow int.
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0xFFFFFF) value = 0xFFFFFF;
      any = true;
    } else if (c == ':') {
      param.push_back(value);
      value = -1;
    } else if (c == ';') {
      param.push_back(value);
      csi.params.push_back(param);
      param.clear();
      value = -1;
      // 'any' records that some parameter was seen, so ";" alone yields two empty parameters,
      // [[-1],[-1]], while an empty body yields none.
      any = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      // Intermediate bytes are collected wherever they appear, and other bytes are skipped.
      csi.intermediates += c;
    }
  }
  // Example: "1;5:3" yields [[1],[5,3]]: '1' is pushed at ';', '5' is pushed at ':', and '3' is
  // pushed here at the end.
  if (any || !param.empty()) {
    param.push_back(value);
    csi.params.push_back(param);
  }
  return csi;
}

InputEvent Reply(ReplyKind kind, std::vector<int> params = {}, std::string text = {}) {
  InputEvent e;
  e.kind = InputEvent::Kind::kReply;
  e.reply = kind;
  e.params = std::move(params);
  e.text = std::move(text);
  return e;
}

// Length of a UTF-8 sequence from its first byte (0 for a byte that cannot start one).
size_t Utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  // Continuation bytes 0x80..0xBF, the overlong leads 0xC0 and 0xC1, and leads from 0xF5 up (which
  // would encode values past U+10FFFF) give 0.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

// Appends bytes to buf_ and parses as many complete items as it can: outside a paste through
// parseOne, inside one by copying to paste_ until the end bracket.
void InputDecoder::feed(std::string_view bytes, int64_t nowMs, std::vector<InputEvent>& out) {
  flush(nowMs, out);  // a lone ESC whose time ran out before these bytes came is the Escape key
  // Bytes left over from the previous call stay at the front of buf_, so a sequence split across
  // two reads is parsed whole.
  buf_.append(bytes);
  size_t pos = 0;
  while (pos < buf_.size()) {
    if (inPaste_) {
      size_t end = buf_.find(kPasteEnd, pos);
      if (end == std::string::npos) {
        // Keep a tail that could be the start of the end bracket.
        size_t keep = 0;
        // Finds the longest proper prefix of the end bracket at the end of the buffer: with
        // "abc\x1b[2" at the end, k = 3 matches and "\x1b[2" is kept for the next call.
        for (size_t k = std::min(kPasteEnd.size() - 1, buf_.size() - pos); k > 0; --k) {
          if (buf_.compare(buf_.size() - k, k, kPasteEnd.substr(0, k)) == 0) {
            keep = k;
            break;
          }
        }
        paste_.append(buf_, pos, buf_.size() - pos - keep);
        pos = buf_.size() - keep;
        break;
      }
      paste_.append(buf_, pos, end - pos);
      pos = end + kPasteEnd.size();
      takePaste(out);
      continue;
    }
    size_t n = parseOne(pos, false, out);
    // A result of 0 means the item at pos is incomplete: stop and keep it for later.
    if (n == 0) break;
    pos += n;
  }
  // Parsed bytes are dropped; the rest waits for more input or for flush.
  buf_.erase(0, pos);
  // Each call that leaves bytes pending restarts the wait for a lone ESC.
  if (!buf_.empty()) pendingSince_ = nowMs;
}

std::optional<int64_t> InputDecoder::deadline() const {
  // Only ESC alone, or ESC plus one byte, waits on a timer. Longer pending input waits for its end
  // with no deadline, and no timer runs during a paste.
  if (inPaste_ || buf_.empty() || buf_[0] != kEsc || buf_.size() > 2) return std::nullopt;
  return pendingSince_ + escapeTimeoutMs_;
}

void InputDecoder::flush(int64_t nowMs, std::vector<InputEvent>& out) {
  std::optional<int64_t> due = deadline();
  // Before the deadline nothing happens. After it, the pending bytes are parsed with final set, so
  // a lone ESC becomes the Escape key and ESC plus a byte becomes Alt with that key.
  if (!due || nowMs < *due) return;
  size_t pos = 0;
  while (pos < buf_.size()) {
    size_t n = parseOne(pos, true, out);
    if (n == 0) n = buf_.size() - pos;  // cannot happen with final set; never spin
    pos += n;
  }
  buf_.clear();
}

void InputDecoder::takePaste(std::vector<InputEvent>& out) {
  InputEvent e;
  e.kind = InputEvent::Kind::kPaste;
  // Ends paste mode, with all the collected text in a single kPaste event.
  e.text.swap(paste_);
  out.push_back(std::move(e));
  paste_.clear();
  inPaste_ = false;
}

// eventType 3 yields a key-up alone. Otherwise a key-down is emitted (marked repeat when eventType
// is 2), then the typed characters, taken from the text list when it is non-empty and from ch
// otherwise.
void InputDecoder::key(uint8_t vk, uint16_t mods, int eventType, char32_t ch, bool escaped,
                       std::vector<InputEvent>& out, const std::vector<char32_t>* text) {
  InputEvent e;
  e.vk = vk;
  e.mods = mods;
  if (eventType == 3) {
    e.kind = InputEvent::Kind::kKeyUp;
    out.push_back(e);
    return;
  }
  e.kind = InputEvent::Kind::kKeyDown;
  e.repeat = eventType == 2;
  out.push_back(e);
  InputEvent c;
  c.kind = InputEvent::Kind::kChar;
  c.mods = mods;
  if (text != nullptr && !text->empty()) {
    for (char32_t t : *text) {
      c.ch = t;
      out.push_back(c);
    }
  } else if (ch != 0) {
    c.ch = ch;
    out.push_back(c);
  }
  // When releasesReported(escaped) is false, a key-up follows at once, so every press emitted here
  // is still paired with a release.
  if (!releasesReported(escaped)) {
    e.kind = InputEvent::Kind::kKeyUp;
    e.repeat = false;
    out.push_back(e);
  }
}

// Returns the number of bytes consumed from pos, or 0 when the input so far is incomplete and
// final is not set.
size_t InputDecoder::parseOne(size_t pos, bool final, std::vector<InputEvent>& out) {
  if (buf_[pos] != kEsc) return parseText(pos, final, 0, out);
  // A lone ESC may still begin a sequence, so it becomes the Escape key only when final is set.
  if (pos + 1 >= buf_.size()) {
    if (!final) return 0;
    key(kVkEscape, 0, 1, 0x1B, false, out);
    return 1;
  }
  char next = buf_[pos + 1];
  bool haveThird = pos + 2 < buf_.size();
  switch (next) {
    case '[':
    case 'O':
    case 'P':
    case ']':
      if (!haveThird) {
        if (!final) return 0;
        break;  // ESC and one byte, nothing after it in time: Alt with that key
      }
      if (next == '[') return parseCsi(pos, out);
      if (next == 'O') return parseSs3(pos, out);
      {
        char third = buf_[pos + 2];
        // OSC is recognised only with a digit after ESC ], and DCS only with one of the listed
        // introducers; anything else falls through to Alt with that key.
        if (next == ']' && third >= '0' && third <= '9')
          return parseString(pos, pos + 2, true, out);
        if (next == 'P' && ((third >= '0' && third <= '9') || third == '>' || third == '|' ||
                            third == '$' || third == '+' || third == '!' || third == '='))
          return parseString(pos, pos + 2, false, out);
      }
      break;
    // ESC ESC: the first ESC is the Escape key, and the second is read again as a new start.
    case kEsc:
      key(kVkEscape, 0, 1, 0x1B, false, out);
      return 1;
    default:
      break;
  }
  // Alt+key: the byte after ESC is parsed as text with Alt added, and the count includes the ESC.
  size_t n = parseText(pos + 1, final, kModAlt, out);
  return n == 0 ? 0 : n + 1;
}

size_t InputDecoder::parseText(size_t pos, bool final, uint16_t extraMods,
                               std::vector<InputEvent>& out) {
  unsigned char b = static_cast<unsigned char>(buf_[pos]);
  if (b >= 0x80) {
    size_t len = Utf8Length(b);
    InputEvent c;
    c.kind = InputEvent::Kind::kChar;
    c.mods = extraMods;
    if (len == 0) {
      c.ch = 0xFFFD;
      out.push_back(c);
      return 1;
    }
    if (pos + len > buf_.size()) {
      // Incomplete: wait, unless a byte already seen cannot continue the character.
      for (size_t i = pos + 1; i < buf_.size(); ++i) {
        // A byte that is not of the form 10xxxxxx ends the character early: U+FFFD is emitted for
        // the bytes before it, and that byte is read again.
        if ((static_cast<unsigned char>(buf_[i]) & 0xC0) != 0x80) {
          c.ch = 0xFFFD;
          out.push_back(c);
          return i - pos;
        }
      }
      if (!final) return 0;
      c.ch = 0xFFFD;
      out.push_back(c);
      return buf_.size() - pos;
    }
    // Payload bits of the lead byte: 0x7F >> len keeps 5, 4 or 3 bits for lengths 2, 3 or 4, so
    // 0xE2 gives 0x02.
    char32_t cp = b & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
      unsigned char cb = static_cast<unsigned char>(buf_[pos + i]);
      if ((cb & 0xC0) != 0x80) {
        c.ch = 0xFFFD;
        out.push_back(c);
        return i;
      }
      cp = (cp << 6) | (cb & 0x3F);
    }
    // Two-byte overlongs are already rejected by Utf8Length. Three- and four-byte overlongs,
    // surrogates and values past U+10FFFF become U+FFFD but still consume the whole sequence.
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    c.ch = cp;
    out.push_back(c);
    return len;
  }
  uint16_t mods = extraMods;
  uint8_t vk = 0;
  char32_t typed = 0;
  // Some C0 bytes stand for Ctrl with a key: 0x08 is Ctrl+Backspace, 0x00 is Ctrl+Space, 0x1E is
  // Ctrl+6 and 0x1F is Ctrl+minus.
  switch (b) {
    case '\r':
      vk = kVkEnter;
      break;
    case '\t':
      vk = kVkTab;
      break;
    case 0x7F:
      vk = kVkBackspace;
      break;
    case 0x08:
      vk = kVkBackspace, mods |= kModCtrl;
      break;
    case 0x00:
      vk = kVkSpace, typed = U' ', mods |= kModCtrl;
      break;
    case 0x1B:
      vk = kVkEscape;
      break;
    case 0x1C:
      vk = kVkBackslash, typed = U'\\', mods |= kModCtrl;
      break;
    case 0x1D:
      vk = kVkRightBracket, typed = U']', mods |= kModCtrl;
      break;
    case 0x1E:
      vk = 0x36, typed = U'6', mods |= kModCtrl;
      break;
    case 0x1F:
      vk = kVkMinus, typed = U'-', mods |= kModCtrl;
      break;
    default:
      // The remaining C0 bytes are Ctrl+letter: 0x0A gives vk 'J' and typed 'j'.
      if (b < 0x20) {  // Ctrl+letter
        vk = static_cast<uint8_t>(b + 0x40);
        typed = U'a' + (b - 1);
        mods |= kModCtrl;
      } else {
        KeyOf k = KeyForChar(b);
        vk = k.vk;
        typed = b;
        if (k.shift) mods |= kModShift;
      }
      break;
  }
  // The typed character goes through CharForKey, so Ctrl+letter yields its control code again and
  // Enter yields '\r'.
  key(vk, mods, 1, CharForKey(vk, mods, typed), false, out);
  return 1;
}

size_t InputDecoder::parseCsi(size_t pos, std::vector<InputEvent>& out) {
  // Scans from the byte after ESC [ to a final byte in 0x40..0x7E.
  size_t i = pos + 2;
  for (; i < buf_.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(buf_[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    // A byte that cannot be part of a sequence breaks it: drop what came, read the byte afresh.
    if (c < 0x20 || c > 0x7E || i - pos > kMaxCsiLength) return i - pos;
  }
  // No final byte yet: wait for more input.
  if (i >= buf_.size()) return 0;
  size_t consumed = i + 1 - pos;
  Csi csi = ParseCsiBody(std::string_view(buf_).substr(pos + 2, i - pos - 2), buf_[i]);
  char f = csi.final;

  // SGR mouse: CSI < b ; x ; y ends in M for a press or motion and in m for a release; a missing
  // coordinate defaults to 1.
  if (csi.marker == '<' && (f == 'M' || f == 'm') && csi.params.size() >= 3) {
    mouse(csi.get(0, 0, 0), csi.get(1, 0, 1), csi.get(2, 0, 1), f == 'm', out);
    return consumed;
  }
  if (f == 'c' && csi.marker == '?' && csi.intermediates.empty()) {
    out.push_back(Reply(ReplyKind::kPrimaryAttributes, csi.flat()));
    return consumed;
  }
  if (f == 'c' && csi.marker == '>' && csi.intermediates.empty()) {
    out.push_back(Reply(ReplyKind::kSecondaryAttributes, csi.flat()));
    return consumed;
  }
  // CSI ? flags u is a keyboard-flags reply. It is tested before the key form CSI code u, which
  // has no marker.
  if (f == 'u' && csi.marker == '?') {
    out.push_back(Reply(ReplyKind::kKeyboardFlags, {csi.get(0, 0, 0)}));
    return consumed;
  }
  // A mode report, CSI [?] mode ; value $ y, with the value defaulting to 0.
  if (f == 'y' && csi.intermediates == "$" && (csi.marker == '?' || csi.marker == 0)) {
    out.push_back(Reply(ReplyKind::kModeReport, {csi.get(0), csi.get(1, 0, 0)}));
    return consumed;
  }
  // Any other sequence with a marker or intermediates is swallowed here, because the key decoding
  // below assumes neither.
  if (csi.marker != 0 || !csi.intermediates.empty()) return consumed;

  // The second parameter carries the modifiers and, after ':', the event type (2 repeat, 3
  // release); both default to 1.
  int modParam = csi.get(1, 0, 1);
  int eventType = csi.get(1, 1, 1);
  uint16_t mods = ModsFromParam(modParam);
  switch (f) {
    case 'I':
    case 'O': {
      InputEvent e;
      e.kind = f == 'I' ? InputEvent::Kind::kFocusIn : InputEvent::Kind::kFocusOut;
      out.push_back(e);
      return consumed;
    }
    case 'R':
      // CSI 1;m R is F3 with modifiers in xterm; anything else is a cursor position report.
      if (!(csi.params.empty() || (csi.params.size() == 2 && csi.get(0) == 1))) {
        out.push_back(Reply(ReplyKind::kCursorPosition, csi.flat()));
        return consumed;
      }
      [[fallthrough]];
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
    case 'E':
    case 'P':
    case 'Q':
    case 'S':
      key(KeyForFinal(f), mods, eventType, 0, true, out);
      return consumed;
    case 'Z':
      // CSI Z is back-tab: Tab with Shift forced on.
      key(kVkTab, mods | kModShift, eventType, CharForKey(kVkTab, mods | kModShift, 0), true, out);
      return consumed;
    case '~': {
      int n = csi.get(0, 0, 0);
      // CSI 200 ~ opens a bracketed paste; from then on, feed copies bytes verbatim until CSI 201
      // ~.
      if (n == 200) {
        inPaste_ = true;
        paste_.clear();
        return consumed;
      }
      if (n == 27) {  // xterm modifyOtherKeys: CSI 27 ; mods ; code ~
        CodeKey k = KeyForCode(csi.get(2, 0, 0));
        if (k.vk == 0) return consumed;
        mods = ModsFromParam(csi.get(1, 0, 1));
        if (k.shift) mods |= kModShift;
        char32_t typed = k.typed;
        // Shift turns the typed character into its shifted form: Shift with code '2' types '@'.
        // These reports are always treated as presses.
        if ((mods & kModShift) && typed) typed = Shifted(typed);
        key(k.vk, mods, 1, CharForKey(k.vk, mods, typed), true, out);
        return consumed;
      }
      uint8_t vk = KeyForTilde(n);
      // Unknown tilde numbers are consumed without an event.
      if (vk != 0) key(vk, mods, eventType, 0, true, out);
      return consumed;
    }
    case 'u': {
      // CSI code[:shifted[:base]] ; mods[:event] ; text u (kitty; tmux sends CSI code;mods u).
      int code = csi.get(0, 0, 0);
      int shifted = csi.get(0, 1, -1);
      int base = csi.get(0, 2, -1);
      CodeKey k = KeyForCode(code);
      // A code with no PC key falls back to the base-layout key and keeps the reported code as the
      // typed character.
      if (k.vk == 0 && base > 0) {
        k = KeyForCode(base);
        k.typed = static_cast<char32_t>(code);
      }
      std::vector<char32_t> text;
      // The third parameter holds the text the key produced, as ':'-separated code points; zero,
      // surrogate and out-of-range values are dropped.
      if (csi.params.size() >= 3)
        for (int t : csi.params[2])
          if (t > 0 && t <= 0x10FFFF && !(t >= 0xD800 && t <= 0xDFFF))
            text.push_back(static_cast<char32_t>(t));
      if (k.vk == 0) {
        // A key without a PC virtual key (a letter of another script): its text only.
        if (eventType == 3) return consumed;
        InputEvent c;
        c.kind = InputEvent::Kind::kChar;
        c.mods = mods;
        // Without text, the code itself is typed, unless it is a control code, a surrogate or a
        // private-use code point (U+E000..U+F8FF).
        if (text.empty() && code >= 0x20 && code <= 0x10FFFF &&
            !(code >= 0xD800 && code <= 0xDFFF) && !(code >= 57344 && code <= 63743))
          text.push_back(static_cast<char32_t>(code));
        for (char32_t t : text) {
          c.ch = t;
          out.push_back(c);
        }
        return consumed;
      }
      if (k.shift) mods |= kModShift;
      char32_t typed = k.typed;
      // The shifted code reported by the terminal wins over the US-layout guess.
      if ((mods & kModShift) && typed)
        typed = shifted > 0 ? static_cast<char32_t>(shifted) : Shifted(typed);
      // Modifier keys are reported with their own bit set (or cleared, on release); the key
      // itself is not its own modifier.
      key(k.vk, mods, eventType, CharForKey(k.vk, mods, typed), true, out, &text);
      return consumed;
    }
    default:
      return consumed;  // unknown: swallowed
  }
}

size_t InputDecoder::parseSs3(size_t pos, std::vector<InputEvent>& out) {
  size_t i = pos + 2;
  while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9') ++i;
  // No final byte yet: wait for more input.
  if (i >= buf_.size()) return 0;
  char f = buf_[i];
  size_t consumed = i + 1 - pos;
  uint16_t mods = 0;
  if (i > pos + 2) mods = ModsFromParam(std::atoi(buf_.substr(pos + 2, i - pos - 2).c_str()));
  if (uint8_t vk = KeyForFinal(f); vk != 0) {
    key(vk, mods, 1, 0, true, out);
  } else if (f >= 'j' && f <= 'y') {  // keypad in application mode
    static constexpr char kKeypadChars[] = "*+,-./0123456789";
    static constexpr uint8_t kKeypadKeys[] = {kVkMultiply, kVkAdd,     kVkSeparator,
                                              kVkSubtract, kVkDecimal, kVkDivide};
    // 'j'..'o' are the keypad's * + , - . / and 'p'..'y' its digits 0..9; kKeypadChars lines up
    // with both ranges.
    int idx = f - 'j';
    uint8_t vk = idx < 6 ? kKeypadKeys[idx] : static_cast<uint8_t>(kVkNumpad0 + idx - 6);
    key(vk, mods, 1, static_cast<char32_t>(kKeypadChars[idx]), true, out);
  } else if (f == 'M') {
    key(kVkEnter, mods, 1, CharForKey(kVkEnter, mods, 0), true, out);
  } else if (f == 'X') {
    key(kVkEquals, mods, 1, U'=', true, out);
  } else if (static_cast<unsigned char>(f) < 0x20 || static_cast<unsigned char>(f) > 0x7E) {
    return i - pos;  // broken: drop ESC O and read the odd byte afresh
  }
  return consumed;
}

size_t InputDecoder::parseString(size_t pos, size_t bodyStart, bool osc,
                                 std::vector<InputEvent>& out) {
  // An OSC string may grow to 1 MiB and a DCS string to 64 KiB before it is dropped.
  size_t limit = osc ? kMaxOscLength : kMaxDcsLength;
  size_t i = bodyStart;
  size_t bodyEnd = 0;
  size_t consumed = 0;
  for (; i < buf_.size(); ++i) {
    char c = buf_[i];
    // BEL or ST (ESC \) ends the string; the terminator is consumed but is not part of the body.
    if (c == '\a') {
      bodyEnd = i;
      consumed = i + 1 - pos;
      break;
    }
    if (c == kEsc) {
      // An ESC at the end of the buffer may be the first half of ST, so wait.
      if (i + 1 >= buf_.size()) return 0;
      if (buf_[i + 1] != '\\') return i - pos;  // aborted: drop it, ESC starts something new
      bodyEnd = i;
      consumed = i + 2 - pos;
      break;
    }
    if (i - bodyStart > limit) return i - pos;  // runaway: drop what came so far
  }
  // No terminator yet: wait for more input.
  if (consumed == 0) return 0;
  std::string body = buf_.substr(bodyStart, bodyEnd - bodyStart);
  if (osc) {
    out.push_back(Reply(ReplyKind::kOperatingSystem, {}, std::move(body)));
  } else if (body.rfind(">|", 0) == 0) {
    out.push_back(Reply(ReplyKind::kTerminalName, {}, body.substr(2)));
  } else if (body.size() >= 3 && body[0] >= '0' && body[0] <= '9' &&
             body.compare(1, 2, "$r") == 0) {
    out.push_back(Reply(ReplyKind::kStatusString, {body[0] - '0'}, body.substr(3)));
  } else {
    out.push_back(Reply(ReplyKind::kOtherString, {}, std::move(body)));
  }
  return consumed;
}

// Decodes an SGR button code: bits 0-1 pick the button, 4, 8 and 16 are Shift, Alt and Ctrl, 32 is
// motion, 64 the wheel and 128 the extra buttons.
void InputDecoder::mouse(int b, int x, int y, bool release, std::vector<InputEvent>& out) {
  InputEvent e;
  e.kind = InputEvent::Kind::kMouse;
  // Terminal coordinates are 1-based; anything below 1 clamps to 0.
  e.col = std::max(0, x - 1);
  e.row = std::max(0, y - 1);
  if (b & 4) e.mods |= kModShift;
  if (b & 8) e.mods |= kModAlt;
  if (b & 16) e.mods |= kModCtrl;
  if (b & 128) return;  // extra buttons (back, forward): not used
  static constexpr MouseButton kButtons[] = {MouseButton::kLeft, MouseButton::kMiddle,
                                             MouseButton::kRight, MouseButton::kNone};
  // heldButtons_ keeps one bit per button, indexed by the enum value.
  auto bit = [](MouseButton m) { return static_cast<unsigned>(1u << static_cast<int>(m)); };
  auto releaseHeld = [&](unsigned mask) {
    // A release the terminal never sent (the pointer left the window): end that drag here.
    for (MouseButton m : {MouseButton::kLeft, MouseButton::kMiddle, MouseButton::kRight}) {
      if ((heldButtons_ & mask & bit(m)) == 0) continue;
      InputEvent r = e;
      r.action = MouseAction::kRelease;
      r.button = m;
      out.push_back(r);
      heldButtons_ &= ~bit(m);
    }
  };
  // Example: b = 34 is 32 + 2, motion with the right button held.
  MouseButton button = kButtons[b & 3];
  if (b & 64) {
    if (release) return;
    static constexpr MouseAction kWheel[] = {MouseAction::kWheelUp, MouseAction::kWheelDown,
                                             MouseAction::kWheelLeft, MouseAction::kWheelRight};
    // Wheel codes 64..67 map to up, down, left and right; releases of wheel codes are dropped
    // above.
    e.action = kWheel[b & 3];
    out.push_back(e);
    return;
  }
  e.button = button;
  if (b & 32) {
    if (button == MouseButton::kNone) {
      // Motion with no button means every button is up, so any drag still marked as held ends with
      // a synthesized release before the move.
      releaseHeld(~0u);
    } else {
      // Motion with a button marks it as held, so a drag is tracked even if its press was missed.
      heldButtons_ |= bit(button);
    }
    e.action = MouseAction::kMove;
    out.push_back(e);
    return;
  }
  // A press or release whose low bits are 3 names no button and is dropped.
  if (button == MouseButton::kNone) return;
  if (release) {
    heldButtons_ &= ~bit(button);
    e.action = MouseAction::kRelease;
  } else {
    releaseHeld(bit(button));  // pressed again without a release in between
    heldButtons_ |= bit(button);
    e.action = MouseAction::kPress;
  }
  out.push_back(e);
}

}  // namespace vq::platform::terminal
