// Questions and prompts: the single-key question and the line prompt on the message line, the
// prompt dialogs, the message boxes and the command line.
//
// A question or prompt takes the keyboard focus to the strip, blanks the status fields and shows
// a caret 25% of a cell wide; every way out (an answer, a cancel, an error unwinding through it)
// gives the focus back, restores the fields and forgets the response, by the destructor of its
// Session. Prompts nest: a handler of the prompt-key event may ask a question of its own.
//
// The line prompt edits a response of at most 256 bytes, moving over whole UTF-8 characters.
// While the response is the untouched default, the first typed character replaces it; any
// editing key makes it ordinary text. The line shows the prompt and the part of the response
// around the caret, scrolled in steps of two characters.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "command/input/keys_internal.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "ui/history.h"
#include "ui/message_line.h"
#include "ui/prompt_internal.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/input.h"
#include "velquill/ui.h"
#include "velquill/util.h"

namespace vq::ui {
namespace {

namespace pf = platform;

// Limits are in bytes. Every cut goes through CutUtf8, so a response or prompt of up to 256 bytes
// never ends in part of a UTF-8 character.
constexpr size_t kMaxResponse = 256;
constexpr size_t kMaxPrompt = 256;
// The dialog's default text and its result are cut to 512 bytes, twice the line prompt's limit.
constexpr size_t kMaxDialogResponse = 512;
// Shown on the message line when a line prompt is cancelled with Escape, or a key question with
// Escape or Ctrl+C.
constexpr const char* kCancelled = "Command cancelled.";

// The response of the innermost running line prompt.
struct PromptState {
  // Raised by each Session and lowered by its destructor. PromptRunning, MsgQPromptResponse and
  // MsgSetPromptResponse only act while it is above 0.
  int running = 0;  // nesting of questions and prompts
  // Set by LineEditor::Set. A Session copies the outer state rather than clearing it, so a key
  // question nested in a line prompt still sees the outer response.
  bool haveResponse = false;
  std::string response;
  bool replaced = false;  // MsgSetPromptResponse changed it
};

// A function-local static built on first use, so every session, the editor and the exported
// queries share one state.
PromptState& P() {
  static PromptState state;
  return state;
}

// Cuts a text to at most `limit` bytes without splitting a UTF-8 character.
std::string CutUtf8(const char* text, size_t limit) {
  // A null text gives an empty string.
  if (text == nullptr) return {};
  // strnlen reads at most limit + 1 bytes, which is enough to tell whether the text is too long.
  // Example with limit 4 and the bytes a b c C3 A9: n = 5, so it is cut to 4; byte 4 (A9) is a
  // continuation byte, so n drops to 3 and the result is "abc".
  size_t n = strnlen(text, limit + 1);
  if (n > limit) {
    n = limit;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  return std::string(text, n);
}

// Counts the bytes before `end` that are not continuation bytes, so the result is the number of
// characters. Draw and AskKey treat that number as a cell count.
size_t CharCount(const std::string& s, size_t end) {
  size_t count = 0;
  for (size_t i = 0; i < end && i < s.size(); ++i) {
    if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The byte offset after `chars` characters.
size_t OffsetOfChar(const std::string& s, size_t chars) {
  size_t i = 0;
  while (i < s.size() && chars > 0) {
    ++i;
    while (i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return i;
}

// At or past the end it returns size(). Otherwise it skips the lead byte and then its continuation
// bytes.
size_t NextChar(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  ++at;
  while (at < s.size() && (static_cast<uint8_t>(s[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// At 0 it returns 0. Otherwise it steps back to the previous lead byte.
size_t PrevChar(const std::string& s, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && (static_cast<uint8_t>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Only space and tab split words for WordLeft and WordRight. Since both are single ASCII bytes, a
// word edge always falls on a character boundary.
bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// The focus, caret and status fields of one question or prompt.
class Session {
 public:
  // The whole PromptState is saved so that the destructor can give an outer prompt its response
  // back after a nested one ends.
  Session() {
    PromptState& p = P();
    saved_ = p;
    ++p.running;
    strip_ = MsgLineWindow();
    // A strip is created only once the platform has started. Without one, usable() is false and
    // the caller gives up, but the destructor still lowers the count.
    if (!strip_ && pf::Started()) strip_ = MsgLineCreate(0);
    if (!strip_) return;
    focus_ = pf::GetFocus();
    pf::SetFocus(strip_);
    // The caret is a quarter of a cell wide and one cell high.
    pf::CreateCaret(strip_, pf::kCellWidthPixels / 4, pf::kCellHeightPixels);
    pf::ShowCaret(strip_);
    MsgLineUpdateStatus();
  }
  // The count is taken from the live state and lowered, while the response fields come back from
  // the saved copy.
  ~Session() {
    PromptState& p = P();
    const int running = p.running - 1;
    p = saved_;
    p.running = running;
    if (!strip_ || !pf::Started()) return;
    // The caret and focus are handed back only when the strip still exists and still holds the
    // focus. The focus goes to the window that had it before, or to none if that window is gone.
    if (pf::IsWin(strip_) && pf::GetFocus() == strip_) {
      pf::DestroyCaret();
      pf::SetFocus(focus_ && pf::IsWin(focus_) ? focus_ : 0);
    }
    MsgLineUpdateStatus();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool usable() const { return strip_ != 0; }

 private:
  PromptState saved_;
  pf::Window strip_ = 0;
  pf::Window focus_ = 0;
};

// Reads a key or a text; false when the reading ended (the editor is quitting).
bool ReadKey(input::Input& in, bool acceptText) {
  // The KeyWait object lives for the length of the read. A kNoKey result is treated as the end of
  // reading.
  input::KeyWait wait;
  in = input::ReadInput(acceptText, 0);
  return in.code != input::kNoKey;
}

class LineEditor {
 public:
  // untouched_ starts true only for a non-empty default, so the first typed character replaces
  // that default. An empty default is never untouched.
  LineEditor(const std::string& prompt, const std::string& defaultResponse,
             const std::string& history, Completer complete)
      : prompt_(CutUtf8(prompt.c_str(), kMaxPrompt)),
        history_(history),
        complete_(complete),
        untouched_(!defaultResponse.empty()) {
    Set(CutUtf8(defaultResponse.c_str(), kMaxResponse));
  }

  // Text input is inserted without Publish, which sees only keys. Publish runs before Act so that
  // a response the event handler replaced is the one Enter accepts. When reading ends, the result
  // is not accepted and the line is left as it is.
  PromptResult Run() {
    Draw();
    input::Input in;
    for (;;) {
      if (!ReadKey(in, true)) return {};
      if (in.isText) {
        Insert(in.text);
        Draw();
        continue;
      }
      const uint32_t code = in.code;
      if (code & KEY_MOUSE_CODE) continue;
      Publish(code);
      const int result = Act(code);
      if (result > 0) {
        return {true, response_};
      }
      if (result < 0) {
        ClearPromptLine(kCancelled);
        return {};
      }
      // tabs_ counts Tab presses in a row for the completer. Any other key resets it, so the next
      // Tab asks for candidate 0 again.
      if (code != (pf::kVkTab) || !complete_) tabs_ = 0;
      Draw();
    }
  }

 private:
  // Moves the caret to the end and publishes the text as the innermost prompt's response.
  void Set(std::string text) {
    response_ = std::move(text);
    caret_ = response_.size();
    P().response = response_;
    P().haveResponse = true;
  }

  // Before a key that carries Ctrl or Alt or is not a letter: the response is published and the
  // prompt-key event may replace it.
  void Publish(uint32_t code) {
    // For a character code the low byte is the character; for other keys KeyToAscii supplies it.
    const int ch = (code & KEY_ASCII_CODE) ? static_cast<int>(code & 0xFF) : KeyToAscii(code);
    const bool letter = ch >= 0 && ch < 128 && std::isalpha(ch);
    // A plain letter with no Ctrl or Alt returns at once. For example, 'a' never reaches the
    // event, while Ctrl+A, Enter or an arrow does.
    if (!((code & (KEY_CTRL_CODE | KEY_ALT_CODE)) || !letter)) return;
    PromptState& p = P();
    p.response = response_;
    p.replaced = false;
    if (!EventQHandlerExists(EVENT_INVALID_RESPONSE)) return;
    EventTrigger(EVENT_INVALID_RESPONSE, static_cast<intptr_t>(code));
    // A handler's MsgSetPromptResponse sets replaced. The new text is taken in with the caret at
    // its end and marked as edited, so the next character is appended instead of replacing it.
    if (p.replaced) {
      p.replaced = false;
      response_ = p.response;
      caret_ = response_.size();
      untouched_ = false;
    }
  }

  // 1 accept, -1 cancel, 0 go on.
  int Act(uint32_t code) {
    // Character codes use the first branch: Enter accepts, Escape cancels, 8 is Backspace, tab
    // goes to Tab(). Other control characters and 0x7F are dropped.
    const bool ctrl = (code & KEY_CTRL_CODE) != 0;
    const bool alt = (code & KEY_ALT_CODE) != 0;
    if (code & KEY_ASCII_CODE) {
      const int ch = static_cast<int>(code & 0xFF);
      if (ch == '\r') return 1;
      if (ch == 0x1B) return -1;
      if (ch == 8) return Backspace(), 0;
      if (ch == '\t') return Tab(), 0;
      if (ch >= 0x20 && ch != 0x7F) Insert(std::string(1, static_cast<char>(ch)));
      return 0;
    }
    const uint32_t vk = code & 0xFF;
    if (!alt) {
      switch (vk) {
        case pf::kVkEnter:
          // Ctrl+Enter does nothing.
          if (!ctrl) return 1;
          return 0;
        case pf::kVkEscape:
          return -1;
        case pf::kVkHome:
          untouched_ = false;
          caret_ = 0;
          return 0;
        case pf::kVkEnd:
          untouched_ = false;
          caret_ = response_.size();
          return 0;
        case pf::kVkLeft:
          untouched_ = false;
          caret_ = ctrl ? WordLeft() : PrevChar(response_, caret_);
          return 0;
        case pf::kVkRight:
          untouched_ = false;
          caret_ = ctrl ? WordRight() : NextChar(response_, caret_);
          return 0;
        case pf::kVkBackspace:
          Backspace();
          return 0;
        case pf::kVkDelete:
          untouched_ = false;
          response_.erase(caret_, NextChar(response_, caret_) - caret_);
          return 0;
        // Up steps to older history entries (+1) and Down to newer ones.
        case pf::kVkUp:
          Recall(+1);
          return 0;
        case pf::kVkDown:
          Recall(-1);
          return 0;
        case pf::kVkTab:
          if (!ctrl) Tab();
          return 0;
        default:
          break;
      }
    }
    // Any other key with Ctrl or Alt is ignored. Without them, a key that maps to printable ASCII
    // is inserted.
    if (ctrl || alt) return 0;
    const int ch = KeyToAscii(code);
    if (ch >= 0x20 && ch < 0x7F) Insert(std::string(1, static_cast<char>(ch)));
    return 0;
  }

  // At caret 0, PrevChar returns 0 and nothing is erased.
  void Backspace() {
    untouched_ = false;
    const size_t from = PrevChar(response_, caret_);
    response_.erase(from, caret_ - from);
    caret_ = from;
  }

  // Without a completer the tab is inserted and later drawn as a space. With one, the completer
  // gets the response and the press count, and its result replaces the whole response, cut to 256
  // bytes.
  void Tab() {
    if (!complete_) {
      Insert("\t");
      return;
    }
    untouched_ = false;
    std::string next = complete_(response_, tabs_++);
    next = CutUtf8(next.c_str(), kMaxResponse);
    response_ = std::move(next);
    caret_ = response_.size();
  }

  // Inserts text at the caret (control characters other than tab dropped) while it fits.
  void Insert(const std::string& text) {
    // An untouched default is cleared before the first insertion.
    if (untouched_) {
      response_.clear();
      caret_ = 0;
      untouched_ = false;
    }
    std::string clean;
    for (char c : text) {
      // Bytes of 0x80 and above pass, so UTF-8 text survives the filter.
      if (static_cast<uint8_t>(c) >= 0x20 || c == '\t') clean += c;
    }
    // Only the bytes that still fit are inserted, cut at a character boundary. Example: with 251
    // bytes used, "ééé" (6 bytes) has room 5 and becomes "éé".
    const size_t room = kMaxResponse - std::min(kMaxResponse, response_.size());
    clean = CutUtf8(clean.c_str(), room);
    response_.insert(caret_, clean);
    caret_ += clean.size();
  }

  // recall_ -1 stands for the typed text, which is saved on the first step away. Steps are clamped
  // to the range -1 to size - 1. Example with 3 entries: Up, Up, Up, Up gives 0, 1, 2, 2, and
  // three Downs return to the saved text.
  void Recall(int direction) {
    if (history_.empty()) return;
    const std::vector<std::string> entries = HistNewestFirst(history_.c_str());
    if (entries.empty()) return;
    if (recall_ < 0) typed_ = response_;
    int next = recall_ + direction;
    if (next >= static_cast<int>(entries.size())) next = static_cast<int>(entries.size()) - 1;
    if (next < -1) next = -1;
    recall_ = next;
    untouched_ = false;
    response_ =
        next < 0 ? typed_ : CutUtf8(entries[static_cast<size_t>(next)].c_str(), kMaxResponse);
    caret_ = response_.size();
  }

  // Skips the blanks before the caret and then the word, landing at the word's start.
  size_t WordLeft() const {
    size_t i = caret_;
    while (i > 0 && Blank(response_[i - 1])) --i;
    while (i > 0 && !Blank(response_[i - 1])) --i;
    return i;
  }

  // Skips the rest of the word and then the blanks after it, landing at the next word's start.
  size_t WordRight() const {
    size_t i = caret_;
    while (i < response_.size() && !Blank(response_[i])) ++i;
    while (i < response_.size() && Blank(response_[i])) ++i;
    return i;
  }

  // Publishing here as well keeps MsgQPromptResponse current after edits that did not go through
  // Set.
  void Draw() {
    P().response = response_;
    const int area = PromptAreaCells();
    std::string prompt = prompt_;
    // A prompt that leaves no room for the response shows its beginning only.
    const int room = std::max(8, area - 8);
    if (static_cast<int>(CharCount(prompt, prompt.size())) > room) {
      prompt = prompt.substr(0, OffsetOfChar(prompt, static_cast<size_t>(room)));
    }
    const int promptCells = static_cast<int>(CharCount(prompt, prompt.size()));
    const int visible = std::max(1, area - promptCells - 1);
    const int caretChars = static_cast<int>(CharCount(response_, caret_));
    while (caretChars - first_ > visible) first_ += 2;
    while (caretChars < first_) first_ -= 2;
    if (first_ < 0) first_ = 0;
    const size_t from = OffsetOfChar(response_, static_cast<size_t>(first_));
    // One character more than `visible` is shown, so the character under a caret at the right edge
    // is visible.
    const size_t to = OffsetOfChar(response_, static_cast<size_t>(first_ + visible + 1));
    std::string shown = response_.substr(from, to - from);
    for (char& c : shown) {
      // Tabs are shown as spaces so that each character takes one cell and the caret cell stays
      // right.
      if (c == '\t') c = ' ';
    }
    ShowPromptLine(prompt + shown, promptCells + caretChars - first_);
  }

  std::string prompt_;
  std::string history_;
  Completer complete_;
  bool untouched_;
  std::string response_;
  size_t caret_ = 0;
  int first_ = 0;    // first response character shown
  int recall_ = -1;  // history entry shown (0 the newest), -1 the typed text
  std::string typed_;
  int tabs_ = 0;
};

// Holds the caller's prompt and default pointers, which must outlive RunDialog. combo picks the
// dialog template and item 102 (the combo box) over 103 (the edit field).
struct DialogContext {
  const char* prompt;
  const char* defaultResponse;
  std::vector<std::string> entries;
  bool combo;
  std::string result;
};

// The context arrives only with the init message, so it is kept in a static for the command
// messages that follow. Item 101 holds the prompt. Cancel leaves result empty.
intptr_t PromptDialogProc(pf::Window dialog, uint32_t msg, intptr_t a, intptr_t b) {
  static DialogContext* context = nullptr;
  if (msg == pf::kMsgInitDialog) {
    context = reinterpret_cast<DialogContext*>(b);
    pf::SetDialogItemText(dialog, 101, context->prompt ? context->prompt : "");
    const int field = context->combo ? 102 : 103;
    if (context->combo) {
      const pf::Window combo = pf::GetDialogItem(dialog, 102);
      for (const std::string& e : context->entries) {
        pf::Send(combo, pf::kListAddString, 0, reinterpret_cast<intptr_t>(e.c_str()));
      }
    }
    pf::SetDialogItemText(dialog, field, context->defaultResponse ? context->defaultResponse : "");
    return 1;
  }
  if (msg == pf::kMsgCommand && context != nullptr) {
    const int id = pf::CommandId(a);
    if (id == pf::kIdOk) {
      const std::string text = pf::GetDialogItemText(dialog, context->combo ? 102 : 103);
      context->result = CutUtf8(text.c_str(), kMaxDialogResponse);
      pf::EndDialog(dialog, pf::kIdOk);
      return 1;
    }
    if (id == pf::kIdCancel) {
      pf::EndDialog(dialog, pf::kIdCancel);
      return 1;
    }
  }
  return 0;
}

// The text is cut to 4096 bytes. The box is task modal and owned by the active window, and the
// result is the identifier of the pressed button.
int Box(const char* text, const char* caption, pf::MessageBoxButtons buttons,
        pf::MessageBoxIcon icon, int defaultButton) {
  pf::MessageBoxSpec spec;
  spec.text = CutUtf8(text, 4096);
  spec.caption = caption;
  spec.buttons = buttons;
  spec.icon = icon;
  spec.default_button = defaultButton;
  spec.task_modal = true;
  return pf::MessageBox(pf::GetActiveWindow(), spec);
}

}  // namespace

// The Session is made before the editor so that focus and caret belong to the strip when Run first
// draws. On cancel, Run has already cleared the line. Only accepted, non-empty responses go into
// the history.
PromptResult LinePrompt(const std::string& prompt, const std::string& defaultResponse,
                        const std::string& history, Completer complete) {
  Session session;
  if (!session.usable()) return {};
  LineEditor editor(prompt, defaultResponse, history, complete);
  PromptResult result = editor.Run();
  if (result.accepted) {
    ClearPromptLine(nullptr);
    if (!history.empty() && !result.text.empty()) {
      HistNewEntry(history.c_str(), result.text.c_str(), 1);
    }
  }
  return result;
}

int AskKey(const std::string& prompt, const std::string& allowed) {
  Session session;
  if (!session.usable()) return 0;
  const std::string shown = CutUtf8(prompt.c_str(), kMaxPrompt);
  // The caret sits after the prompt, but at most at the last cell of the area.
  const int caret = static_cast<int>(CharCount(shown, shown.size()));
  ShowPromptLine(shown, std::min(caret, std::max(0, PromptAreaCells() - 1)));
  input::Input in;
  for (;;) {
    if (!ReadKey(in, false)) return 0;
    const uint32_t code = in.code;
    if (code & KEY_MOUSE_CODE) continue;
    const uint32_t vk = code & 0xFF;
    const bool isChar = (code & KEY_ASCII_CODE) != 0;
    const int ch = isChar ? static_cast<int>(vk) : KeyToAscii(code);
    // Ctrl+C counts as cancel whether it arrives as character 3 or as Ctrl with the virtual key
    // two after A.
    const bool ctrlC = ch == 3 || (!isChar && (code & KEY_CTRL_CODE) && vk == pf::kVkA + 2);
    const bool escape = ch == 0x1B || (!isChar && vk == pf::kVkEscape);
    if (ctrlC || escape) {
      ClearPromptLine(kCancelled);
      return 0;
    }
    // A modifier key pressed alone is skipped without a beep.
    if (!isChar && (vk == pf::kVkShift || vk == pf::kVkControl || vk == pf::kVkAlt)) continue;
    // An empty allowed list accepts any key that gives a positive character. Otherwise the
    // character must appear in it, compared exactly, so case matters. Every other key beeps and
    // the wait goes on.
    if (ch > 0 && (allowed.empty() ||
                   (ch < 256 && allowed.find(static_cast<char>(ch)) != std::string::npos))) {
      ClearPromptLine(nullptr);
      return ch;
    }
    pf::Beep();
  }
}

bool PromptRunning() {
  return P().running > 0;
}

// Also sets the nesting count to 0, so PromptRunning reports false afterwards.
void PromptReset() {
  P() = PromptState{};
}

}  // namespace vq::ui

using namespace vq;
using namespace vq::ui;

// A null allowed list lets any key answer.
int MsgConfirm(const char* prompt, const char* allowed) {
  return AskKey(prompt ? CutUtf8(prompt, kMaxPrompt) : std::string(),
                allowed ? CutUtf8(allowed, 256) : std::string());
}

// Has no history and no completer. Returns a StrNew copy, or null when cancelled or when no strip
// could be shown.
char* MsgCommandPrompt(const char* prompt, const char* defaultResponse) {
  const PromptResult r = LinePrompt(prompt ? CutUtf8(prompt, kMaxPrompt) : std::string(),
                                    CutUtf8(defaultResponse, kMaxResponse));
  return r.accepted ? StrNew(r.text.c_str()) : nullptr;
}

// Returns null before the platform starts. The combo template is used only when the history has
// entries. On OK the result goes into the history even when it is empty.
char* MsgPopupPrompt(const char* prompt, const char* defaultResponse, const char* history) {
  if (!platform::Started()) return nullptr;
  DialogContext context;
  const std::string promptText = CutUtf8(prompt, kMaxPrompt);
  const std::string defaultText = CutUtf8(defaultResponse, kMaxDialogResponse);
  context.prompt = promptText.c_str();
  context.defaultResponse = defaultText.c_str();
  const std::string historyName = CutUtf8(history, kMaxPrompt);
  if (!historyName.empty()) context.entries = HistNewestFirst(historyName.c_str());
  context.combo = !context.entries.empty();
  const intptr_t answer = platform::RunDialog(context.combo ? "DLGCOMBOPROMPT" : "DLGEDITPROMPT",
                                              platform::GetActiveWindow(), PromptDialogProc,
                                              reinterpret_cast<intptr_t>(&context));
  if (answer != platform::kIdOk) return nullptr;
  if (!historyName.empty()) HistNewEntry(historyName.c_str(), context.result.c_str(), 0);
  return StrNew(context.result.c_str());
}

// The system flag picks the line prompt on the message line; otherwise the dialog is used.
char* MsgPrompt(const char* prompt, const char* defaultResponse, const char* history) {
  if (QSystemFlags() & SYSFLAG_CMND_LINE_PROMPT) {
    const PromptResult r =
        LinePrompt(CutUtf8(prompt, kMaxPrompt), CutUtf8(defaultResponse, kMaxResponse),
                   CutUtf8(history, kMaxPrompt));
    return r.accepted ? StrNew(r.text.c_str()) : nullptr;
  }
  return MsgPopupPrompt(prompt, defaultResponse, history);
}

char* MsgQPromptResponse(void) {
  const PromptState& p = P();
  if (p.running == 0 || !p.haveResponse) return nullptr;
  return StrNew(p.response.c_str());
}

// Returns -1 while no response is published. Only Publish picks up `replaced`, after the
// prompt-key event; outside that event the next Draw overwrites the text.
int MsgSetPromptResponse(const char* text) {
  PromptState& p = P();
  if (p.running == 0 || !p.haveResponse) return -1;
  p.response = CutUtf8(text, kMaxResponse);
  p.replaced = true;
  return 0;
}

// Uses the COMMAND history. A cancel or an empty line gives 0; otherwise the line runs through
// LibFunctionExec.
int MsgCommandLine(const char* defaultResponse) {
  const PromptResult r = LinePrompt("Command: ", CutUtf8(defaultResponse, kMaxResponse), "COMMAND");
  if (!r.accepted || r.text.empty()) return 0;
  return static_cast<int>(LibFunctionExec(r.text.c_str()));
}

// Before the platform starts, the text goes to the error report as a message and 1 is returned.
int MsgNotify(const char* text) {
  if (!platform::Started()) {
    ErrReportText(ReportKind::kMessage, "Message", text ? text : "");
    return 1;
  }
  return Box(text, "Message", platform::MessageBoxButtons::kOk, platform::MessageBoxIcon::kNone,
             0) == platform::kIdOk;
}

// Returns 0 before the platform starts. Default button 1 is set in the spec, and only OK gives 1.
int MsgNotifyConfirm(const char* text) {
  if (!platform::Started()) return 0;
  return Box(text, "Message", platform::MessageBoxButtons::kOkCancel,
             platform::MessageBoxIcon::kQuestion, 1) == platform::kIdOk;
}

// Before the platform starts, the text is reported as a fatal failure and 1 is returned.
int MsgNotifyError(const char* text) {
  if (!platform::Started()) {
    ErrReportFailure(ReportKind::kFatal, "Error", text ? text : "");
    return 1;
  }
  return Box(text, "Error", platform::MessageBoxButtons::kOk, platform::MessageBoxIcon::kError,
             0) == platform::kIdOk;
}
