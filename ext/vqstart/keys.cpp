// The newcomer's keymap and the small commands behind its keys: find and replace with prompts,
// go to line, select all, Shift selections, word moves, the next window, and typing or pasting
// over a selection.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

std::string g_lastPattern;
// The last replace's pattern and replacement, for Replace Again; empty pattern before the first.
std::string g_replacePattern;
std::string g_replacement;
// The buffer whose selection the Shift keys or select all made, so that a plain movement key
// drops it; null when there is none. Selections made by other commands are left alone.
HBUFFER g_shiftSelection = nullptr;

// A prompt's answer as a std::string; false when cancelled.
bool Ask(const char* prompt, const char* history, std::string* answer) {
  char* text = MsgPrompt(prompt, "", history);
  if (text == nullptr) return false;
  *answer = text;
  StrFree(text);
  return true;
}

bool IsWordChar(int c) {
  return c >= 0 && c < 256 && (std::isalnum(c) || c == '_');
}

// One character forward or back; false when the cursor did not move (an end of the buffer).
bool Step(bool forward) {
  const int before = BufQOffset();
  forward ? MovNextChar(1) : MovPrevChar(1);
  return BufQOffset() != before;
}

// True when nothing was said since the message line was cleared with a blank.
bool SaidNothing() {
  const char* last = MsgQLastStr();
  return last == nullptr || std::strcmp(last, " ") == 0;
}

int Find(bool forward, bool fromNext) {
  if (g_lastPattern.empty()) return 0;
  uint32_t flags = SrchQFlags() & ~static_cast<uint32_t>(SEARCH_GLOBAL | SEARCH_PROMPT);
  flags = forward ? (flags | SEARCH_FORWARD) : (flags & ~static_cast<uint32_t>(SEARCH_FORWARD));
  // Find next starts behind the match the cursor stands on, so that it does not find it again.
  const bool stepped = fromNext && forward && Step(true);
  // The line is cleared first: an earlier "Not found" no longer holds, and what the search says
  // itself (a pattern it cannot read) is then seen to be new and stays.
  MsgMessage(" ");  // an empty text would change nothing
  const int found = SrchFind(g_lastPattern.c_str(), flags, nullptr);
  if (found == 0) {
    if (stepped) Step(false);
    if (SaidNothing()) MsgPrintf(0, "Not found: %s", g_lastPattern.c_str());
  }
  return found;
}

// Replaces PATTERN by REPLACEMENT from the cursor on, asking at each match; the count replaced,
// or -1 when there was no match.
int Replace(const std::string& pattern, const std::string& replacement) {
  const uint32_t flags = (SrchQFlags() | SEARCH_FORWARD | SEARCH_GLOBAL | SEARCH_PROMPT) &
                         ~static_cast<uint32_t>(SEARCH_ONCE);
  MsgMessage(" ");  // no earlier message is taken for this run's
  const int n = SrchTranslate(pattern.c_str(), replacement.c_str(), flags, nullptr);
  // A result of 0 with a message of the replace's own ("Command cancelled." after a question was
  // cancelled, though some matches may have been replaced; a pattern it cannot read) keeps it,
  // rather than a count of 0 that may not be true.
  if (n < 0) {
    MsgPrintf(0, "Not found: %s", pattern.c_str());
  } else if (n > 0 || SaidNothing()) {
    MsgPrintf(0, "%d replaced.", n);
  }
  return n;
}

// The movement commands a Shift key may extend a selection with.
constexpr const char* kSelectMoves[] = {"MovUp",     "MovDown", "MovLeft",    "MovRight",
                                        "MovHome",   "MovEOL",  "MovPageUp",  "MovPageDown",
                                        "MovTopBuf", "MovEOF",  "VqWordLeft", "VqWordRight"};

// The movement commands a plain movement key runs, dropping a Shift selection first.
constexpr const char* kPlainMoves[] = {"MovUp",     "MovDown", "MovLeft",    "MovRight",
                                       "MovHome",   "MovEOL",  "MovPageUp",  "MovPageDown",
                                       "MovTopBuf", "MovEOF",  "VqWordLeft", "VqWordRight"};

