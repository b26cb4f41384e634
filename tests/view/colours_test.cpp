// Colours, attributes, fonts and defaults through the exported functions and the interpreter:
// line and column ranges, selections, the undo of replaced colours, searches across blocks and
// past hidden text, the window and message-line colours with their events, the palette, fonts,
// and the validation of every default setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/event.h"
#include "command/interpreter.h"
#include "ground/system_flags.h"
#include "marks/seams.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_attributes.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "support/started.h"
#include "velquill/colours.h"
#include "velquill/input.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/util.h"
#include "view/colours.h"
#include "view/fonts.h"
#include "view/window_defaults.h"

namespace vq {
namespace {

struct Window {
  WindowColours colours;
  WindowFont font;
  std::vector<int> redraws;
  std::vector<std::pair<int, int>> spans;  // first and last changed offsets
  int repaintAll = 0;
  int compactRebuilds = 0;
};
Window* g_window = nullptr;
std::vector<intptr_t> g_colourEvents;

class ColoursTest : public ::testing::Test {
 protected:
  ColoursTest() {
    g_window = &window_;
    g_colourEvents.clear();
    g_windowLinks.currentColours = [] { return g_window ? &g_window->colours : nullptr; };
    g_windowLinks.currentFont = [] { return g_window ? &g_window->font : nullptr; };
    g_windowLinks.redrawCurrent = [](int flags) { g_window->redraws.push_back(flags); };
    g_windowLinks.repaintSpan = [](HBUFFER, TextPos first, TextPos last) {
      g_window->spans.emplace_back(PosOffsetOf(first), PosOffsetOf(last));
    };
    g_windowLinks.repaintAll = [] { ++g_window->repaintAll; };
    g_windowLinks.rebuildCompact = [](HBUFFER) { ++g_window->compactRebuilds; };
    EventRegisterProc(EVENT_COLORS_CHANGED, EVENT_NORMAL, [](uint32_t, intptr_t data) {
      g_colourEvents.push_back(data);
      return intptr_t{0};
    });
    buffer_ = BufCreate("test", nullptr, 0);
    BufSetCurrentBuffer(buffer_);
    BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_USE_TABS));
    BufSetTabStr("9 17");
  }
  ~ColoursTest() override { g_window = nullptr; }

  void Lay(const std::string& text) {
    BufClear();
    BufInsertStrN(text.data(), static_cast<int>(text.size()));
    CursorSetPos(MakeTextPos(CurState().firstBlock, 0), false);
    BufClearUndo();
    window_.spans.clear();
  }
  int ColourAt(int offset) {
    const TextPos p = PosFromOffset(offset);
    return AttrAt(TextPosBlock(p), TextPosOffset(p), kAttrColour);
  }
  // The colour plane as a string of hex digits (foreground nibble) for short texts.
  std::string Colours() {
    std::string out;
    const int size = PosBufferSize();
    for (int i = 0; i < size; ++i) out += "0123456789ABCDEF"[ColourAt(i) & 0xF];
    return out;
  }
  intptr_t Run(const std::string& command) {
    CmdRecord* rec = CmdParse(command.c_str());
    EXPECT_NE(rec, nullptr) << command;
    if (rec == nullptr) return 0;
    const intptr_t result = CmdExecute(rec, true, false);
    CmdRelease(rec);
    return result;
  }
  template <class Body>
  void Command(Body&& body) {
    UndoCommandScope step;
    body();
  }

  test::Started started_{kStartMarks | kStartEvents | kStartInterpreter};
  Window window_;
  HBUFFER buffer_ = nullptr;
};

