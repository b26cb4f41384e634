// The keyboard: window messages become key codes in a small type-ahead queue; a held key repeats
// at the editor's own pace; keys are recorded as their names and played back; idle handlers run
// while the user pauses. A paste, and a typed character whose UTF-8 form is longer than one byte,
// travel through the queue as text, so that the command loop inserts them whole.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <string>

#include "command/input/input_start.h"
#include "command/input/keys_internal.h"
#include "command/input/seams.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "storage/seams.h"
#include "storage/undo.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/input.h"

namespace vq::input {
namespace {

namespace pf = vq::platform;

constexpr size_t kQueueKeys = 16;
constexpr uint32_t kTextEntry = 0x10000;  // a queue entry that stands for the next queued text
constexpr int kIdleSlots = 16;
constexpr int kMaxRecorded = 500;

struct IdleSlot {
  uint64_t thresholdMs = 0;
  CmdRecord* record = nullptr;
  uint64_t elapsedMs = 0;
};

struct Keyboard {
  std::deque<uint32_t> queue;  // key codes, and kTextEntry for each text in `texts`
  std::deque<std::string> texts;
  uint32_t current = 0;
  uint32_t last = 0;
  // The editor's own repeat of a held key.
  uint32_t heldVk = 0;
  uint32_t heldCode = 0;
  int phase = 0;  // 0 idle, 1 first press delivered, 2 repeating
  int delay = 450;
  int interval = 5;
  // Alt + keypad digits build a character number.
  bool altNumber = false;
  uint32_t altValue = 0;
  // The previous mouse event, for the click rule.
  uint32_t lastMouse = 0;
  uint64_t lastMouseTime = 0;
  int waiting = 0;  // KeyGetVKey calls waiting for a key
  // Recording and playback.
  int recording = 0;  // 0 idle, 1 recording, 2 playing back
  bool haveMacro = false;
  std::string macro;
  int recorded = 0;
  std::string playText;
  size_t playPos = 0;
  // Idle handlers.
  IdleSlot slots[kIdleSlots];
  uint64_t idleMs = 0;
  uint64_t lastIdleStep = 0;
  bool idleRunning = false;
};

Keyboard& K() {
  static Keyboard k;
  return k;
}

size_t QueuedKeys() {
  return K().queue.size() - K().texts.size();
}

void ResetIdle() {
  Keyboard& k = K();
  k.idleMs = 0;
  k.lastIdleStep = pf::Started() ? pf::NowMs() : 0;
  for (IdleSlot& s : k.slots) s.elapsedMs = 0;
}

void EndRepeat() {
  K().heldVk = 0;
  K().phase = 0;
}

// A key is accepted: EVENT_KEY_PRESSED may consume it, else it joins the queue.
void Accept(uint32_t vk, uint32_t code) {
  Keyboard& k = K();
  k.heldVk = vk;
  k.heldCode = code;
  if (EventTrigger(EVENT_KEY_PRESSED, static_cast<intptr_t>(code)) != 0) return;
  if (QueuedKeys() < kQueueKeys) k.queue.push_back(code);
}

void QueueText(std::string text) {
  if (text.empty()) return;
  ResetIdle();
  EndRepeat();
  K().texts.push_back(std::move(text));
  K().queue.push_back(kTextEntry);
}

std::string Utf8(char32_t ch) {
  return pf::detail::U32ToUtf8(std::u32string_view(&ch, 1));
}

void StopPlayback() {
  Keyboard& k = K();
  if (k.recording != 2) return;
  k.recording = 0;
  k.playText.clear();
  k.playPos = 0;
}

// Delivers a key-down through the repeat logic: the first press at once, the next after the
// initial delay, then one per repeat interval while the key stays down.
void Deliver(uint32_t vk, uint32_t code) {
  Keyboard& k = K();
  ResetIdle();
  if (vk == pf::kVkCancel) StopPlayback();
  if (vk != k.heldVk) k.phase = 0;
  if (k.phase == 0) {
    k.phase = 1;
    Accept(vk, code);
    return;
  }
  int counter = k.phase == 1 ? k.delay : k.interval;
  k.phase = 2;
  for (;;) {
    pf::Message m;
    if (pf::PeekNext(m, false)) {
      switch (m.msg) {
        case pf::kMsgKeyDown:
        case pf::kMsgSysKeyDown:
          if (static_cast<uint32_t>(m.a) == k.heldVk) {
            pf::PeekNext(m, true);  // the window system's own repeat: ignored
            continue;
          }
          EndRepeat();
          return;
        case pf::kMsgKeyUp:
        case pf::kMsgSysKeyUp:
        case pf::kMsgChar:
        case pf::kMsgSysChar:
        case pf::kMsgPaste:
        case pf::kMsgQuit:
          EndRepeat();  // left for the pump: they are input of their own
          return;
        default:
          pf::PeekNext(m, true);
          pf::Dispatch(m);
          continue;
      }
    }
    if (!pf::IsKeyDown(k.heldVk)) {
      EndRepeat();
      return;
    }
    if (counter != 0) pf::CurrentBackend().Wait(7);
    counter -= 10;
    if (counter < 0) {
      Accept(vk, code);
      return;
    }
  }
}

bool IsNeverAKey(uint32_t vk) {
  switch (vk) {
    case pf::kVkLeftButton:
    case pf::kVkRightButton:
    case pf::kVkMiddleButton:
    case pf::kVkShift:
    case pf::kVkControl:
    case pf::kVkCapsLock:
    case pf::kVkPrintScreen:
    case pf::kVkScrollLock:
      return true;
    default:
      return false;
  }
}

// Whether a key-down goes to the editor or to the window system (menu access, task switching).
enum class SysRoute { kDeliver, kWindowSystem, kDrop };
SysRoute RouteSystemKey(uint32_t code) {
  const bool waiting = K().waiting > 0;
  const bool trapping = (QSystemFlags() & SYSFLAG_TRAP_SYS_KEYS) != 0;
  const uint32_t c = code & ~KEY_EXTENDED_CODE;
  switch (c) {
    case 0x409:
    case 0x609:
    case 0x40D:
    case 0x41B:
    case 0x420:
    case 0x473:
    case 0x109:
    case 0x309:
    case 0x11B:
      return waiting ? SysRoute::kDeliver : SysRoute::kWindowSystem;
    case 0x4BD:
    case 0x79:
    case 0x173:
      return waiting || trapping ? SysRoute::kDeliver : SysRoute::kWindowSystem;
    case 0x412:
      return waiting ? SysRoute::kDrop : SysRoute::kWindowSystem;
    case 0x500:
      return SysRoute::kDrop;
    default:
      break;
  }
  const uint32_t key = c & 0xFF;
  if ((c & 0xF00) == KEY_ALT_CODE && key >= 'A' && key <= 'Z')
    return waiting || trapping ? SysRoute::kDeliver : SysRoute::kWindowSystem;
  return SysRoute::kDeliver;
}

void PassOn(const pf::Message& m) {
  pf::TranslateKeys(m);
  pf::Dispatch(m);
}

// A key-down or system-key-down message.
void TranslateKeyDown(const pf::Message& m) {
  Keyboard& k = K();
  const uint32_t vk = static_cast<uint32_t>(m.a) & 0xFF;
  if (IsNeverAKey(vk)) {
    PassOn(m);
    return;
  }
  const uint32_t mods = m.modifiers & pf::kKeyModifierMask;
  if ((mods & KEY_ALT_CODE) && !(mods & KEY_CTRL_CODE) && vk >= pf::kVkNumpad0 &&
      vk <= pf::kVkNumpad9) {
    k.altNumber = true;
    k.altValue = (k.altValue * 10 + (vk - pf::kVkNumpad0)) & 0xFF;
    return;
  }
  char32_t ch = pf::KeyChar(m.b);
  if (ch == 0) ch = pf::KeyCharacter(vk, mods, pf::IsToggled(pf::kVkCapsLock));
  uint32_t value = vk;
  if (ch != 0 && !(vk >= 0x60 && vk <= 0x7F) && ch != vk) {
    if ((mods & (KEY_CTRL_CODE | KEY_ALT_CODE)) && ch <= 0x7F) {
      // The key itself, with its modifiers.
    } else if (ch < 0x80 && std::isalnum(static_cast<int>(ch))) {
      const char name[2] = {static_cast<char>(ch), 0};
      value = ParseKeyName(name, nullptr) & 0xFF;
    } else if (ch >= 0x80) {
      QueueText(Utf8(ch));
      return;
    } else {
      value = ch;
    }
  }
  uint32_t code;
  if (value != vk) {
    code = KEY_ASCII_CODE | value;
  } else {
    uint32_t shift = mods & KEY_SHIFT_CODE;
    const bool letter = vk >= 'A' && vk <= 'Z';
    if (letter && !(mods & (KEY_CTRL_CODE | KEY_ALT_CODE)) && pf::IsToggled(pf::kVkCapsLock))
      shift ^= KEY_SHIFT_CODE;
    code = vk | (mods & (KEY_CTRL_CODE | KEY_ALT_CODE)) | shift;
  }
  if (pf::KeyIsExtended(m.b)) code |= KEY_EXTENDED_CODE;
  switch (RouteSystemKey(code)) {
    case SysRoute::kWindowSystem:
      if (!g_inputSeams.windowSystemKey(m)) PassOn(m);
      return;
    case SysRoute::kDrop:
      return;
    case SysRoute::kDeliver:
      break;
  }
  const int repeat = std::max(1, pf::KeyRepeat(m.b));
  for (int i = 0; i < repeat; ++i) Deliver(vk, code);
}

// Mouse buttons of the current edit window become mouse key codes.
void TranslateMouse(const pf::Message& m) {
  Keyboard& k = K();
  pf::Dispatch(m);
  if (!g_inputSeams.isEditWindow(m.window)) return;
  const uint64_t now = m.time;
  const bool quick = now - k.lastMouseTime < static_cast<uint64_t>(pf::GetDoubleClickTime() / 2);
  uint32_t event = 0;
  switch (m.msg) {
    case pf::kMsgLeftDown:
      if (g_inputSeams.sizingPointer(m.window)) return;
      event = MOUSE_LEFT_DOWN;
      break;
    case pf::kMsgRightDown:
      event = MOUSE_RIGHT_DOWN;
      break;
    case pf::kMsgMiddleDown:
      event = MOUSE_MIDDLE_DOWN;
      break;
    case pf::kMsgLeftUp:
      event = k.lastMouse == MOUSE_LEFT_DOWN && quick ? MOUSE_LEFT_CLICK : MOUSE_LEFT_UP;
      break;
    case pf::kMsgRightUp:
      event = k.lastMouse == MOUSE_RIGHT_DOWN && quick ? MOUSE_RIGHT_CLICK : MOUSE_RIGHT_UP;
      break;
    case pf::kMsgMiddleUp:
      event = k.lastMouse == MOUSE_MIDDLE_DOWN && quick ? MOUSE_MIDDLE_CLICK : MOUSE_MIDDLE_UP;
      break;
    case pf::kMsgLeftDouble:
      event = MOUSE_LEFT_DBL_CLICK;
      break;
    case pf::kMsgRightDouble:
      event = MOUSE_RIGHT_DBL_CLICK;
      break;
    case pf::kMsgMiddleDouble:
      event = MOUSE_MIDDLE_DBL_CLICK;
      break;
    default:
      return;
  }
  k.lastMouse = event;
  k.lastMouseTime = now;
  ResetIdle();
  Accept(0, KEY_MOUSE_CODE | event | (m.modifiers & pf::kKeyModifierMask));
}

// Takes one message from the window system's queue and turns it into keys, or passes it on.
void Translate(const pf::Message& m) {
  Keyboard& k = K();
  if (k.waiting == 0 && !g_inputSeams.isKeyWindow(m.window)) {
    PassOn(m);
    return;
  }
  switch (m.msg) {
    case pf::kMsgKeyDown:
    case pf::kMsgSysKeyDown:
      TranslateKeyDown(m);
      return;
    case pf::kMsgKeyUp:
    case pf::kMsgSysKeyUp:
      // A released key no longer repeats; pressed again, it counts as a new press.
      if (static_cast<uint32_t>(m.a) == k.heldVk) EndRepeat();
      if (static_cast<uint32_t>(m.a) == pf::kVkAlt && k.altNumber) {
        k.altNumber = false;
        ResetIdle();
        Accept(0, KEY_ASCII_CODE | k.altValue);
        k.altValue = 0;
      }
      pf::Dispatch(m);
      return;
    case pf::kMsgChar:
    case pf::kMsgSysChar: {
      const char32_t ch = static_cast<char32_t>(m.a);
      // The character of an Alt+letter that went to the window system (a menu's accelerator)
      // follows its key there; taken as a key it would type the letter instead.
      if (m.msg == pf::kMsgSysChar && ch < 0x80 && std::isalpha(static_cast<int>(ch)) &&
          RouteSystemKey(KEY_ALT_CODE | static_cast<uint32_t>(std::toupper(
                                            static_cast<int>(ch)))) == SysRoute::kWindowSystem) {
        pf::Dispatch(m);
        return;
      }
      if (ch == '\r' || ch == 0) {
        pf::Dispatch(m);
      } else if (ch >= 0x80) {
        QueueText(Utf8(ch));
      } else {
        ResetIdle();
        Accept(0, KEY_ASCII_CODE | ch);
      }
      return;
    }
    case pf::kMsgPaste:
      if (m.b) QueueText(*reinterpret_cast<const std::string*>(m.b));
      return;
    case pf::kMsgLeftDown:
    case pf::kMsgLeftUp:
    case pf::kMsgLeftDouble:
    case pf::kMsgRightDown:
    case pf::kMsgRightUp:
    case pf::kMsgRightDouble:
    case pf::kMsgMiddleDown:
    case pf::kMsgMiddleUp:
    case pf::kMsgMiddleDouble:
      TranslateMouse(m);
      return;
    default:
      pf::Dispatch(m);
      return;
  }
}

// Translates one message under a trap for file errors; false when none was pending. A quit
// message is posted again for the outer loops and raises the exit error.
bool PumpOne(bool* quit) {
  pf::Message m;
  if (!pf::PeekNext(m, true)) return false;
  if (m.msg == pf::kMsgQuit) {
    pf::PostQuit(static_cast<int>(m.a));
    *quit = true;
    return true;
  }
  ErrActivation self;
  ErrTry(self, ERR_CLASS_FILE, ErrReportAndUnwind, [&] { Translate(m); });
  return true;
}

// Translates pending messages until a key is queued or none is left.
bool PumpPending() {
  bool quit = false;
  while (K().queue.empty() && pf::Started() && PumpOne(&quit) && !quit) {
  }
  return quit;
}

void IdleStep() {
  Keyboard& k = K();
  const uint64_t now = pf::NowMs();
  if (k.lastIdleStep == 0) k.lastIdleStep = now;  // the first step: the clock starts here
  const uint64_t delta = now >= k.lastIdleStep ? now - k.lastIdleStep : 0;
  k.lastIdleStep = now;
  k.idleMs += delta;
  if (k.idleRunning || (QInternalSystemFlags() & INTERNAL_FLAG_NO_IDLE)) return;
  k.idleRunning = true;
  struct Done {
    ~Done() { K().idleRunning = false; }
  } done;
  auto keyWaiting = [&] { return !k.queue.empty() || k.recording == 2; };
  for (IdleSlot& slot : k.slots) {
    if (keyWaiting()) break;
    slot.elapsedMs += delta;
    if (!slot.record || slot.elapsedMs < slot.thresholdMs) continue;
    slot.elapsedMs = 0;
    CmdRecord* record = slot.record;
    CmdRetain(record);  // the handler may deregister itself
    intptr_t result;
    {
      UndoCommandScope step;
      result = CmdExecute(record, true, false);
    }
    CmdRelease(record);
    if (result & 0xFFFF) break;
  }
  if (!keyWaiting() && k.idleMs >= 1000) g_inputSeams.updateDisplay();
  if (!keyWaiting() && k.idleMs / 1000 != 0) BufBroadcast(kNotifyGlobal, 4, nullptr);
}

// Appends the name of a key taken from the queue to the macro being recorded.
void RecordKey(uint32_t code) {
  Keyboard& k = K();
  if (k.recorded > kMaxRecorded) {
    k.recording = 0;
    ErrRaise(ERR_RECORDING_TOO_LONG);
    return;
  }
  std::string name = KeyName(code);
  if (name.empty()) name = "#" + std::to_string(code & 0xFFFF);
  if (std::isdigit(static_cast<unsigned char>(name[0]))) {
    size_t i = k.macro.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(k.macro[i - 1]))) --i;
    if (i < k.macro.size() && i > 0 && k.macro[i - 1] == '#') name = "<" + name + ">";
  }
  k.macro += name;
  ++k.recorded;
}