// Runs a movement command. The top and the end of the buffer keep the column in the editor's own
// commands; Ctrl+Home and Ctrl+End go on to the start of the text and to its very end.
int RunMove(const char* move) {
  const int result = static_cast<int>(LibFunctionExec(move));
  if (std::strcmp(move, "MovTopBuf") == 0) MovHome();
  if (std::strcmp(move, "MovEOF") == 0) MovEOL();
  return result;
}

bool Listed(const char* move, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::strcmp(list[i], move) == 0) return true;
  }
  return false;
}

// Delete and Backspace take a selection away whole, as typing over it does; without one (or in
// a read-only buffer, which then says so) they delete one character.
bool DeleteSelection() {
  if (!(SysQFlags() & SYSFLAG_CUA_TYPE_SELECTIONS) || MarkQSelType() == SELECTION_NONE ||
      BufQIsReadOnly())
    return false;
  g_shiftSelection = nullptr;
  BufDelSelection();
  return true;
}

constexpr KeyCommand kCommands[] = {
    {"BufEditFile", "open a file (asks \"File: \")"},
    {"WriteBuffer", "save the current buffer"},
    {"SysQuit 0", "quit (asks about modified buffers)"},
    {"VqFind", "find (asks \"Find: \")"},
    {"VqFindNext", "find the next match"},
    {"VqFindPrev", "find the previous match"},
    {"VqReplace", "replace, asking at each match"},
    {"VqGotoLine", "go to a line"},
    {"BufUndo", "undo"},
    {"BufRedo", "redo"},
    {"ClipboardCopy", "copy the selection to the clipboard"},
    {"ClipboardCut", "cut the selection to the clipboard"},
    {"VqPaste", "paste from the clipboard over the selection"},
    {"VqSelectAll", "select all"},
    {"VqEscape", "remove the selection"},
    {"VqDelete", "delete the selection or the next character"},
    {"VqBackspace", "delete the selection or the previous character"},
    {"VqMove VqWordLeft", "previous word"},
    {"VqMove VqWordRight", "next word"},
    {"VqSelect MovLeft", "extend the selection (Shift with a movement key)"},
    {"VqCommandLine", "the command prompt: type any command string"},
    {"VqNextWindow", "next window"},
    {"VQHelp", "this help"},
};

struct Binding {
  const char* keys;
  const char* command;
};

constexpr Binding kBindings[] = {
    {"<Ctrl-S>", "WriteBuffer"},
    {"<Ctrl-Q>", "SysQuit 0"},
    {"<Ctrl-O>", "BufEditFile"},
    {"<Ctrl-F>", "VqFind"},
    {"<F3>", "VqFindNext"},
    {"<Shift-F3>", "VqFindPrev"},
    {"<Ctrl-R>", "VqReplace"},
    {"<Ctrl-G>", "VqGotoLine"},
    {"<Ctrl-Z>", "BufUndo"},
    {"<Shift-Ctrl-Z>", "BufRedo"},
    {"<Ctrl-C>", "ClipboardCopy"},
    {"<Ctrl-X>", "ClipboardCut"},
    {"<Ctrl-V>", "VqPaste"},
    {"<Ctrl-A>", "VqSelectAll"},
    {"<Esc>", "VqEscape"},
    {"<Up>", "VqMove MovUp"},
    {"<Down>", "VqMove MovDown"},
    {"<Left>", "VqMove MovLeft"},
    {"<Right>", "VqMove MovRight"},
    {"<Home>", "VqMove MovHome"},
    {"<End>", "VqMove MovEOL"},
    {"<Pageup>", "VqMove MovPageUp"},
    {"<Pagedown>", "VqMove MovPageDown"},
    {"<Ctrl-Home>", "VqMove MovTopBuf"},
    {"<Ctrl-End>", "VqMove MovEOF"},
    {"<Ctrl-Left>", "VqMove VqWordLeft"},
    {"<Ctrl-Right>", "VqMove VqWordRight"},
    {"<Shift-Up>", "VqSelect MovUp"},
    {"<Shift-Down>", "VqSelect MovDown"},
    {"<Shift-Left>", "VqSelect MovLeft"},
    {"<Shift-Right>", "VqSelect MovRight"},
    {"<Shift-Home>", "VqSelect MovHome"},
    {"<Shift-End>", "VqSelect MovEOL"},
    {"<Shift-Pageup>", "VqSelect MovPageUp"},
    {"<Shift-Pagedown>", "VqSelect MovPageDown"},
    {"<Shift-Ctrl-Home>", "VqSelect MovTopBuf"},
    {"<Shift-Ctrl-End>", "VqSelect MovEOF"},
    {"<Shift-Ctrl-Left>", "VqSelect VqWordLeft"},
    {"<Shift-Ctrl-Right>", "VqSelect VqWordRight"},
    {"<Alt-X>", "VqCommandLine"},
    {"<Ctrl-F6>", "VqNextWindow"},
    {"<F1>", "VQHelp"},
    {"<Mouse_left_down>", "VqMouseCursor"},
    {"<Delete>", "VqDelete"},
    {"<Backspace>", "VqBackspace"},
};

}  // namespace