TEST_F(ColoursTest, LineAndColumnRanges) {
  Lay("line one\nline two\n\tx\nlast");
  struct Case {
    uint32_t l1, l2, c1, c2;
    int colour;
    int result;
    std::string plane;
  } cases[] = {
      // Columns 3 to 5 of line 2, the character at column 5 included.
      {2, 2, 3, 5, 0x1E, 0,
       "000000000"
       "00EEE0000"
       "000"
       "0000"},
      // A short line: the range ends at its line end, which is included.
      {3, 3, 2, 40, 0x12, 0,
       "000000000"
       "000000000"
       "222"
       "0000"},
      // Column 5 lies inside the tab: the tab is the character there.
      {3, 3, 1, 5, 0x13, 0,
       "000000000"
       "000000000"
       "300"
       "0000"},
      // Backward ranges change nothing and answer line1 or col1.
      {5, 3, 0, 0, 0x1E, 5,
       "000000000"
       "000000000"
       "000"
       "0000"},
      {2, 2, 6, 4, 0x1E, 6,
       "000000000"
       "000000000"
       "000"
       "0000"},
      // Defaults: line 3 to the end; everything.
      {3, 0, 0, 0, 0x14, 0,
       "000000000"
       "000000000"
       "444"
       "4444"},
      {0, 0, 0, 0, 0x1E, 0,
       "EEEEEEEEE"
       "EEEEEEEEE"
       "EEE"
       "EEEE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plane);
    AttrSetColor(0, 0, 0, 0, 0);
    EXPECT_EQ(AttrSetColor(c.l1, c.l2, c.c1, c.c2, c.colour), c.result);
    EXPECT_EQ(Colours(), c.plane);
  }
  // Colour 0 over everything removes every descriptor.
  AttrSetColor(0, 0, 0, 0, 0);
  EXPECT_EQ(AttrChainUsage(CurState().firstBlock).uniformDescriptors +
                AttrChainUsage(CurState().firstBlock).perByteArrays,
            0);
}

TEST_F(ColoursTest, RepaintCoversOnlyWhatChangedUnlessSuppressed) {
  Lay("aaaa\nbbbb\ncccc\n");
  AttrSetColor(2, 2, 0, 0, 0x1E);
  EXPECT_EQ(window_.spans, (std::vector<std::pair<int, int>>{{5, 9}}));
  AttrSetColor(1, 3, 0, 0, 0x1E);  // lines 1 and 3 change; line 2 already has the colour
  EXPECT_EQ(window_.spans.back(), std::make_pair(0, 14));
  window_.spans.clear();
  AttrSetColor(1, 3, 0, 0, 0x1E);  // nothing changes: nothing to repaint
  EXPECT_TRUE(window_.spans.empty());
  SetInternalSystemFlags(INTERNAL_FLAG_NO_ATTR_REPAINT);
  AttrSetColor(1, 1, 0, 0, 0x20);
  EXPECT_TRUE(window_.spans.empty());
  EXPECT_EQ(ColourAt(0), 0x20);
}

TEST_F(ColoursTest, ReplacedColoursUndoAndRedo) {
  Lay("aaaa\nbbbb\ncccc\n");
  AttrSetColor(2, 2, 0, 0, 0x14);
  BufClearUndo();
  // One range from line 1 column 2 to line 3 column 3; each line's part is recorded with the
  // colour the line had at column 2.
  Command([] { AttrReplColor(1, 3, 2, 3, 0x1E); });
  EXPECT_EQ(Colours(),
            "0EEEE"
            "EEEEE"
            "EEE00");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Colours(),
            "00000"
            "44444"
            "00000");
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Colours(),
            "0EEEE"
            "EEEEE"
            "EEE00");
  // A line that already has the colour at col1 writes no record.
  BufClearUndo();
  Command([] { AttrReplColor(2, 2, 2, 3, 0x1E); });
  BufUndo();
  EXPECT_EQ(Colours(),
            "0EEEE"
            "EEEEE"
            "EEE00");
  // Whole lines, by name.
  BufClearUndo();
  Command([&] { Run("AttrReplColor 2 3 0 0 0x15"); });
  EXPECT_EQ(Colours(),
            "0EEEE"
            "55555"
            "55555");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Colours(),
            "0EEEE"
            "EEEEE"
            "EEEEE");
}

