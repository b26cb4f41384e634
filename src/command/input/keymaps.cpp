// Keymaps: numbered tables that bind key codes to command records or to sub-keymaps (the keys
// that follow a prefix key). Lookup goes to the buffer's local keymap, then the window's local
// keymap or, when the window has none, the current keymap.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/input/keys_internal.h"
#include "command/input/seams.h"
#include "ground/errors.h"
#include "platform/os_files.h"
#include "storage/buffer.h"
#include "storage/seams.h"
#include "velquill/command.h"
#include "velquill/input.h"
#include "velquill/util.h"

namespace vq::input {
namespace {

// What a bound key leads to: a sub-keymap (a prefix key) or a command record; neither while the
// binding is being built.
struct Target {
  // Handle of the sub-keymap this key leads to; 0 when the key is not a prefix.
  uint32_t sub = 0;
  CmdRecord* record = nullptr;
};

// keys and targets run in parallel: targets[i] holds what keys[i] leads to. sub marks a keymap
// made for a prefix key, which KmapQCount and KmapGetHandles leave out; KmapDelete counts refs
// down and frees the keymap once it drops below 1.
struct Keymap {
  bool inUse = false;
  bool sub = false;
  int32_t refs = 0;
  bool named = false;
  std::string name;
  std::vector<uint16_t> keys;  // in insertion order, each at most once
  std::vector<Target> targets;
};

struct Keymaps {
  std::vector<Keymap> table;   // index = handle; slot 0 is never used
  std::vector<uint32_t> free;  // free handles, the next one at the back
  // The keymap Assign binds into and lookup falls back to; CurrentKeymap uses 1 instead when this
  // handle is no longer valid.
  uint32_t current = 1;
};

Keymaps& M() {
  // Built on first use and reset as a whole by KeymapsShutdown.
  static Keymaps m;
  return m;
}

bool Valid(uint32_t h) {
  return h != 0 && h < M().table.size() && M().table[h].inUse;
}

uint32_t NewKeymap(const char* name, bool sub) {
  Keymaps& m = M();
  // When no handle is free the table grows by 10 slots, whose handles are pushed highest first so
  // the lowest is taken first. From an empty table old is max(0, 1) = 1, the table grows to 11
  // slots and handles 10 down to 1 are pushed, so the first keymap gets handle 1 and slot 0 stays
  // unused.
  if (m.free.empty()) {
    const size_t old = std::max<size_t>(m.table.size(), 1);
    m.table.resize(old + 10);
    for (size_t h = old + 10; h-- > old;) m.free.push_back(static_cast<uint32_t>(h));
  }
  const uint32_t h = m.free.back();
  m.free.pop_back();
  Keymap& k = m.table[h];
  // Clears whatever a freed slot still held before the slot is marked in use.
  k = Keymap{};
  k.inUse = true;
  k.sub = sub;
  k.refs = 1;
  k.named = name != nullptr;
  if (name) k.name = name;
  return h;
}

void ReleaseTarget(const Target& t);

void FreeKeymap(uint32_t h) {
  if (!Valid(h)) return;
  // The targets are moved out and the slot reset before they are released, so no reference into
  // the table is held while sub-keymaps are freed recursively.
  std::vector<Target> targets = std::move(M().table[h].targets);
  M().table[h] = Keymap{};
  M().free.push_back(h);
  for (const Target& t : targets) ReleaseTarget(t);
}

void ReleaseTarget(const Target& t) {
  // A sub-keymap is freed outright, whatever its refs count; a record only loses the reference the
  // binding held.
  if (t.record) CmdRelease(t.record);
  if (t.sub) FreeKeymap(t.sub);
}

int FindExact(uint32_t h, uint32_t code) {
  // Only the low 16 bits of a code are compared, as keys are stored as uint16_t; the scan is
  // linear and gives -1 when the key is absent.
  const std::vector<uint16_t>& keys = M().table[h].keys;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == (code & 0xFFFF)) return static_cast<int>(i);
  return -1;
}

// A key arriving with KEY_EXTENDED_CODE also matches a binding made without it.
int Find(uint32_t h, uint32_t code) {
  const int i = FindExact(h, code);
  if (i >= 0 || !(code & KEY_EXTENDED_CODE)) return i;
  return FindExact(h, code & ~KEY_EXTENDED_CODE);
}

uint32_t BufferKeymap() {
  // Handle 1 and stale handles count as no local keymap, so 0 here sends lookup on to the window
  // or current keymap.
  if (!BufQCurrentBuffer()) return 0;
  const uint32_t h = CurState().localKeymap;
  return h > 1 && Valid(h) ? h : 0;
}

uint32_t WindowKeymap() {
  if (!g_inputSeams.currentWindow()) return 0;
  const uint32_t h = g_inputSeams.windowKeymap();
  return h > 1 && Valid(h) ? h : 0;
}

uint32_t CurrentKeymap() {
  return Valid(M().current) ? M().current : 1;
}

// The keymap for the first key: the buffer's, else the window's, else the current one.
uint32_t ChooseKeymap(bool skipBuffer) {
  if (!skipBuffer)
    if (uint32_t b = BufferKeymap()) return b;
  if (uint32_t w = WindowKeymap()) return w;
  return CurrentKeymap();
}

// Looks a sequence up, taking keys from `next` (kNoKey: none).
template <class Next>
CmdRecord* Lookup(Next&& next, bool raiseUnassigned, bool* ended) {
  uint32_t code = next();
  if (code == kNoKey) {
    *ended = true;
    return nullptr;
  }
  // Only the first key falls back: when the buffer keymap was chosen and lacks it, the window or
  // current keymap is tried. Once a prefix is entered, the following keys are looked up only in
  // its sub-keymap.
  uint32_t h = ChooseKeymap(false);
  int i = Find(h, code);
  if (i < 0 && h == BufferKeymap() && h != 0) {
    h = ChooseKeymap(true);
    i = Find(h, code);
  }
  for (;;) {
    if (i < 0) {
      if (raiseUnassigned) EventTrigger(EVENT_KEY_UNASSIGNED, static_cast<intptr_t>(code));
      return nullptr;
    }
    const Target t = M().table[h].targets[static_cast<size_t>(i)];
    // A target that is not a valid sub-keymap ends the walk with its record, which is null for a
    // key bound to nothing, without raising the unassigned event.
    if (!t.sub || !Valid(t.sub)) return t.record;
    h = t.sub;
    code = next();
    // Running out of keys inside a prefix sets *ended, which tells an unfinished sequence apart
    // from an unbound one (null with ended left alone).
    if (code == kNoKey) {
      *ended = true;
      return nullptr;
    }
    i = Find(h, code);
  }
}

// Parses a whole key text into codes; false when a name does not parse or nothing is left.
bool ParseSequence(const char* text, std::vector<uint32_t>& codes) {
  if (!text || !*text) return false;
  for (const char* p = text; *p;) {
    const char* end = nullptr;
    const uint32_t code = ParseKeyName(p, &end);
    if (code == kNoKey) return false;
    codes.push_back(code);
    p = end;
  }
  return true;
}

// Binds a sequence in the current keymap to a record whose one reference the binding takes over.
void Assign(const std::vector<uint32_t>& codes, CmdRecord* record) {
  uint32_t h = CurrentKeymap();
  // Keys missing along the way are appended with an empty target, stored truncated to 16 bits.
  for (size_t n = 0; n < codes.size(); ++n) {
    int i = FindExact(h, codes[n]);
    if (i < 0) {
      M().table[h].keys.push_back(static_cast<uint16_t>(codes[n]));
      M().table[h].targets.push_back(Target{});
      i = static_cast<int>(M().table[h].keys.size()) - 1;
    }
    const Target old = M().table[h].targets[static_cast<size_t>(i)];
    if (n + 1 < codes.size()) {
      if (old.sub && Valid(old.sub)) {
        h = old.sub;
        continue;
      }
      // A command bound to a non-final key is dropped and replaced by a new sub-keymap, so binding
      // a two-key sequence removes a command bound to its first key alone.
      if (old.record) CmdRelease(old.record);
      const uint32_t sub = NewKeymap(nullptr, true);
      M().table[h].targets[static_cast<size_t>(i)] = Target{sub, nullptr};
      h = sub;
      continue;
    }
    // The new record is stored before the old target is released; when the old target was a
    // sub-keymap, every binding under this key goes with it. A null record, as KmapCopy passes,
    // leaves the key with an empty target.
    M().table[h].targets[static_cast<size_t>(i)] = Target{0, record};
    ReleaseTarget(old);  // a command, or a whole sub-sequence that this key no longer leads to
  }
}

// Removes the binding of exactly this sequence. Prefixes left without any binding go with it;
// other bindings under the same prefix stay reachable.
void Remove(const std::vector<uint32_t>& codes) {
  // The first pass only records the keymap and index of each key, and returns with nothing changed
  // when a key is missing or a non-final key is not a prefix.
  std::vector<std::pair<uint32_t, int>> path;
  uint32_t h = CurrentKeymap();
  for (size_t n = 0; n < codes.size(); ++n) {
    const int i = FindExact(h, codes[n]);
    if (i < 0) return;
    path.emplace_back(h, i);
    const Target t = M().table[h].targets[static_cast<size_t>(i)];
    if (n + 1 < codes.size()) {
      if (!t.sub || !Valid(t.sub)) return;
      h = t.sub;
    }
  }
  // The second pass erases from the deepest key up. With a prefix P leading only to a, removing P
  // a erases a and its command, finds the sub-keymap empty and goes up to erase P, whose release
  // frees that sub-keymap; had P also led to b, it would stop after a.
  while (!path.empty()) {
    const auto [km, i] = path.back();
    path.pop_back();
    Keymap& k = M().table[km];
    const Target t = k.targets[static_cast<size_t>(i)];
    k.keys.erase(k.keys.begin() + i);
    k.targets.erase(k.targets.begin() + i);
    ReleaseTarget(t);
    // Go on up only while the keymap just emptied is a sub-keymap.
    if (!M().table[km].keys.empty() || !M().table[km].sub) break;
  }
}

std::string CommandText(const CmdRecord* r) {
  std::string text = r->name ? r->name : "";
  // The argument text follows the name after one space, only when it is non-empty.
  if (r->argText && *r->argText) text += std::string(" ") + r->argText;
  return text;
}

std::string SequenceName(const std::vector<uint32_t>& codes) {
  std::string out;
  for (uint32_t c : codes) {
    const std::string name = KeyName(c);
    // Names are joined without a separator; a code with no name is written as # and its decimal
    // value, so code 300 becomes #300.
    out += name.empty() ? "#" + std::to_string(c) : name;
  }
  return out;
}

// Walks a keymap depth first in insertion order, calling `visit` with each bound sequence.
template <class Visit>
void Walk(uint32_t h, std::vector<uint32_t>& prefix, Visit&& visit) {
  // Also reached through a sub handle that is no longer valid. A target with neither a sub-keymap
  // nor a record is passed over.
  if (!Valid(h)) {
    ErrRaise(ERR_BAD_KEYMAP);
    return;
  }
  // The table is indexed afresh on each pass instead of through a held reference, since visit runs
  // between the reads.
  for (size_t i = 0; i < M().table[h].keys.size(); ++i) {
    const uint16_t key = M().table[h].keys[i];
    const Target t = M().table[h].targets[i];
    prefix.push_back(key);
    if (t.sub)
      Walk(t.sub, prefix, visit);
    else if (t.record)
      visit(prefix, t.record);
    prefix.pop_back();
  }
}

// A deep copy of a keymap's bindings into a new sub-keymap.
uint32_t CopySub(uint32_t from) {
  // The new keymap is made before the source is copied by value: NewKeymap and the recursive calls
  // may resize the table, which would leave a reference into it dangling.
  const uint32_t to = NewKeymap(nullptr, true);
  const Keymap source = M().table[from];
  for (size_t i = 0; i < source.keys.size(); ++i) {
    Target t = source.targets[i];
    // The copy takes its own reference on each record; a sub handle that is no longer valid
    // becomes 0.
    if (t.record) CmdRetain(t.record);
    if (t.sub) t.sub = Valid(t.sub) ? CopySub(t.sub) : 0;
    M().table[to].keys.push_back(source.keys[i]);
    M().table[to].targets.push_back(t);
  }
  return to;
}

void BindText(const char* keys, const char* command) {
  std::vector<uint32_t> codes;
  // An unparsable key text or command is ignored without an error.
  if (!ParseSequence(keys, codes)) return;
  if (CmdRecord* r = CmdParse(command)) Assign(codes, r);
}

}  // namespace