const KeyCommand* KeyCommands(int* count) {
  *count = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
  return kCommands;
}

void KeysSetUp() {
  LibExport("int VqFind(void)");
  LibExport("int VqFindNext(void)");
  LibExport("int VqFindPrev(void)");
  LibExport("int VqReplace(void)");
  LibExport("int VqReplaceAgain(void)");
  LibExport("int VqSearchOptions(void)");
  LibExport("int VqGotoLine(void)");
  LibExport("int VqSelectAll(void)");
  LibExport("int VqSelect(LPSTR)");
  LibExport("int VqMove(LPSTR)");
  LibExport("int VqEscape(void)");
  LibExport("int VqWordLeft(void)");
  LibExport("int VqWordRight(void)");
  LibExport("int VqPaste(void)");
  LibExport("int VqNextWindow(void)");
  LibExport("int VqMouseCursor(void)");
  LibExport("int VqTypeOver(int, long)");
  LibExport("int VqDelete(void)");
  LibExport("int VqBackspace(void)");
  LibExport("long VqCommandLine(void)");

  // Loaded again after an unload, the library finds its keymap still there and current.
  HKEYMAP handles[64];
  const int count = KmapGetHandles(handles, 64);
  for (int i = 0; i < count; ++i) {
    const char* name = KmapQName(handles[i]);
    if (name != nullptr && std::strcmp(name, kKeymapName) == 0) return;
  }
  const HKEYMAP base = KmapQCurrent();
  if (base == 0) return;  // no keymaps in this editor
  const HKEYMAP keymap = KmapCreate(kKeymapName);
  if (keymap == 0) return;
  KmapSetCurrent(keymap);
  KmapCopy(base);
  for (const Binding& b : kBindings) KmapAssign(b.keys, b.command);

  // Typing or pasting replaces the selection; copy, cut and paste go through the clipboard; a
  // save keeps what can be undone, so Ctrl+Z still reaches the changes made before Ctrl+S.
  SysSetFlags(SysQFlags() | SYSFLAG_CUA_TYPE_SELECTIONS | SYSFLAG_CLIPBOARD |
              SYSFLAG_UNDO_PAST_SAVE);
  EventRegister(EVENT_INSERT_CHAR, 0, "VqTypeOver");
}

}  // namespace vqstart

using namespace vqstart;

VQSTART_EXPORT int VqFind(void) {
  std::string pattern;
  if (!Ask("Find: ", "SEARCH", &pattern) || pattern.empty()) return 0;
  g_lastPattern = pattern;
  return Find(true, false);
}

VQSTART_EXPORT int VqFindNext(void) {
  return g_lastPattern.empty() ? VqFind() : Find(true, true);
}

VQSTART_EXPORT int VqFindPrev(void) {
  if (g_lastPattern.empty()) return VqFind();
  return Find(false, true);
}