// A text is recorded as keys that type the same bytes when played back.
void RecordText(const std::string& text) {
  Keyboard& k = K();
  if (k.recorded > kMaxRecorded) {
    k.recording = 0;
    ErrRaise(ERR_RECORDING_TOO_LONG);
    return;
  }
  for (unsigned char c : text) {
    if (c == '\n' || c == '\r') {
      k.macro += static_cast<char>(c);  // CR LF and LF play back as Enter, a lone CR as Ctrl+M
    } else if (c == '\t') {
      k.macro += "<tab>";
    } else if (c >= 0x80) {
      k.macro += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      k.macro += '\\';
      k.macro += static_cast<char>(c);
    } else {
      k.macro += "#" + std::to_string(KEY_ASCII_CODE | c);
    }
  }
  ++k.recorded;
}

// The next key of the macro being played back; the end of the text, or a name that does not
// parse, ends the playback with the internal abort error. A run of bytes above 0x7F (typed
// characters beyond one byte) comes back as text, or one byte at a time for a reader of keys.
Input PlaybackInput(bool acceptText) {
  Keyboard& k = K();
  const std::string& t = k.playText;
  size_t& pos = k.playPos;
  Input in;
  if (pos < t.size()) {
    const auto high = [&](size_t i) { return static_cast<unsigned char>(t[i]) >= 0x80; };
    if (high(pos)) {
      size_t end = pos + 1;
      while (acceptText && end < t.size() && high(end)) ++end;
      if (acceptText) {
        in.isText = true;
        in.text = t.substr(pos, end - pos);
        in.code = KEY_ASCII_CODE;
      } else {
        in.code = KEY_ASCII_CODE | static_cast<unsigned char>(t[pos]);
      }
      pos = end;
      return in;
    }
    if (t[pos] == '\r' && pos + 1 < t.size() && t[pos + 1] == '\n') {
      in.code = pf::kVkEnter;
      pos += 2;
    } else if (t[pos] == '\n') {
      in.code = pf::kVkEnter;
      ++pos;
    } else {
      const char* end = nullptr;
      in.code = ParseKeyName(t.c_str() + pos, &end);
      if (in.code != kNoKey) pos = static_cast<size_t>(end - t.c_str());
    }
  }
  if (in.code == kNoKey) {
    StopPlayback();
    ErrRaise(ERR_END_PLAYBACK);
  }
  return in;
}

