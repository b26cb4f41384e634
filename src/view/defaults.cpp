// The defaults new windows and buffers start with, set and read by identifier. Window defaults
// are fields of the model window state (view/window_defaults.h), which the window code copies
// into every window it creates; buffer defaults are written into the model buffer, whose settings
// every new buffer copies. Each identifier validates its value by its own rule; a value that is
// refused changes nothing.
//
// The text settings (tab stops, tab expansion, backup specification) take a text. Code passes its
// address; a command string passes a quoted argument, and a number there is never followed as an
// address.
#include <cstdint>
#include <cstring>

#include "command/interpreter.h"
#include "storage/buffer.h"
#include "storage/seams.h"
#include "storage/tab_stops.h"
#include "util/str.h"
#include "velquill/colours.h"
#include "velquill/input.h"
#include "view/colours.h"
#include "view/fonts.h"
#include "view/window_defaults.h"

namespace vq {
namespace {

WindowDefaults g_model;

// BUFFER_MODIFIED (bit 28) of the model buffer holds a read-only request: the model itself stays
// read-only, and new buffers made from it are read-only while the bit is set.
constexpr uint32_t kReadOnlyRequest = BUFFER_MODIFIED;
constexpr uint32_t kFlagsTaken =
    0xFFFFu & ~static_cast<uint32_t>(BUFFER_READ_ONLY | BUFFER_INDENT_PENDING);

uint8_t* ColourField(int identifier) {
  WindowColours& c = g_model.colours;
  switch (identifier) {
    case DEFAULT_COLOR_TEXT:
      return &c.text;
    case DEFAULT_COLOR_SELECTION:
      return &c.selection;
    case DEFAULT_COLOR_LINENUMBERS:
      return &c.lineNumbers;
    case DEFAULT_COLOR_COMMENTS:
      return &c.comments;
    case DEFAULT_COLOR_DIFF_ADD_LINES:
      return &c.diffAdd;
    case DEFAULT_COLOR_DIFF_DEL_LINES:
      return &c.diffDel;
    case DEFAULT_COLOR_INS_LINES:
      return &c.insertedLines;
    case DEFAULT_COLOR_KEYWORDS:
      return &c.keywords;
    case DEFAULT_COLOR_MOD_LINES:
      return &c.modifiedLines;
    default:
      if (identifier >= DEFAULT_COLOR_ALTERNATE_1 && identifier <= DEFAULT_COLOR_ALTERNATE_9)
        return &c.alternates[identifier - DEFAULT_COLOR_ALTERNATE_1];
      return nullptr;
  }
}

uint8_t* OptionField(int identifier) {
  switch (identifier) {
    case DEFAULT_WINDOW_VIS_EOF:
      return &g_model.visEof;
    case DEFAULT_WINDOW_VIS_EOL:
      return &g_model.visEol;
    case DEFAULT_WINDOW_VIS_ELISION:
      return &g_model.visElision;
    case DEFAULT_WINDOW_VIS_SPACES:
      return &g_model.visSpaces;
    case DEFAULT_WINDOW_VIS_TABS:
      return &g_model.visTabs;
    case DEFAULT_WINDOW_VIS_VIRTLINES:
      return &g_model.visVirtLines;
    case DEFAULT_WINDOW_VIS_VIRTSPACES:
      return &g_model.visVirtSpaces;
    default:
      return nullptr;
  }
}

// The text a text setting was given, or null when the value cannot be one: below 0x10000, or
// (called by name) not a quoted argument of this call.
const char* TextValue(intptr_t value, bool byName) {
  if (static_cast<uintptr_t>(value) < 0x10000) return nullptr;
  if (byName && !CmdArgIsText(value)) return nullptr;
  return reinterpret_cast<const char*>(value);
}

// Parses a tab text into a string and stop pair; false (nothing changed) when it is invalid.
bool SetTabs(char*& text, uint16_t*& stops, const char* value) {
  uint16_t* parsed = TabStopsParse(value);
  if (parsed == nullptr) return false;
  StrFree(text);
  TabStopsFree(stops);
  text = StrNew(value);
  stops = parsed;
  return true;
}

intptr_t QueryBuffer(int identifier) {
  const HBUFFER model = BufQModelBuffer();
  if (model == nullptr) return 0;
  const BufferState& m = StateOf(model);
  switch (identifier) {
    case DEFAULT_BUFFER_SYSFLAGS: {
      uint32_t flags = m.sysFlags & ~(kReadOnlyRequest | static_cast<uint32_t>(BUFFER_READ_ONLY));
      if (m.sysFlags & kReadOnlyRequest) flags |= BUFFER_READ_ONLY;
      return static_cast<intptr_t>(flags);
    }
    case DEFAULT_BUFFER_MAX_VLINES:
      return m.maxVirtualLines;
    case DEFAULT_BUFFER_MAX_TAB:
      return m.maxTabColumn;
    case DEFAULT_BUFFER_TABS:
      return reinterpret_cast<intptr_t>(m.tabString);
    case DEFAULT_BUFFER_BACKUP_SPEC:
      return reinterpret_cast<intptr_t>(model->backupSpec);
    case DEFAULT_BUFFER_AUTOINDENT_MODE:
      return m.autoIndentMode;
    case DEFAULT_BUFFER_EXP_TABS:
      return reinterpret_cast<intptr_t>(m.tabExpString);
    default:
      return 0;
  }
}

// Stores a buffer default; returns the result of SysSetDefault.
intptr_t SetBuffer(int identifier, intptr_t value, bool byName) {
  const HBUFFER model = BufQModelBuffer();
  if (model == nullptr) return 0;
  BufferState& m = StateOf(model);
  const auto v = static_cast<uint32_t>(value);
  switch (identifier) {
    case DEFAULT_BUFFER_SYSFLAGS:
      m.sysFlags = (m.sysFlags & ~kFlagsTaken) | (v & kFlagsTaken);
      if (v & BUFFER_READ_ONLY) {
        m.sysFlags |= kReadOnlyRequest;
      } else {
        m.sysFlags &= ~kReadOnlyRequest;
      }
      return QueryBuffer(identifier);
    case DEFAULT_BUFFER_MAX_VLINES:
      m.maxVirtualLines = static_cast<int32_t>(v);
      return m.maxVirtualLines;
    case DEFAULT_BUFFER_MAX_TAB:
      m.maxTabColumn = static_cast<int32_t>(v);
      if (model == CurBuffer()) SyncIteratorSource();
      return m.maxTabColumn;
    case DEFAULT_BUFFER_AUTOINDENT_MODE:
      m.autoIndentMode = static_cast<int32_t>(v & 0xFFFF);
      return m.autoIndentMode;
    case DEFAULT_BUFFER_TABS:
    case DEFAULT_BUFFER_EXP_TABS: {
      const char* text = TextValue(value, byName);
      if (text == nullptr) return 0;
      const bool ok = identifier == DEFAULT_BUFFER_TABS
                          ? SetTabs(m.tabString, m.tabStops, text)
                          : SetTabs(m.tabExpString, m.tabExpStops, text);
      if (!ok) return 0;
      if (model == CurBuffer()) SyncIteratorSource();
      return QueryBuffer(identifier);
    }
    case DEFAULT_BUFFER_BACKUP_SPEC: {
      const char* text = TextValue(value, byName);
      if (text == nullptr) return 0;
      StrFree(model->backupSpec);
      model->backupSpec = *text ? StrNew(text) : nullptr;
      return QueryBuffer(identifier);
    }
    default:
      return value;
  }
}

}  // namespace

WindowDefaults& ModelWindowDefaults() {
  return g_model;
}

void ResetModelWindowDefaults() {
  g_model = WindowDefaults{};
}

}  // namespace vq