VQSTART_EXPORT int VqReplace(void) {
  std::string pattern;
  std::string replacement;
  if (!Ask("Replace: ", "SEARCH", &pattern) || pattern.empty()) return 0;
  if (!Ask("With: ", "REPLACE", &replacement)) return 0;
  g_lastPattern = pattern;
  g_replacePattern = pattern;
  g_replacement = replacement;
  return Replace(pattern, replacement);
}

// Replace Again: the last replace from the cursor on, asking at each match; without one yet it
// asks for the texts as Replace does.
VQSTART_EXPORT int VqReplaceAgain(void) {
  if (g_replacePattern.empty()) return VqReplace();
  return Replace(g_replacePattern, g_replacement);
}

// The search options that find, find next and replace take, on the message line: each key turns
// one on or off, Enter or Esc ends; the line then says what is in force.
VQSTART_EXPORT int VqSearchOptions(void) {
  struct Option {
    char key;
    uint32_t bit;
    const char* name;
  };
  static constexpr Option kOptions[] = {{'r', SEARCH_REGEX, "regex"},
                                        {'i', SEARCH_IGCASE, "ignore case"},
                                        {'w', SEARCH_WRAP, "wrap"}};
  for (;;) {
    const uint32_t flags = SrchQFlags();
    std::string question = "Search options:";
    for (const Option& o : kOptions)  // each name begins with its key: "[r]egex on"
      question +=
          std::string("  [") + o.key + "]" + (o.name + 1) + ((flags & o.bit) ? " on" : " off");
    question += "  Enter: done";
    const int answer = MsgConfirm(question.c_str(), "riwRIW\r");
    if (answer == 0 || answer == '\r') break;
    for (const Option& o : kOptions) {
      if ((answer | 0x20) == o.key) SrchSetFlags(flags ^ o.bit);
    }
  }
  const uint32_t flags = SrchQFlags();
  std::string said;
  for (const Option& o : kOptions) {
    if (flags & o.bit) said += std::string(said.empty() ? "" : ", ") + o.name;
  }
  MsgPrintf(0, "Finds use: %s.",
            said.empty() ? "plain text, case as typed, no wrap" : said.c_str());
  return 0;
}

VQSTART_EXPORT int VqGotoLine(void) {
  std::string text;
  if (!Ask("Go to line: ", "GOTOLINE", &text)) return 0;
  char* end = nullptr;
  const long line = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || line < 1) {
    MsgError("Not a line number.");
    return -1;
  }
  // A line past the end of the text is its last line: the cursor does not go into the lines of
  // virtual space below the text.
  MovTopBuf();
  MovEOF();
  const long last = BufQCurrentLine();
  return MovToLine(static_cast<int>(line > last ? last : line));
}

VQSTART_EXPORT int VqSelectAll(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  MarkRemoveAllSel();
  MovTopBuf();
  MovHome();
  MarkBeginSel(SELECTION_EXCLUSIVE);
  MovEOF();  // the last line, column kept: its end is the end of the text
  MovEOL();
  g_shiftSelection = BufQCurrentBuffer();
  return MarkEndSel();
}

// Shift with a movement key: starts a character selection where there is none, or takes up the
// current one again, moves, and fixes the selection's end at the new cursor place.
VQSTART_EXPORT int VqSelect(const char* move) {
  if (move == nullptr || BufQCurrentBuffer() == nullptr) return -1;
  if (!Listed(move, kSelectMoves, std::size(kSelectMoves))) {
    MsgError("VqSelect: not a movement command.");
    return -1;
  }
  if (MarkQSelType() == SELECTION_NONE) {
    MarkBeginSel(SELECTION_EXCLUSIVE);
  } else if (!MarkQIsSelOpen()) {
    MarkResumeSel();
  }
  RunMove(move);
  g_shiftSelection = BufQCurrentBuffer();
  return MarkEndSel();
}