void TakeKey(uint32_t code) {
  Keyboard& k = K();
  k.last = k.current;
  k.current = code;
}

}  // namespace

Input ReadInput(bool acceptText, int level) {
  Keyboard& k = K();
  Input in;
  for (;;) {
    if (k.recording == 2) {
      in = PlaybackInput(acceptText);
      if (in.code != kNoKey && !in.isText) TakeKey(in.code);
      return in;
    }
    if (!k.queue.empty()) break;
    if (!pf::Started()) return in;
    if (level > 0 && KmapQProcessLevel() < level) return in;
    if (PumpPending()) {
      ErrRaise(ERR_EXIT);
      return in;
    }
    if (!k.queue.empty() || k.recording == 2) continue;
    if (k.phase != 0 && k.heldVk && pf::IsKeyDown(k.heldVk)) {
      Deliver(k.heldVk, k.heldCode);
      continue;
    }
    // The held key went up while another loop read the messages (a prompt box or a menu took
    // its release): its next press is a new one, not a repeat to be held back.
    if (k.phase != 0 && k.heldVk && !pf::IsKeyDown(k.heldVk)) EndRepeat();
    if (KmapQProcessLevel() > 0 && pf::IsApplicationActive()) IdleStep();
    if (!k.queue.empty() || k.recording == 2) continue;
    if (level > 0 && KmapQProcessLevel() < level) return in;
    pf::Message m;
    const int limit = pf::IsApplicationActive() ? 1000 : -1;
    if (pf::GetNextTimeout(m, limit)) {
      ErrActivation self;
      ErrTry(self, ERR_CLASS_FILE, ErrReportAndUnwind, [&] { Translate(m); });
    } else if (m.msg == pf::kMsgQuit || pf::QuitPosted()) {
      if (m.msg == pf::kMsgQuit) pf::PostQuit(static_cast<int>(m.a));
      ErrRaise(ERR_EXIT);
      return in;
    }
  }
  uint32_t code = k.queue.front();
  k.queue.pop_front();
  if (code == kTextEntry) {
    std::string text = std::move(k.texts.front());
    k.texts.pop_front();
    if (acceptText) {
      if (k.recording == 1) RecordText(text);
      in.isText = true;
      in.text = std::move(text);
      in.code = KEY_ASCII_CODE;
      return in;
    }
    // One byte at a time for a reader that wants keys; the rest stays in front.
    code = KEY_ASCII_CODE | static_cast<unsigned char>(text[0]);
    if (text.size() > 1) {
      k.texts.push_front(text.substr(1));
      k.queue.push_front(kTextEntry);
    }
  }
  TakeKey(code);
  if (k.recording == 1) RecordKey(code);
  in.code = code;
  return in;
}

