// The message line: the strip along the bottom of the screen, its message area and status fields.
//
// State (process-wide, one copy): the level, the pause-on-error flag, the last message and its
// kind, the frame style, and what the message area shows now: a message in its kind's colours
// (the colour subsystem's message-line colours), or a prompt line (prompt.cpp) with its caret. The
// strip is a window of class "OrvaneVQuillDialog"; every change invalidates the part of it that
// changed and paints it at once, so a message is on the screen by the time the function that showed
// it returns.
//
// Layout, in the virtual pixels of the window system: the message area starts at the left edge
// and gets the client width minus 29 minus the fields' total width. The fields ("Modified",
// "Ins"/"Ovr", "RO", "Rec", "Line: %4ld", "Col: %4ld") follow 9 pixels after the area and 6
// pixels apart, each as wide as its sample text. A field starts at a whole cell, so that on a
// cell device two fields never touch. When that would leave the area less than 160 pixels (20
// cells), the fields give way one by one, the line and column last; on a strip narrower still the
// line and column share one short field ("12:5", "* 12:5" when modified) at the right edge, and on
// the narrowest the message has the whole strip (Measure). A message cut at the area's end ends in
// an ellipsis.
//
// Status fields remember what they last drew; MsgLineUpdateStatus repaints only those whose text
// changed. While a prompt or question runs they are blank. A message longer than the area covers
// them until the status next changes after the display update that followed it.
//
// Without a strip (batch mode, before the editor's window exists) the Msg functions keep the last
// message and hand the text to the error reporter, which prints it on standard error.
#include "ui/message_line.h"

#include <algorithm>
#include <cstring>

#include "command/input/seams.h"
#include "ground/errors.h"
#include "platform/paint.h"
#include "ui/prompt_internal.h"
#include "velquill/constants.h"
#include "velquill/input.h"
#include "velquill/storage.h"
#include "velquill/ui.h"
#include "view/colours.h"