// A plain movement key: drops the selection the Shift keys made (a selection made otherwise
// stays), then moves.
VQSTART_EXPORT int VqMove(const char* move) {
  if (move == nullptr || BufQCurrentBuffer() == nullptr) return -1;
  if (!Listed(move, kPlainMoves, std::size(kPlainMoves))) {
    MsgError("VqMove: not a movement command.");
    return -1;
  }
  if (g_shiftSelection == BufQCurrentBuffer()) {
    if (MarkQSelType() != SELECTION_NONE) MarkRemoveSel();
    g_shiftSelection = nullptr;
  }
  return RunMove(move);
}

VQSTART_EXPORT int VqEscape(void) {
  g_shiftSelection = nullptr;
  return MarkQSelType() == SELECTION_NONE ? 0 : MarkRemoveSel();
}

VQSTART_EXPORT int VqWordRight(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  while (IsWordChar(BufReadChar()) && Step(true)) {
  }
  while (BufReadChar() >= 0 && !IsWordChar(BufReadChar()) && Step(true)) {
  }
  return 0;
}

VQSTART_EXPORT int VqWordLeft(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  if (!Step(false)) return 0;
  while (!IsWordChar(BufReadChar()) && Step(false)) {
  }
  while (IsWordChar(BufReadChar())) {
    if (!Step(false)) return 0;
    if (!IsWordChar(BufReadChar())) {
      Step(true);
      break;
    }
  }
  return 0;
}

VQSTART_EXPORT int VqPaste(void) {
  if ((SysQFlags() & SYSFLAG_CUA_TYPE_SELECTIONS) && MarkQSelType() != SELECTION_NONE &&
      !BufQIsReadOnly()) {
    BufDelSelection();
  }
  return (SysQFlags() & SYSFLAG_CLIPBOARD) ? ClipboardPaste() : BufInsertScrap();
}

// Before a typed character goes in: with SYSFLAG_CUA_TYPE_SELECTIONS it replaces the selection.
VQSTART_EXPORT int VqTypeOver(int /*event*/, long /*data*/) {
  if ((SysQFlags() & SYSFLAG_CUA_TYPE_SELECTIONS) && MarkQSelType() != SELECTION_NONE &&
      !BufQIsReadOnly()) {
    BufDelSelection();
  }
  return 0;
}

VQSTART_EXPORT int VqDelete(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  return DeleteSelection() ? 0 : BufDelChar(1);
}

VQSTART_EXPORT int VqBackspace(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  return DeleteSelection() ? 0 : BufBackspace(1);
}

// The command prompt through the editor's prompt (the message line's command prompt with
// SYSFLAG_CMND_LINE_PROMPT, else a prompt box), history "COMMAND"; runs the typed command string
// and returns its result, 0 when cancelled or empty.
VQSTART_EXPORT long VqCommandLine(void) {
  std::string command;
  if (!Ask("Command: ", "COMMAND", &command)) return 0;
  if (command.find_first_not_of(" \t") == std::string::npos) return 0;
  return static_cast<long>(LibFunctionExec(command.c_str()));
}

VQSTART_EXPORT int VqNextWindow(void) {
  HWINDOW next = WinQNext(0);
  if (next == nullptr || next == WinQCurrentWindow()) return 0;
  WinSetCurrentWindow(next);
  return 1;
}

// A left press in the text puts the cursor on the cell under the mouse (the mouse position is in
// text cells from the window's first shown line and column).
VQSTART_EXPORT int VqMouseCursor(void) {
  const int row = MouseCursorY();
  const int column = MouseCursorX();
  if (row < 0 || column < 0 || WinQCurrentWindow() == nullptr) return 0;
  const int line = WinQFirstLine() + row;
  const int col = WinQLeftColumn() + column;
  // A click drops the selection. A drag selects as the mouse moves, and this command may run
  // only after the drag's moves were seen (they arrive together): a selection with an end where
  // the mouse is now is the drag's own and stays.
  g_shiftSelection = nullptr;
  SelInfo info{};
  if (MarkGetSelInfo(&info, 0) != 0 && !((info.firstLine == line && info.firstColumn == col) ||
                                         (info.lastLine == line && info.lastColumn == col)))
    MarkRemoveSel();
  return MovAbs(line, col);
}