KeyWait::KeyWait() {
  ++K().waiting;
}

KeyWait::~KeyWait() {
  --K().waiting;
}

bool InputAvailable() {
  Keyboard& k = K();
  if (!k.queue.empty() || k.recording == 2) return true;
  if (pf::Started()) PumpPending();  // a quit message stays posted for the reader
  return !k.queue.empty();
}

bool KeyRepeating() {
  return K().phase == 2;
}

int RepeatInterval() {
  return K().interval;
}

int CurrentKeyAscii() {
  return KeyAscii(K().current);
}

void KeyboardInit() {
  K() = Keyboard{};
}

void KeyboardShutdown() {
  Keyboard& k = K();
  for (IdleSlot& s : k.slots) {
    if (s.record) CmdRelease(s.record);
    s = IdleSlot{};
  }
  k = Keyboard{};
}

}  // namespace vq::input

using namespace vq;
using namespace vq::input;

int KeyGetVKey(void) {
  Keyboard& k = K();
  ++k.waiting;
  struct Done {
    ~Done() { --K().waiting; }
  } done;
  return static_cast<int>(ReadInput(false, 0).code);
}

int KeyGetch(void) {
  for (;;) {
    const int code = KeyGetVKey();
    if (code == static_cast<int>(kNoKey)) return code;
    if (code & KEY_MOUSE_CODE) continue;
    const int key = code & 0xFF;
    if (key > 0x7E) return key;
    const int ch = KeyToAscii(code);
    return ch < 0 ? 0xFFFF : ((key << 8) | ch);
  }
}