TEST_F(ColoursTest, SelectionsColourWhatTheyCover) {
  Lay("abcdef\nghijkl\nmnopqr\n");
  MovAbs(1, 2);
  MarkBeginSel(SELECTION_COLUMN);
  MovAbs(3, 4);
  AttrSelColor(0x13);
  EXPECT_EQ(Colours(),
            "0333000"
            "0333000"
            "0333000");  // the cursor's column included
  MarkRemoveSel();
  AttrSetColor(0, 0, 0, 0, 0);
  MovAbs(1, 5);
  MarkBeginSel(SELECTION_EXCLUSIVE);
  MovAbs(2, 2);
  AttrSelColor(0x15);
  EXPECT_EQ(Colours(),
            "0000555"
            "5000000"
            "0000000");
  // Whole lines of the selection become visible; the rest stays hidden.
  AttrSelVisible(1);
  EXPECT_EQ(AttrQVisible(), 1);
  MovAbs(3, 1);
  EXPECT_EQ(AttrQVisible(), 0);
  MarkRemoveSel();
  EXPECT_EQ(AttrSelColor(0x11), 0);  // no selection: nothing
  EXPECT_EQ(Colours(),
            "0000555"
            "5000000"
            "0000000");
}

TEST_F(ColoursTest, FindMovesTheCursorAcrossBlocks) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  Lay(text);  // several blocks
  ASSERT_GT(VmDesc(CurState().firstBlock).next, 0u);
  AttrSetColor(2000, 2000, 3, 4, 0x1C);
  EXPECT_EQ(AttrFindColor(0x1C, 1, 1), 1);
  EXPECT_EQ(std::make_pair(BufQCurrentLine(), BufQCurrentCol()), std::make_pair(2000, 3));
  EXPECT_EQ(AttrQColor(), 0x1C);
  EXPECT_EQ(AttrFindColor(0x1C, 1, 0), 1);  // the first byte after the run
  EXPECT_EQ(BufQCurrentCol(), 5);
  MovEOF();
  EXPECT_EQ(AttrFindColor(0, 0, 0), 1);  // backward to the run's last byte
  EXPECT_EQ(std::make_pair(BufQCurrentLine(), BufQCurrentCol()), std::make_pair(2000, 4));
  EXPECT_EQ(AttrFindColor(0x1D, 1, 1), 0);  // no match: the cursor stays
  EXPECT_EQ(BufQCurrentLine(), 2000);
  // By name all three arguments are required.
  EXPECT_EQ(Run("AttrFindColor 0x1C 0"), 0);
  EXPECT_EQ(Run("AttrFindColor 0x1C 0 0"), 1);
  EXPECT_EQ(BufQCurrentCol(), 2);
}

TEST_F(ColoursTest, HiddenTextIsPassedOverInCompactView) {
  Lay("one\ntwo\nthree\nfour\n");
  CurState().sysFlags |= BUFFER_COMPACT;
  AttrSetVisible(1, 0, 1);
  AttrSetVisible(2, 3, 0);  // lines 2 and 3 hidden
  EXPECT_EQ(window_.compactRebuilds, 2);
  AttrSetColor(2, 2, 0, 0, 0x1A);
  AttrSetColor(4, 4, 0, 0, 0x1A);
  EXPECT_EQ(AttrFindColor(0x1A, 1, 1), 1);
  EXPECT_EQ(BufQCurrentLine(), 4);
  MovEOF();
  AttrSetColor(4, 4, 0, 0, 0);
  EXPECT_EQ(AttrFindColor(0x1A, 0, 1), 0);  // only hidden text has the colour
  CurState().sysFlags &= ~static_cast<uint32_t>(BUFFER_COMPACT);
  MovAbs(1, 1);
  EXPECT_EQ(AttrFindColor(0x1A, 1, 1), 1);
  EXPECT_EQ(BufQCurrentLine(), 2);
}

TEST_F(ColoursTest, LinesHiddenByTheVisibilityPlaneAreSkippedByMovement) {
  Lay("1\n2\n3\n4\n5\n");
  AttrSetVisible(0, 0, 1);
  AttrSetVisible(2, 4, 0);
  g_marksSeams.moveView = [](MoveView* v) {
    *v = MoveView{5, 0, BUFFER_COMPACT};
    return true;
  };
  MovAbs(1, 1);
  EXPECT_EQ(MovDown(1), 1);
  EXPECT_EQ(BufQCurrentLine(), 5);
  EXPECT_EQ(MovUp(1), 1);
  EXPECT_EQ(BufQCurrentLine(), 1);
}