CmdRecord* ReadAndLookup(bool raiseUnassigned, int level, bool* ended) {
  // After a text input the sequence stops: the text is inserted and kNoKey returned, so Lookup
  // gives null; ended is then cleared, so the caller does not take the insertion for a read that
  // ended.
  bool text = false;
  CmdRecord* record = Lookup(
      [&]() -> uint32_t {
        if (text) return kNoKey;
        Input in = ReadInput(true, level);
        if (in.isText) {
          InsertText(in.text);
          text = true;
          return kNoKey;
        }
        return in.code;
      },
      raiseUnassigned, ended);
  if (text) *ended = false;
  return record;
}

void KeymapsInit() {
  // Shutdown empties the table, so the NewKeymap call below gets handle 1. Each later binding of a
  // code replaces an earlier one, so kDefaults wins over the typeables for the same key.
  KeymapsShutdown();
  NewKeymap(nullptr, false);  // handle 1, the default keymap
  M().current = 1;
  // The default bindings, in this order.
  KmapAssignTypeables();
  static const char* const kDefaults[][2] = {
      {"<shift-space>", "BufInsertChar"},
      {"<shift-backspace>", "BufBackspace"},
      {"<up>", "MovUp"},
      {"<down>", "MovDown"},
      {"<left>", "MovLeft"},
      {"<End>", "MovEOL"},
      {"<Home>", "MovHome"},
      {"<Pagedown>", "MovPageDown"},
      {"<Pageup>", "MovPageUp"},
      {"<right>", "MovRight"},
      {"<Ctrl-Home>", "MovTopBuf"},
      {"<Ctrl-End>", "MovEOF"},
      {"<Shift-Ctrl-home>", "MovTopBuf"},
      {"<Shift-Ctrl-end>", "MovEOF"},
      {"<Shift-end>", "MovEOL"},
      {"<Shift-Home>", "MovHome"},
      {"<Shift-Pagedown>", "MovPageDown"},
      {"<Shift-Pageup>", "MovPageUp"},
      {"<Alt-backspace>", "BufUndo"},
      {"<Alt-F4>", "SysQuit 0"},
      {"<Ctrl-Q>", "SysQuit 0"},
      {"<Alt-Insert>", "BufRedo"},
      {"<Backspace>", "BufBackspace 1"},
      {"<Ctrl-D>", "BufDelLine 1"},
      {"<Ctrl-Del>", "BufDelToEOL"},
      {"<Ctrl-down>", "WinScrollV 1"},
      {"<Ctrl-E>", "BufEditFile"},
      {"<Ctrl-F12>", "BufEditFile"},
      {"<Ctrl-U>", "BufUndo"},
      {"<Ctrl-up>", "WinScrollV -1"},
      {"<Ctrl-W>", "WriteBuffer"},
      {"<Ctrl-Y>", "BufRedo"},
      {"<Delete>", "BufDelChar"},
      {"<Enter>", "BufInsertEOL"},
      {"<Shift-F12>", "BufWrite"},
  };
  for (const auto& d : kDefaults) BindText(d[0], d[1]);
}