int KeyQPressed(void) {
  if (InputAvailable()) return 1;
  EndRepeat();
  return 0;
}

int KeyQCount(void) {
  return static_cast<int>(K().queue.size());
}

int KeyQCurrent(void) {
  return static_cast<int>(K().current);
}

int KeySetCurrent(int code) {
  K().current = static_cast<uint32_t>(code) & 0xFFFF;
  return static_cast<int>(K().current);
}

int KeyQLast(void) {
  return static_cast<int>(K().last);
}

int KeyUnget(int code) {
  if (!ArgGiven(0)) return 0;
  Keyboard& k = K();
  EndRepeat();
  const uint32_t c = static_cast<uint32_t>(code) & 0xFFFF;
  if (QueuedKeys() >= kQueueKeys) {
    // Full: the code takes the place of the key that would have been read next.
    for (auto it = k.queue.begin(); it != k.queue.end(); ++it) {
      if (*it != kTextEntry) {
        k.queue.erase(it);
        break;
      }
    }
  }
  k.queue.push_front(c);
  return 1;
}

void KeyFlush(void) {
  K().queue.clear();
  K().texts.clear();
}

int KeyRepeat(int interval) {
  const int previous = K().interval;
  if (ArgGiven(0)) K().interval = interval & 0xFFFF;
  return previous;
}