namespace vq::ui {
namespace {

namespace pf = platform;

constexpr size_t kMaxText = 257;
constexpr size_t kPauseLimit = 254;

StatusValues CurrentBufferStatus() {
  StatusValues v;
  if (g_inputSeams.currentWindow() == nullptr || BufQCurrentBuffer() == nullptr) return v;
  v.valid = true;
  v.modified = BufQModified() != 0;
  v.overtype = BufQInsertMode() == 0;
  v.readOnly = BufQIsReadOnly() != 0;
  v.recording = KeyQRecording() == 1;
  v.line = BufQCurrentLine();
  v.column = BufQCurrentCol();
  return v;
}

enum Field {
  kFieldModified,
  kFieldMode,
  kFieldReadOnly,
  kFieldRecording,
  kFieldLine,
  kFieldColumn,
  kFieldPosition  // line and column together, for a narrow strip
};
constexpr int kFieldCount = 7;
// Sample texts that give each field its width.
constexpr const char* kFieldSamples[kFieldCount] = {
    "Modified", "Ovr", "RO", "Rec", "Line: 00000000", "Col: 00000000", "000000:0000"};
// The fields of a strip too narrow for all of them, in the order they give way.
constexpr Field kGiveWay[] = {kFieldRecording, kFieldReadOnly, kFieldMode, kFieldModified};
// The message area a narrow strip keeps beside its fields, in cells: at least kAreaCells while
// fields give way, at least kNarrowAreaCells beside the position alone.
constexpr int kAreaCells = 20;
constexpr int kNarrowAreaCells = 8;

struct Layout {
  int width = 0;       // client width of the strip
  int areaWidth = 0;   // message area
  bool fields = true;  // some fields are shown beside the area
  bool shown[kFieldCount] = {};
  int fieldX[kFieldCount] = {};
  int fieldWidth[kFieldCount] = {};
};

struct State {
  int level = 0;
  bool pauseOnError = false;
  std::string last;
  int lastKind = kKindMessage;
  int frame = 1;
  pf::Window strip = 0;
  pf::Window parent = 0;
  pf::Font font = 0;
  int height = 23;
  Layout layout;
  // What the message area shows.
  std::string areaText;
  int areaKind = kKindMessage;
  bool areaIsPrompt = false;
  // A message too long for the area has the whole strip while it is shown; the fields come back at
  // the first status change after the display update that followed it.
  bool wide = false;
  bool wideFresh = false;
  int caretCell = -1;  // the prompt's caret, in cells from the area's left; -1 none
  // Pause on error: the error being waited on.
  int waits = 0;
  bool pausing = false;
  std::string pausedText;
  // Status fields as last drawn.
  std::string drawn[kFieldCount];
  StatusSource source = CurrentBufferStatus;
};

State& S() {
  static State state;
  return state;
}

uint32_t Fg(int attribute) {
  return AttributeForeground(attribute);
}
uint32_t Bg(int attribute) {
  return AttributeBackground(attribute);
}

int KindColour(int kind) {
  const MessageColours& c = MessageLineColours();
  switch (kind) {
    case kKindWarning:
      return c.warning;
    case kKindError:
      return c.error;
    case kKindPrompt:
      return c.commandLine;
    default:
      return c.message;
  }
}

int CellAlignUp(int x) {
  return (x + pf::kCellWidthPixels - 1) / pf::kCellWidthPixels * pf::kCellWidthPixels;
}

// Lays out the area and the fields for the strip's width. Wide enough, all six fields follow the
// area as they always have. Narrower, the fields give way one by one (recording, read-only, mode,
// modified) until the area keeps kAreaCells, the line and column staying, each field a cell after
// the one before and the last at the right edge; narrower still, the line and column share one
// field at the right edge ("12:5", "* 12:5" when modified); below that the message has the whole
// strip.
void Measure() {
  State& s = S();
  Layout l;
  l.width = s.strip ? pf::ClientRect(s.strip).width() : 0;
  int total = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    l.fieldWidth[i] = static_cast<int>(std::strlen(kFieldSamples[i])) * pf::kCellWidthPixels;
    if (i != kFieldPosition) total += l.fieldWidth[i];
  }
  l.areaWidth = l.width - 29 - total;
  if (l.areaWidth >= 160) {
    int x = l.areaWidth + 9;
    for (int i = 0; i < kFieldPosition; ++i) {
      x = CellAlignUp(x);
      l.shown[i] = true;
      l.fieldX[i] = x;
      x += l.fieldWidth[i] + 6;
    }
    s.layout = l;
    return;
  }
  const int cells = l.width / pf::kCellWidthPixels;
  auto cellsOf = [&](int field) { return l.fieldWidth[field] / pf::kCellWidthPixels; };
  // Each field shown takes its cells and the blank cell before it.
  bool keep[kFieldCount] = {true, true, true, true, true, true, false};
  int used = 0;
  for (int i = 0; i < kFieldPosition; ++i) used += cellsOf(i) + 1;
  for (const Field f : kGiveWay) {
    if (cells - used >= kAreaCells) break;
    keep[f] = false;
    used -= cellsOf(f) + 1;
  }
  if (cells - used < kAreaCells) {
    for (bool& k : keep) k = false;
    used = cellsOf(kFieldPosition) + 1;
    keep[kFieldPosition] = cells - used >= kNarrowAreaCells;
    if (!keep[kFieldPosition]) used = 0;
  }
  l.fields = used > 0;
  l.areaWidth = (cells - used) * pf::kCellWidthPixels;
  int x = l.areaWidth;
  for (int i = 0; i < kFieldCount; ++i) {
    if (!keep[i]) continue;
    x += pf::kCellWidthPixels;
    l.shown[i] = true;
    l.fieldX[i] = x;
    x += l.fieldWidth[i];
  }
  s.layout = l;
}

std::string FieldText(int field, const StatusValues& v) {
  if (!v.valid) return {};
  char text[40];
  switch (field) {
    case kFieldModified:
      return v.modified ? "Modified" : "";
    case kFieldMode:
      return v.overtype ? "Ovr" : "Ins";
    case kFieldReadOnly:
      return v.readOnly ? "RO" : "";
    case kFieldRecording:
      return v.recording ? "Rec" : "";
    case kFieldLine:
      std::snprintf(text, sizeof text, "Line: %4ld", static_cast<long>(v.line));
      return text;
    case kFieldColumn:
      std::snprintf(text, sizeof text, "Col: %4ld", static_cast<long>(v.column));
      return text;
    default: {
      // A modified buffer is marked with "* " while the field has room for it.
      std::snprintf(text, sizeof text, "%ld:%ld", static_cast<long>(v.line),
                    static_cast<long>(v.column));
      const std::string position = text;
      const bool room = position.size() + 2 <= std::strlen(kFieldSamples[kFieldPosition]);
      return v.modified && room ? "* " + position : position;
    }
  }
}

pf::Rect FieldRect(int field) {
  const Layout& l = S().layout;
  return {l.fieldX[field], 0, l.fieldX[field] + l.fieldWidth[field], S().height};
}

// The message area's width: a prompt has the whole strip, so that a question and its answers fit
// (the fields are blank while a prompt runs), and so has a message too long for the narrower area
// while it is shown; otherwise a message stops where the fields begin.
int AreaWidth() {
  const State& s = S();
  return s.areaIsPrompt || s.wide ? s.layout.width : s.layout.areaWidth;
}

// True when text needs more cells than the area beside the fields has.
bool TooLongForArea(const std::string& text) {
  const Layout& l = S().layout;
  if (!l.fields) return false;
  size_t cells = 0;
  for (const char c : text) cells += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return cells > static_cast<size_t>(l.areaWidth / pf::kCellWidthPixels);
}

pf::Rect AreaRect() {
  return {0, 0, AreaWidth(), S().height};
}

// Paints the strip: the background in the command-line colour, the message area, the fields. The
// text goes on row 0, the first screen row whose centre lies inside the strip (its top edge usually
// lies inside the cell above, which belongs to the window there).
void Paint(pf::Painter& p) {
  State& s = S();
  const pf::Rect client = pf::ClientRect(s.strip);
  const int base = MessageLineColours().commandLine;
  p.FillRect(client, Bg(base));
  const int areaColour = s.areaText.empty() ? base : KindColour(s.areaKind);
  const pf::Rect area = AreaRect();
  p.FillRect(area, Bg(areaColour));
  // A message past the area is cut at the area's last whole cell, which shows an ellipsis so that
  // the cut is seen (a prompt scrolls its own text).
  const size_t cells = static_cast<size_t>(AreaWidth() / pf::kCellWidthPixels);
  std::string shown;
  size_t used = 0;
  size_t lastStart = 0;  // where the character in the last cell begins in `shown`
  bool cut = false;
  for (size_t i = 0; i < s.areaText.size(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(s.areaText[i]);
    if ((byte & 0xC0) != 0x80) {
      if (used == cells) {
        cut = true;
        break;
      }
      ++used;
      lastStart = shown.size();
    }
    // Line ends and tabs of a message box text read as blanks on one line.
    shown += byte == '\n' || byte == '\r' || byte == '\t' ? ' ' : s.areaText[i];
  }
  if (cut && !s.areaIsPrompt) shown.replace(lastStart, std::string::npos, "\u2026");
  p.DrawText(0, 0, shown, Fg(areaColour), Bg(areaColour));
  if (!s.layout.fields || s.areaIsPrompt || s.wide) return;
  const bool sunken = s.frame == 2;
  for (int i = 0; i < kFieldCount; ++i) {
    if (!s.layout.shown[i]) continue;
    const pf::Rect r = FieldRect(i);
    const uint32_t fg = sunken ? Bg(base) : Fg(base);
    const uint32_t bg = sunken ? Fg(base) : Bg(base);
    if (sunken) p.FillRect(r, bg);
    // The shared position field stands against the strip's right edge.
    const int x = i == kFieldPosition
                      ? r.right - static_cast<int>(s.drawn[i].size()) * pf::kCellWidthPixels
                      : r.left;
    p.DrawText(std::max(x, r.left), 0, s.drawn[i], fg, bg);
    if (s.frame == 3) p.VerticalLine(r.left - 1, 0, s.height, Fg(base));
  }
}

intptr_t StripProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case pf::kMsgPaint: {
      pf::PaintInfo info;
      pf::Painter* p = pf::BeginPaint(w, &info);
      if (p != nullptr && w == S().strip) Paint(*p);
      pf::EndPaint(w, p);
      return 0;
    }
    case pf::kMsgEraseBackground:
      return 1;
    case pf::kMsgSize:
      if (w == S().strip) {
        Measure();
        pf::Invalidate(w, nullptr, false);
      }
      return 0;
    default:
      return pf::DefaultProc(w, msg, a, b);
  }
}