void KeymapsShutdown() {
  Keymaps& m = M();
  // Records are released slot by slot rather than through FreeKeymap; resetting the whole state
  // then drops every keymap and the free list, and sets current back to 1.
  for (Keymap& k : m.table)
    for (const Target& t : k.targets)
      if (t.record) CmdRelease(t.record);
  m = Keymaps{};
}

}  // namespace vq::input

using namespace vq;
using namespace vq::input;

HKEYMAP KmapCreate(const char* name) {
  // A top-level keymap holding one reference.
  return NewKeymap(name, false);
}

HKEYMAP KmapDelete(HKEYMAP keymap) {
  // Keymap 1 is never deleted. The handle is returned even when this call freed it; a freed
  // current keymap falls back to 1.
  if (keymap == 1 || !Valid(keymap)) return 0;
  if (--M().table[keymap].refs < 1) {
    FreeKeymap(keymap);
    if (M().current == keymap) M().current = 1;
  }
  return keymap;
}

int KmapQIsValidHandle(HKEYMAP keymap) {
  return Valid(keymap) ? 1 : 0;
}

int KmapQCount(void) {
  int n = 0;
  // Counts top-level keymaps only, keymap 1 among them.
  for (size_t h = 1; h < M().table.size(); ++h)
    if (M().table[h].inUse && !M().table[h].sub) ++n;
  return n;
}