using namespace vq;

intptr_t SysSetDefault(int identifier, intptr_t value) {
  const bool byName = g_storageSeams.argCount() >= 0;
  const auto v = static_cast<uint32_t>(value);
  if (uint8_t* colour = ColourField(identifier)) {
    *colour = static_cast<uint8_t>(v);
    return *colour;
  }
  if (uint8_t* option = OptionField(identifier)) {
    *option = identifier == DEFAULT_WINDOW_VIS_ELISION ? 0 : static_cast<uint8_t>(v);
    return *option;
  }
  switch (identifier) {
    case DEFAULT_WINDOW_KEYMAP:
      if (v == 0 || !KmapQIsValidHandle(static_cast<HKEYMAP>(v))) return 0;
      g_model.keymap = v;
      return v;
    case DEFAULT_WINDOW_FONT: {
      const auto font = static_cast<int32_t>(v);
      if (font <= 0) return 0;
      if (font <= kStockFontCount) {
        g_model.font = WindowFont{font, 0};
      } else {
        if (!FontKnown(v)) return 0;
        g_model.font = WindowFont{0, v};
        FontRemember(v);
      }
      return 1;
    }
    case DEFAULT_WINDOW_SYSFLAGS:
      g_model.sysFlags = v & WINDOW_RW_MASK;
      return g_model.sysFlags;
    case DEFAULT_WINDOW_USERFLAGS:
      g_model.userFlags = v;
      return v;
    case DEFAULT_WINDOW_HINC: {
      const auto n = static_cast<int32_t>(v);
      if (n < 1 || n > 32766) return g_model.hInc;
      g_model.hInc = n;
      return n;
    }
    case DEFAULT_WINDOW_VIS_MARGIN_COL:
      g_model.marginColumn = static_cast<uint16_t>(v);
      return g_model.marginColumn;
    case DEFAULT_WINDOW_LEFT_MARGIN:
      g_model.leftMargin = static_cast<int32_t>(v);
      return g_model.leftMargin;
    default:
      return SetBuffer(identifier, value, byName);
  }
}

intptr_t SysQDefault(int identifier) {
  if (const uint8_t* colour = ColourField(identifier)) return *colour;
  if (const uint8_t* option = OptionField(identifier)) return *option;
  switch (identifier) {
    case DEFAULT_WINDOW_KEYMAP:
      return g_model.keymap;
    case DEFAULT_WINDOW_FONT:
      return g_model.font.stock != 0 ? g_model.font.stock
                                     : static_cast<intptr_t>(g_model.font.handle);
    case DEFAULT_WINDOW_SYSFLAGS:
      return g_model.sysFlags;
    case DEFAULT_WINDOW_USERFLAGS:
      return g_model.userFlags;
    case DEFAULT_WINDOW_HINC:
      return g_model.hInc;
    case DEFAULT_WINDOW_VIS_MARGIN_COL:
      return g_model.marginColumn;
    case DEFAULT_WINDOW_LEFT_MARGIN:
      return g_model.leftMargin;
    default:
      return QueryBuffer(identifier);
  }
}