void Repaint(const pf::Rect* rect) {
  State& s = S();
  if (!s.strip || !pf::IsWin(s.strip)) return;
  pf::Invalidate(s.strip, rect, false);
  pf::UpdateNow(s.strip);
}

void PositionStrip() {
  State& s = S();
  const pf::Rect outer = s.parent ? pf::ClientRect(s.parent) : pf::ScreenRect();
  const pf::Rect r{outer.left, outer.bottom - s.height, outer.right, outer.bottom};
  pf::MoveWin(s.strip, r, true);
  Measure();
}

// Puts a message in the area (or reports it when there is no strip).
void Display(int kind, const std::string& text) {
  State& s = S();
  const bool wasWhole = s.areaIsPrompt || s.wide;
  s.areaText = text;
  s.areaKind = kind;
  s.areaIsPrompt = false;
  s.caretCell = -1;
  s.wide = TooLongForArea(text);
  s.wideFresh = s.wide;
  if (s.strip) {
    // A prompt or a long message covered the fields: they are painted again with the narrower area.
    const pf::Rect area = AreaRect();
    Repaint(wasWhole || s.wide ? nullptr : &area);
  }
}

bool Hidden(int kind) {
  const int level = S().level;
  switch (kind) {
    case kKindMessage:
      return level > 0;
    case kKindWarning:
      return level > 1;
    default:
      return level > 2;
  }
}