int KmapGetHandles(HKEYMAP* handles, int capacity) {
  int n = 0;
  // Stops at capacity; a null array yields 0.
  for (size_t h = 1; h < M().table.size() && handles && n < capacity; ++h)
    if (M().table[h].inUse && !M().table[h].sub) handles[n++] = static_cast<HKEYMAP>(h);
  return n;
}

const char* KmapQName(HKEYMAP keymap) {
  if (!Valid(keymap) || !M().table[keymap].named) return nullptr;
  return M().table[keymap].name.c_str();
}

int KmapSetName(HKEYMAP keymap, const char* name) {
  if (!Valid(keymap)) return 0;
  Keymap& k = M().table[keymap];
  // A null name clears the name, after which KmapQName returns null.
  k.named = name != nullptr;
  k.name = name ? name : "";
  return 1;
}

HKEYMAP KmapQCurrent(void) {
  // Returned as stored, without a validity check.
  return M().current;
}

HKEYMAP KmapSetCurrent(HKEYMAP keymap) {
  // An invalid handle leaves the current keymap unchanged; the result is the current keymap either
  // way.
  if (Valid(keymap)) M().current = keymap;
  return M().current;
}

HKEYMAP KmapQBufferLocal(void) {
  // Without a buffer the answer is 1; otherwise the stored handle, which may be 0 or 1, both
  // meaning no local keymap to BufferKeymap.
  if (!BufQCurrentBuffer()) return 1;
  return CurState().localKeymap;
}