TEST_F(ColoursTest, IteratorColoursRunsAndMovesPastThem) {
  Lay("abcdefghij");
  _PosInit(2);
  EXPECT_EQ(_PosSetColor(0x31, 3), 3);
  EXPECT_EQ(_PosSetColor(0x32, 100), 5);  // clamped to the text
  EXPECT_EQ(_PosSetColor(0x33, 1), 0);    // at the end: nothing
  EXPECT_EQ(Colours(), "0011122222");
  _PosInit(4);
  EXPECT_EQ(_PosQColor(), 0x31);
  EXPECT_EQ(_PosSetColor(0x34, 0), 0);
}

TEST_F(ColoursTest, WindowColoursReportStoreAndAnnounce) {
  EXPECT_EQ(ColorText(-1), 0xF0);  // -1 only reports
  EXPECT_TRUE(window_.redraws.empty());
  EXPECT_EQ(ColorText(0x1F), 0xF0);
  EXPECT_EQ(ColorLineNumbers(0x2F), 0xF4);
  EXPECT_EQ(window_.redraws, (std::vector<int>{0x8, 0x18}));
  EXPECT_EQ(ColorComments(0xF3), 0xF3);  // the same value: no event
  EXPECT_TRUE(g_colourEvents.empty());
  EXPECT_EQ(ColorComments(0x12), 0xF3);
  EXPECT_EQ(ColorAlternate9(0x77), 0x00);
  EXPECT_EQ(ColorModifiedLines(0x11), 0xF9);
  EXPECT_EQ(ColorDiffAdd(0x22), 0x0E);
  EXPECT_EQ(g_colourEvents, (std::vector<intptr_t>{1, 1, 2}));
  EXPECT_EQ(Run("ColorComments"), 0x12);  // by name without an argument: only reports
  EXPECT_EQ(window_.colours.alternates[8], 0x77);
  EXPECT_EQ(MessageLineColours().error, 0x4F);
  EXPECT_EQ(ColorError(0x4E), 0x4F);
  EXPECT_EQ(MessageLineColours().error, 0x4E);
  g_window = nullptr;  // no current window: nothing
  EXPECT_EQ(ColorText(0x11), 0);
}

TEST_F(ColoursTest, PaletteEntries) {
  EXPECT_EQ(AttrSetPaletteEntry(9, -1), 0x0000FF);
  EXPECT_EQ(AttrSetPaletteEntry(9, 0x123456), 0x0000FF);
  EXPECT_EQ(PaletteColour(9), 0x123456u);
  EXPECT_EQ(window_.repaintAll, 1);
  EXPECT_EQ(AttrSetPaletteEntry(16, 0x111111), 0);
  EXPECT_EQ(AttrSetPaletteEntry(-1, 0x111111), 0);
  EXPECT_EQ(Run("AttrSetPaletteEntry 9"), 0);  // fewer than two arguments
  EXPECT_EQ(PaletteColour(9), 0x123456u);
  EXPECT_EQ(AttributeForeground(0x9C), 0xFF0000u);
  EXPECT_EQ(AttributeBackground(0x9C), 0x123456u);
}