// Waits for a key with the error on the line; other messages shown meanwhile give way to it.
void PauseOnError() {
  State& s = S();
  g_inputSeams.updateDisplay();
  s.pausing = true;
  ++s.waits;
  struct Done {
    ~Done() {
      --S().waits;
      S().pausing = false;
    }
  } done;
  KeyGetVKey();
}

}  // namespace

// ---- Strip
// ---------------------------------------------------------------------------------------

pf::Window MsgLineCreate(pf::Window parent) {
  State& s = S();
  if (!pf::Started()) return 0;
  if (s.strip && pf::IsWin(s.strip)) return s.strip;
  if (!pf::FindClass(kMsgLineClass)) {
    pf::WindowClass cls;
    cls.name = kMsgLineClass;
    cls.proc = StripProc;
    cls.erase_background = false;
    pf::RegisterWindowClass(cls);
  }
  s.font = pf::StockFontHandle(pf::kStockSystemFont);
  pf::TextMetrics metrics;
  if (!pf::GetTextMetrics(s.font, &metrics)) {
    ErrRaise(ERR_NO_FONT_METRICS);
    return 0;
  }
  s.height = metrics.height + metrics.external_leading + 7;
  s.parent = parent;
  pf::CreateParams p;
  p.class_name = kMsgLineClass;
  p.style = parent ? pf::kStyleChild : pf::kStylePopup;
  p.parent = parent;
  const pf::Rect outer = parent ? pf::ClientRect(parent) : pf::ScreenRect();
  p.rect = {outer.left, outer.bottom - s.height, outer.right, outer.bottom};
  s.strip = pf::CreateWin(p);
  // The frame may have registered the class first, with a placeholder procedure of its own: the
  // strip always paints through this one.
  if (s.strip) pf::SetWindowProc(s.strip, StripProc);
  Measure();
  s.wide = false;
  for (std::string& d : s.drawn) d.clear();
  if (!s.areaIsPrompt && !s.last.empty()) {
    s.areaText = s.last;
    s.areaKind = s.lastKind;
  }
  MsgLineUpdateStatus();
  Repaint(nullptr);
  return s.strip;
}

void MsgLineLayout() {
  State& s = S();
  if (!s.strip || !pf::IsWin(s.strip)) return;
  PositionStrip();
  s.wide = false;
  if (!s.areaIsPrompt && s.lastKind != kKindPrompt) {
    s.areaText = s.last;
    s.areaKind = s.lastKind;
  }
  Repaint(nullptr);
}

void MsgLinePlace(const pf::Rect& area) {
  State& s = S();
  if (!s.strip || !pf::IsWin(s.strip)) return;
  pf::MoveWin(s.strip, area, true);
  Measure();
  s.wide = false;
  if (!s.areaIsPrompt && s.lastKind != kKindPrompt) {
    s.areaText = s.last;
    s.areaKind = s.lastKind;
  }
  Repaint(nullptr);
}

void MsgLineClear() {
  State& s = S();
  if (s.areaIsPrompt) return;
  s.areaText.clear();
  const bool wasWide = s.wide;
  s.wide = false;
  const pf::Rect area = AreaRect();
  Repaint(wasWide ? nullptr : &area);
}

void MsgLineDestroy() {
  State& s = S();
  if (s.strip && pf::Started() && pf::IsWin(s.strip)) pf::DestroyWin(s.strip);
  s.strip = 0;
  s.parent = 0;
}

pf::Window MsgLineWindow() {
  State& s = S();
  if (s.strip && (!pf::Started() || !pf::IsWin(s.strip))) s.strip = 0;
  return s.strip;
}

int MsgLineHeight() {
  return S().height;
}

void MsgLineReset() {
  MsgLineDestroy();
  S() = State{};
  PromptReset();
}

// ---- Status fields ------------------------------------------------------------------------------