HKEYMAP KmapSetBufferLocal(HKEYMAP keymap) {
  // 0 clears the buffer's keymap; an invalid handle or no buffer leaves it as it was.
  if (BufQCurrentBuffer() && (keymap == 0 || Valid(keymap))) CurState().localKeymap = keymap;
  return KmapQBufferLocal();
}

HKEYMAP KmapQWindowLocal(void) {
  if (!g_inputSeams.currentWindow()) return 1;
  return g_inputSeams.windowKeymap();
}

HKEYMAP KmapSetWindowLocal(HKEYMAP keymap) {
  if (g_inputSeams.currentWindow() && (keymap == 0 || Valid(keymap)))
    g_inputSeams.setWindowKeymap(keymap);
  return KmapQWindowLocal();
}

int KmapAssign(const char* keys, const char* command) {
  // Keys that parse with a null or unparsable command remove that binding instead; a record parsed
  // for keys that do not parse is released. The result is 1 only when a binding was made.
  std::vector<uint32_t> codes;
  const bool parsed = ParseSequence(keys, codes);
  CmdRecord* record = command ? CmdParse(command) : nullptr;
  if (!parsed || !record) {
    if (parsed) Remove(codes);
    if (record) CmdRelease(record);
    return 0;
  }
  Assign(codes, record);
  return 1;
}