int KeyDelay(int delay) {
  const int previous = K().delay;
  if (ArgGiven(0)) K().delay = delay & 0xFFFF;
  return previous;
}

int KeyRecord(int flag) {
  Keyboard& k = K();
  if (k.recording == 1) {
    k.recording = 0;
    return 1;
  }
  if (k.recording == 2) return -1;
  bool start = !k.haveMacro || flag != 0;
  if (!start && g_storageSeams.argCount() == 0)
    start = g_storageSeams.ask(files::Ask::kYesNo, "Orvane", "Overwrite existing macro?") != 0;
  if (!start) return -1;
  k.macro.clear();
  k.haveMacro = true;
  k.recorded = 0;
  k.recording = 1;
  return 0;
}

int KeyRecordAppend(void) {
  Keyboard& k = K();
  if (k.recording != 0) return -1;
  k.haveMacro = true;
  k.recorded = static_cast<int>(k.macro.size());
  k.recording = 1;
  return 0;
}

int KeyPlayback(const char* text) {
  Keyboard& k = K();
  if (k.recording != 0) return -1;
  // Called by name without an argument, the text is empty: that too plays the macro.
  const std::string source = text && *text ? text : (k.haveMacro ? k.macro : std::string());
  if (source.empty()) return -1;
  k.recording = 2;
  k.playText = source;
  k.playPos = 0;
  UndoPlaybackBegin();
  struct Done {
    ~Done() {
      StopPlayback();
      UndoPlaybackEnd();
    }
  } done;
  ErrActivation self;
  ErrTry(self, ERR_END_PLAYBACK, ErrUnwindQuietly, [] {
    for (;;) {
      bool ended = false;
      CmdRecord* record = ReadAndLookup(true, 0, &ended);
      if (record) RunBound(record);
      if (K().recording != 2) return;
    }
  });
  return 0;
}