StatusSource MsgLineSetStatusSource(StatusSource source) {
  State& s = S();
  const StatusSource previous = s.source;
  s.source = source ? source : CurrentBufferStatus;
  return previous;
}

StatusValues MsgLineStatusNow() {
  return S().source();
}

void MsgLineUpdateStatus() {
  State& s = S();
  // A strip of its own along the screen follows the screen's size (a parent moves its child).
  if (s.strip && s.parent == 0 && pf::IsWin(s.strip)) {
    const pf::Rect screen = pf::ScreenRect();
    const pf::Rect r = pf::WindowRect(s.strip);
    if (r.bottom != screen.bottom || r.width() != screen.width()) MsgLineLayout();
  }
  const StatusValues v = PromptRunning() ? StatusValues{} : s.source();
  // A long message keeps the whole strip through the update that follows it (the command that
  // showed it may have moved the caret too); a later change brings the fields back.
  const bool keepWide = s.wide && s.wideFresh;
  s.wideFresh = false;
  bool changed = false;
  for (int i = 0; i < kFieldCount; ++i) {
    std::string text = FieldText(i, v);
    if (text == s.drawn[i]) continue;
    s.drawn[i] = std::move(text);
    changed = true;
    if (s.strip && s.layout.shown[i] && !s.wide) {
      const pf::Rect r = FieldRect(i);
      Repaint(&r);
    }
  }
  if (changed && s.wide && !keepWide) {
    s.wide = false;
    Repaint(nullptr);
  }
}

// ---- Colours ------------------------------------------------------------------------------------

void MsgLineRepaint() {
  Repaint(nullptr);
}

// ---- Messages -----------------------------------------------------------------------------------

void MsgShow(int kind, const char* text) {
  State& s = S();
  if (text == nullptr || *text == '\0' || Hidden(kind)) return;
  std::string copy(text, strnlen(text, kMaxText));
  s.last = copy;
  s.lastKind = kind;
  if (!MsgLineWindow()) {
    const ReportKind report = kind == kKindMessage   ? ReportKind::kMessage
                              : kind == kKindWarning ? ReportKind::kWarning
                                                     : ReportKind::kFatal;
    ErrReportText(report, nullptr, copy.c_str());
    return;
  }
  if (s.pausing) {
    // An error is being waited on: it stays on the line.
    Display(kKindError, s.pausedText);
    return;
  }
  const bool pause = kind == kKindError && s.pauseOnError && copy.size() < kPauseLimit;
  if (pause) copy += "...";
  Display(kind, copy);
  if (pause) {
    s.pausedText = copy;
    PauseOnError();
  }
}

int MsgQLastKind() {
  return S().lastKind;
}

// ---- For the prompts
// ------------------------------------------------------------------------------

void ShowPromptLine(const std::string& text, int caretCell) {
  State& s = S();
  s.areaText = text;
  s.areaKind = kKindPrompt;
  s.areaIsPrompt = true;
  s.caretCell = caretCell;
  s.lastKind = kKindPrompt;
  if (!s.strip) return;
  const pf::Rect area = AreaRect();
  Repaint(&area);
  pf::SetCaretPos(caretCell * pf::kCellWidthPixels, 0);
}

void ClearPromptLine(const char* message) {
  State& s = S();
  // The prompt had the whole line: Display paints all of it again (the gaps between the status
  // fields too), so it learns that from areaIsPrompt and clears it itself.
  s.caretCell = -1;
  if (message != nullptr) {
    s.last = message;
    s.lastKind = kKindMessage;
  }
  Display(kKindMessage, message ? message : "");
}

int PromptAreaCells() {
  return S().layout.width / pf::kCellWidthPixels;
}

}  // namespace vq::ui

using namespace vq::ui;

void MsgMessage(const char* text) {
  MsgShow(kKindMessage, text);
}

void MsgWarning(const char* text) {
  MsgShow(kKindWarning, text);
}

void MsgError(const char* text) {
  MsgShow(kKindError, text);
}

int MsgLevel(int level) {
  State& s = S();
  const int previous = s.level;
  if (level >= 0 && level <= 3) s.level = level;
  return previous;
}

int MsgPauseOnError(int flag) {
  State& s = S();
  const int previous = s.pauseOnError ? 1 : 0;
  s.pauseOnError = flag != 0;
  return previous;
}

const char* MsgQLastStr(void) {
  return S().last.c_str();
}

int MsgWinType(int style) {
  State& s = S();
  const int previous = s.frame;
  if (style >= 1 && style <= 3) {
    s.frame = style;
    Repaint(nullptr);
  }
  return previous;
}