int KmapAssignRange(int first, int last, const char* command) {
  // Both ends are cut to 16 bits and must share the upper byte and be in order: 0x0141 to 0x015A
  // passes, 0x01FF to 0x0200 is rejected.
  const uint32_t a = static_cast<uint32_t>(first) & 0xFFFF;
  const uint32_t b = static_cast<uint32_t>(last) & 0xFFFF;
  if ((a >> 8) != (b >> 8) || b < a) return 0;
  CmdRecord* record = CmdParse(command);
  if (!record) return 0;
  // The record is parsed once; each binding retains its own reference, and the parse's reference
  // is released at the end, so a range that binds nothing leaves no reference behind.
  auto bind = [&](std::vector<uint32_t> codes) {
    CmdRetain(record);
    Assign(codes, record);
  };
  for (uint32_t c = a; c <= b; ++c) {
    const uint32_t low = c & 0xFF;
    if (low >= 128) {
      bind({c});
      continue;
    }
    // Below 128 the key is the one a backslash and the character name, whatever the upper byte.
    const char text[3] = {'\\', static_cast<char>(low), 0};
    std::vector<uint32_t> codes;
    // A low byte of 0 is skipped; 9 and 32 get their named keys bound as well.
    if (low != 0 && ParseSequence(text, codes)) bind(codes);
    if (low == 9) bind({KeyStrToCode("<tab>") & 0xFFFFu});
    if (low == 32) bind({KeyStrToCode("<space>") & 0xFFFFu});
  }
  CmdRelease(record);
  return 1;
}

void KmapAssignTypeables(void) {
  // Does nothing before KeymapsInit has built the table. Binds into the current keymap, each code
  // 1 to 127 in its backslash form.
  if (M().table.empty()) return;
  for (int ch = 1; ch <= 127; ++ch) {
    const char text[3] = {'\\', static_cast<char>(ch), 0};
    BindText(text, "BufInsertChar");
  }
  BindText("<tab>", "BufInsertChar");
  BindText("<space>", "BufInsertChar");
  static const char* const kKeypad[][2] = {
      {"#96", "BufInsertChar 48"},  {"#97", "BufInsertChar 49"},  {"#98", "BufInsertChar 50"},
      {"#99", "BufInsertChar 51"},  {"#100", "BufInsertChar 52"}, {"#101", "BufInsertChar 53"},
      {"#102", "BufInsertChar 54"}, {"#103", "BufInsertChar 55"}, {"#104", "BufInsertChar 56"},
      {"#105", "BufInsertChar 57"}, {"#106", "BufInsertChar 42"}, {"#107", "BufInsertChar 43"},
      {"#109", "BufInsertChar 45"}, {"#110", "BufInsertChar 46"}, {"#111", "BufInsertChar 47"},
  };
  for (const auto& k : kKeypad) BindText(k[0], k[1]);
}

int KmapCopy(HKEYMAP keymap) {
  // Bindings go into the current keymap: each source key replaces that key's binding there, and
  // keys the source lacks stay as they are.
  const uint32_t to = M().current;
  if (!Valid(keymap) || !Valid(to) || keymap == to) return 0;
  const Keymap source = M().table[keymap];
  for (size_t i = 0; i < source.keys.size(); ++i) {
    const Target t = source.targets[i];
    if (t.sub && Valid(t.sub)) {
      // Build the copy first, then bind it, replacing whatever the key held.
      const uint32_t copy = CopySub(t.sub);
      const std::vector<uint32_t> codes = {source.keys[i]};
      Assign(codes, nullptr);
      const int j = FindExact(to, source.keys[i]);
      M().table[to].targets[static_cast<size_t>(j)] = Target{copy, nullptr};
    } else if (t.record) {
      CmdRetain(t.record);
      Assign({source.keys[i]}, t.record);
    }
  }
  return 1;
}