int KeyQRecording(void) {
  return K().recording;
}

const char* KeyQRecordString(void) {
  return K().haveMacro ? K().macro.c_str() : nullptr;
}

const char* KeySetRecordString(const char* text) {
  Keyboard& k = K();
  if (ArgGiven(0) && k.recording == 0) {
    k.macro = text ? text : "";
    k.haveMacro = text != nullptr;
  }
  return KeyQRecordString();
}

int KeyIdleEventRegister(const char* command, int seconds) {
  const int given = g_storageSeams.argCount();
  if (given >= 0 && given < 2) return 0;
  Keyboard& k = K();
  for (int i = 0; i < kIdleSlots; ++i) {
    if (k.slots[i].record) continue;
    CmdRecord* record = CmdParse(command);
    if (!record) return 0;
    k.slots[i] = IdleSlot{static_cast<uint64_t>(std::max(seconds, 0)) * 1000, record, 0};
    return i + 1;
  }
  return 0;
}

int KeyIdleEventDeregister(int slot) {
  if (slot < 1 || slot > kIdleSlots) return 0;
  IdleSlot& s = K().slots[slot - 1];
  if (!s.record) return 0;
  CmdRecord* record = s.record;
  s = IdleSlot{};
  CmdRelease(record);
  return 1;
}

int KeyQIdleTime(void) {
  return static_cast<int>(K().idleMs / 1000);
}