TEST_F(ColoursTest, FontsAreCellsWithAttributes) {
  const int a = FontCreate("Courier", 20, 10, 0, 0x31, 0, 1, 700);
  EXPECT_GT(a, 16);
  EXPECT_EQ(FontCreate("COURIER", 20, 10, 0, 0x31, 0, 5, 700), a);  // case and truth values
  EXPECT_NE(FontCreate("Courier", 20, 10, 0, 0x31, 1, 1, 700), a);
  EXPECT_EQ(FontCreate(nullptr, 20, 10, 0, 0, 0, 0, 400), 0);
  EXPECT_EQ(FontSelectWin(0, 0), 0);
  EXPECT_EQ(FontSelectWin(12345, 0), 0);  // an unknown handle is refused
  EXPECT_EQ(FontSelectWin(a, 0), 1);
  EXPECT_EQ(FontQCurrent(), a);
  const FontLook look = FontLookOf(window_.font);
  EXPECT_EQ(look.cellAttrs, 3);  // bold and underlined, in the platform's cell
  EXPECT_EQ(look.cellHeight, 16);
  EXPECT_EQ(FontSelectWin(0, 99), 1);  // an unknown stock number: the fixed OEM font
  EXPECT_EQ(FontQCurrent(), 10);
  const char* face = nullptr;
  int height = 0, width = 0, weight = 0, underline = 0;
  EXPECT_EQ(FontMetrics(a, &face, &height, &width, nullptr, nullptr, nullptr, &underline, &weight),
            a);
  EXPECT_STREQ(face, "Courier");
  EXPECT_EQ(std::vector<int>({height, width, underline, weight}),
            std::vector<int>({20, 10, 1, 700}));
  EXPECT_EQ(FontMetrics(10, &face, &height, &width, nullptr, nullptr, nullptr, nullptr, nullptr),
            10);
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(std::make_pair(height, width), std::make_pair(16, 8));
  FontMetrics(999, nullptr, &height, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(FontSelectMsg(a, 0), 1);
  EXPECT_EQ(MessageLineFont().handle, static_cast<uint32_t>(a));
  g_window = nullptr;
  EXPECT_EQ(FontSelectWin(a, 0), 0);
  EXPECT_EQ(FontQCurrent(), 0);
}

TEST_F(ColoursTest, EveryDefaultValidatesItsValue) {
  const HKEYMAP keymap = KmapCreate("defaults");
  const int font = FontCreate("Mono", 16, 8, 0, 0, 0, 0, 400);
  struct Case {
    int id;
    intptr_t value;
    intptr_t result;  // of SysSetDefault
    intptr_t stored;  // SysQDefault afterwards
  } cases[] = {
      {DEFAULT_COLOR_TEXT, 0x1F1, 0xF1, 0xF1},
      {DEFAULT_COLOR_SELECTION, 0x70, 0x70, 0x70},
      {DEFAULT_COLOR_LINENUMBERS, 0x71, 0x71, 0x71},
      {DEFAULT_COLOR_COMMENTS, 0x72, 0x72, 0x72},
      {DEFAULT_COLOR_DIFF_ADD_LINES, 0x73, 0x73, 0x73},
      {DEFAULT_COLOR_DIFF_DEL_LINES, 0x74, 0x74, 0x74},
      {DEFAULT_COLOR_INS_LINES, 0x75, 0x75, 0x75},
      {DEFAULT_COLOR_KEYWORDS, 0x76, 0x76, 0x76},
      {DEFAULT_COLOR_MOD_LINES, 0x77, 0x77, 0x77},
      {DEFAULT_COLOR_ALTERNATE_1, 0x78, 0x78, 0x78},
      {DEFAULT_COLOR_ALTERNATE_9, 0x79, 0x79, 0x79},
      {DEFAULT_WINDOW_KEYMAP, 0x7777, 0, 0},  // not a keymap: refused
      {DEFAULT_WINDOW_KEYMAP, keymap, keymap, keymap},
      {DEFAULT_WINDOW_KEYMAP, 0x7777, 0, keymap},
      {DEFAULT_WINDOW_FONT, 0, 0, 10},
      {DEFAULT_WINDOW_FONT, 13, 1, 13},
      {DEFAULT_WINDOW_FONT, font, 1, font},
      {DEFAULT_WINDOW_FONT, 0x9999, 0, font},  // no such font
      {DEFAULT_WINDOW_SYSFLAGS, 0xFFFFFFFF, 0xFFFFE, 0xFFFFE},
      {DEFAULT_WINDOW_USERFLAGS, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {DEFAULT_WINDOW_HINC, 5, 5, 5},
      {DEFAULT_WINDOW_HINC, 0, 5, 5},
      {DEFAULT_WINDOW_HINC, 32767, 5, 5},
      {DEFAULT_WINDOW_HINC, 32766, 32766, 32766},
      {DEFAULT_WINDOW_VIS_EOF, 0x102, 2, 2},
      {DEFAULT_WINDOW_VIS_EOL, 3, 3, 3},
      {DEFAULT_WINDOW_VIS_ELISION, 4, 0, 0},  // always cleared
      {DEFAULT_WINDOW_VIS_SPACES, 5, 5, 5},
      {DEFAULT_WINDOW_VIS_TABS, 6, 6, 6},
      {DEFAULT_WINDOW_VIS_VIRTLINES, 7, 7, 7},
      {DEFAULT_WINDOW_VIS_VIRTSPACES, 8, 8, 8},
      {DEFAULT_WINDOW_VIS_MARGIN_COL, 0x12345, 0x2345, 0x2345},
      {DEFAULT_WINDOW_LEFT_MARGIN, 0x12345, 0x12345, 0x12345},
      {DEFAULT_BUFFER_MAX_VLINES, 40, 40, 40},
      {DEFAULT_BUFFER_MAX_TAB, 120, 120, 120},
      {DEFAULT_BUFFER_AUTOINDENT_MODE, 0x10002, 2, 2},
      {DEFAULT_BUFFER_TABS, 0x50, 0, -1},  // a value below 0x10000 is not a text
      {4, 77, 77, 0},                      // not settings
      {9, 77, 77, 0},
      {46, 77, 77, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.value);
    EXPECT_EQ(SysSetDefault(c.id, c.value), c.result);
    if (c.stored != -1) {
      EXPECT_EQ(SysQDefault(c.id), c.stored);
    }
  }
  EXPECT_EQ(ModelWindowDefaults().colours.alternates[8], 0x79);
  EXPECT_EQ(ModelWindowDefaults().keymap, keymap);

  // The model buffer: flags, with a read-only request kept aside; texts.
  const uint32_t before = StateOf(BufQModelBuffer()).sysFlags;
  SysSetDefault(DEFAULT_BUFFER_SYSFLAGS, BUFFER_READ_ONLY | BUFFER_UNIX_EOL);
  EXPECT_EQ(SysQDefault(DEFAULT_BUFFER_SYSFLAGS) & 0xFFFF, BUFFER_READ_ONLY | BUFFER_UNIX_EOL);
  EXPECT_EQ(StateOf(BufQModelBuffer()).sysFlags & ~0xFFFFu, (before & ~0xFFFFu) | BUFFER_MODIFIED);
  HBUFFER made = BufCreate("made", nullptr, 0);
  EXPECT_NE(StateOf(made).sysFlags & BUFFER_READ_ONLY, 0u);
  EXPECT_EQ(StateOf(made).maxTabColumn, 120);
  SysSetDefault(DEFAULT_BUFFER_SYSFLAGS, BUFFER_UNIX_EOL);
  EXPECT_EQ(SysQDefault(DEFAULT_BUFFER_SYSFLAGS) & BUFFER_READ_ONLY, 0);

  const char* tabs = "4 7";
  EXPECT_NE(SysSetDefault(DEFAULT_BUFFER_TABS, reinterpret_cast<intptr_t>(tabs)), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(SysQDefault(DEFAULT_BUFFER_TABS)), "4 7");
  const char* bad = "x y";
  EXPECT_EQ(SysSetDefault(DEFAULT_BUFFER_TABS, reinterpret_cast<intptr_t>(bad)), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(SysQDefault(DEFAULT_BUFFER_TABS)), "4 7");
  const char* spec = "%b.old";
  SysSetDefault(DEFAULT_BUFFER_BACKUP_SPEC, reinterpret_cast<intptr_t>(spec));
  EXPECT_STREQ(reinterpret_cast<const char*>(SysQDefault(DEFAULT_BUFFER_BACKUP_SPEC)), "%b.old");
  const char* empty = "";
  // An empty text is below no limit of its own: only its address counts.
  if (reinterpret_cast<uintptr_t>(empty) >= 0x10000) {
    SysSetDefault(DEFAULT_BUFFER_BACKUP_SPEC, reinterpret_cast<intptr_t>(empty));
    EXPECT_EQ(SysQDefault(DEFAULT_BUFFER_BACKUP_SPEC), 0);
  }
}

TEST_F(ColoursTest, TextDefaultsByNameNeverFollowNumbers) {
  EXPECT_EQ(Run("SysSetDefault 26 0x7FFF0000"), 0);  // a number is not an address
  EXPECT_EQ(Run("SysSetDefault 45 12345678"), 0);
  EXPECT_NE(Run("SysSetDefault 26 \"3 5\""), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(SysQDefault(DEFAULT_BUFFER_TABS)), "3 5");
  EXPECT_EQ(Run("SysSetDefault DEFAULT_WINDOW_SYSFLAGS 0xFFFFFFFF"), 0xFFFFE);
  EXPECT_EQ(Run("SysQDefault DEFAULT_COLOR_TEXT"), 0xF0);
}

}  // namespace
}  // namespace vq