char* KmapQAssignment(const char* keys) {
  std::vector<uint32_t> codes;
  if (!ParseSequence(keys, codes)) return nullptr;
  size_t n = 0;
  bool ended = false;
  // Codes are fed from the parsed list through the same buffer, window and current order as typed
  // keys. The result is null unless every code was used and the last reached a command: a prefix
  // leaves ended set, and keys after a command leave n short.
  CmdRecord* r = Lookup([&]() { return n < codes.size() ? codes[n++] : kNoKey; }, false, &ended);
  if (!r || ended || n != codes.size()) return nullptr;
  return StrNew(CommandText(r).c_str());
}

char* KmapQBinding(HKEYMAP keymap, const char* command) {
  if (!command) return nullptr;
  std::string copy(command);
  char* name = nullptr;
  char* rest = nullptr;
  // The command splits into a name and the rest; leading blanks and tabs are stripped from the
  // rest, and both must equal a binding's name and argument text exactly.
  if (CmdToken(copy.data(), kTokenName, &name, &rest) == kTokenNone || !name) return nullptr;
  const std::string wantName = name;
  std::string wantArgs = rest ? rest : "";
  wantArgs.erase(0, wantArgs.find_first_not_of(" \t"));
  std::string found;
  auto search = [&](uint32_t h) {
    std::vector<uint32_t> prefix;
    Walk(h, prefix, [&](const std::vector<uint32_t>& seq, const CmdRecord* r) {
      const std::string args = r->argText ? r->argText : "";
      if (!r->name || wantName != r->name || args != wantArgs) return;
      if (!found.empty()) found += '\n';
      found += SequenceName(seq);
    });
  };
  // The buffer's local keymap is searched first, and the given keymap only when that found
  // nothing; several matches are joined by newlines. An invalid keymap raises ERR_BAD_KEYMAP
  // through Walk.
  if (uint32_t b = BufferKeymap()) search(b);
  if (found.empty()) search(keymap);
  return found.empty() ? nullptr : StrNew(found.c_str());
}

int KmapDump(const char* file, HKEYMAP keymap) {
  const int given = g_storageSeams.argCount();
  // Keymap 0, or an argument count of 0 or 1, selects the current keymap.
  if (keymap == 0 || (given >= 0 && given < 2)) keymap = M().current;
  if (!file || !*file || !Valid(keymap)) return 0;
  struct stat st;
  // An existing file must be a regular, writable file, and the user must agree to overwrite it.
  if (os::Stat(file, &st) == 0) {
    if (!S_ISREG(st.st_mode) || os::Access(file, W_OK) != 0) return 0;
    if (!g_storageSeams.ask(files::Ask::kYesNo, "Orvane", "Overwrite existing file?")) return 0;
  }
  WaitCursor busy;
  std::string text;
  auto field = [&](const std::string& s) {
    text += s;
    // Sequence and command name are padded to 30 columns, or followed by 2 spaces when longer: a
    // 12-character name gets 18 spaces, a 35-character one gets 2.
    text.append(s.size() <= 30 ? 30 - s.size() : 2, ' ');
  };
  std::vector<uint32_t> prefix;
  Walk(keymap, prefix, [&](const std::vector<uint32_t>& seq, const CmdRecord* r) {
    field(SequenceName(seq));
    field(r->name ? r->name : "");
    text += r->argText ? r->argText : "";
    text += "\r\n";
  });
  const int fd = os::Open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  size_t done = 0;
  // Partial writes are resumed; an error or a zero-byte write stops the loop and leaves done
  // short.
  while (done < text.size()) {
    const ssize_t n = os::Write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool closed = os::Close(fd) == 0;
  // A short write or a failed close reports a warning and returns 0; the file may be left partly
  // written.
  if (done < text.size() || !closed) {
    ErrReportText(ReportKind::kWarning, nullptr, "The keymap could not be written.");
    return 0;
  }
  return 1;
}
