// Keymaps and the command loop, fed with keys through the headless backend: the default bindings,
// prefix keys, local keymaps, errors inside the loop, nested loops, and the queries and the dump.
#include <fstream>
#include <sstream>

#include "command/input/input_fixture.h"
#include "command/input/seams.h"
#include "ground/errors.h"
#include "storage/seams.h"
#include "support/test_support.h"

namespace vq::test {
namespace {

std::vector<intptr_t> g_unassigned;
intptr_t RecordUnassigned(uint32_t, intptr_t data) {
  g_unassigned.push_back(data);
  return 0;
}

class KeymapTest : public InputFixture {
 protected:
  KeymapTest() {
    g_unassigned.clear();
    EventRegisterProc(EVENT_KEY_UNASSIGNED, EVENT_NORMAL, RecordUnassigned);
  }
  RecordingReporter reporter_;
};

TEST_F(KeymapTest, DefaultBindingsEditTheBuffer) {
  // Each step types a text, or presses a key when the text is null.
  struct Step {
    const char* text;
    uint32_t key;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string text;
  };
  const Case cases[] = {
      {"typing", {{"h\xc3\xa9llo, World! 1+1", 0}}, "h\xc3\xa9llo, World! 1+1"},
      {"Backspace", {{"abc", 0}, {nullptr, 0x08}}, "ab"},
      {"Home and Delete", {{"abc", 0}, {nullptr, 0x24}, {nullptr, 0x2E}}, "bc"},
      {"Enter", {{"ab", 0}, {nullptr, 0x0D}, {"c", 0}}, "ab\nc"},
      {"Ctrl-U undoes a key", {{"abc", 0}, {nullptr, 0x155}}, "ab"},
      {"Ctrl-Y redoes it",
       {{"abc", 0}, {nullptr, 0x155}, {nullptr, 0x155}, {nullptr, 0x159}},
       "ab"},
      {"keypad digits", {{nullptr, 0x64}, {nullptr, 0x6A}}, "4*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufClear();
    BufClearUndo();
    for (const Step& step : c.steps) {
      if (step.text)
        backend_.TypeText(step.text);
      else
        backend_.PressKey(step.key);
    }
    Run();
    EXPECT_EQ(Text(), c.text);
  }
  // Ctrl-D on the second of three lines.
  BufClear();
  backend_.TypeText("one");
  Press({0x0D});
  backend_.TypeText("two");
  Press({0x0D});
  backend_.TypeText("three");
  Press({0x26, 0x144});
  Run();
  EXPECT_EQ(Text(), "one\nthree");
  EXPECT_TRUE(g_unassigned.empty());
  EXPECT_EQ(KmapQProcessLevel(), 0);
  EXPECT_EQ(Take(KmapQCommand()), "KmapProcessEnd ");
}

TEST_F(KeymapTest, PrefixKeysTwoAndThreeDeepAndRebindingAPrefix) {
  ASSERT_TRUE(KmapAssign("<Ctrl-K>a", "BufInsertChar 49"));
  ASSERT_TRUE(KmapAssign("<Ctrl-K><Ctrl-B>x", "BufInsertChar 51"));
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-K>a")), "BufInsertChar 49");
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-K>")), "<null>");
  Press({0x14B, 0x41, 0x14B, 0x142, 0x58, 0x14B, 0x5A});
  Run();
  EXPECT_EQ(Text(), "13");
  EXPECT_EQ(g_unassigned, std::vector<intptr_t>{0x5A});  // z after the prefix: not bound there

  // The prefix becomes a command of its own: the sequences under it are gone.
  BufClear();
  ASSERT_TRUE(KmapAssign("<Ctrl-K>", "BufInsertChar 57"));
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-K>a")), "<null>");
  Press({0x14B, 0x41});
  Run();
  EXPECT_EQ(Text(), "9a");
  // And back to a prefix.
  BufClear();
  ASSERT_TRUE(KmapAssign("<Ctrl-K>a", "BufInsertChar 49"));
  Press({0x14B, 0x41});
  Run();
  EXPECT_EQ(Text(), "1");
  // Removing one sequence keeps its sibling; removing the last takes the prefix with it.
  ASSERT_TRUE(KmapAssign("<Ctrl-K>b", "BufInsertChar 50"));
  EXPECT_FALSE(KmapAssign("<Ctrl-K>a", ""));
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-K>a")), "<null>");
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-K>b")), "BufInsertChar 50");
  EXPECT_FALSE(KmapAssign("<Ctrl-K>b", nullptr));
  BufClear();
  g_unassigned.clear();
  Press({0x14B});
  Run();
  EXPECT_EQ(g_unassigned, std::vector<intptr_t>{0x14B});
  // A name that does not parse binds nothing and removes nothing else.
  EXPECT_FALSE(KmapAssign("<Ctrl-K><bogus>", "BufInsertChar 49"));
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-D>")), "BufDelLine 1");
}

TEST_F(KeymapTest, LocalKeymapsTakePrecedenceAndFallThrough) {
  BufInsertStr("top\nbottom");
  const HKEYMAP local = KmapCreate("buffer");
  const HKEYMAP current = KmapQCurrent();
  KmapSetCurrent(local);
  KmapAssign("<F5>", "BufInsertChar 53");
  KmapSetCurrent(current);
  EXPECT_EQ(KmapSetBufferLocal(local), local);
  Press({0x74, 0x26, 0x24, 0x74});  // F5, Up (arriving as an extended key), Home, F5
  Run();
  EXPECT_EQ(Text(), "5top\nbottom5");
  EXPECT_TRUE(g_unassigned.empty());

  // A window-local keymap replaces the current keymap: what it lacks is unassigned.
  static HKEYMAP windowKeymap = 0;
  static int window = 1;
  windowKeymap = KmapCreate("window");
  KmapSetCurrent(windowKeymap);
  KmapAssign("<F6>", "BufInsertChar 54");
  KmapAssign("<Alt-F12>", "KmapProcessEnd");
  KmapSetCurrent(current);
  g_inputSeams.currentWindow = []() -> void* { return &window; };
  g_inputSeams.windowKeymap = []() -> uint32_t { return windowKeymap; };
  EXPECT_EQ(KmapQWindowLocal(), windowKeymap);
  BufClear();
  Press({0x74, 0x75, 0x41});
  Run();
  EXPECT_EQ(Text(), "56");
  EXPECT_EQ(g_unassigned, std::vector<intptr_t>{0x41});

  EXPECT_EQ(KmapSetBufferLocal(0), 0u);
  EXPECT_EQ(KmapDelete(1), 0u);
  EXPECT_TRUE(KmapQIsValidHandle(1));
  EXPECT_EQ(KmapQCount(), 3);
  EXPECT_EQ(KmapDelete(local), local);
  EXPECT_FALSE(KmapQIsValidHandle(local));
}

intptr_t RaiseOnX(uint32_t, intptr_t ch) {
  if (ch == 'x') ErrRaise(ERR_OPEN_FILE);
  if (ch == 'y') ErrRaise(ERR_BAD_KEYMAP);
  return 0;
}

TEST_F(KeymapTest, AnErrorInsideACommandLeavesTheLoopRunning) {
  // A file error ends the command that raised it (x is not inserted); a command error is
  // reported and the command goes on (y is).
  EventRegisterProc(EVENT_INSERT_CHAR, EVENT_NORMAL, RaiseOnX);
  backend_.TypeText("axbyc");
  Run();
  EXPECT_EQ(Text(), "abyc");
  EXPECT_EQ(reporter_.codes(), (std::vector<uint16_t>{ERR_OPEN_FILE, ERR_BAD_KEYMAP}));
  EXPECT_EQ(KmapQProcessLevel(), 0);
  EXPECT_EQ(KmapBusy(-1), 0);
}

std::vector<int> g_levels;
intptr_t RecordLevel(uint32_t, intptr_t) {
  g_levels.push_back(KmapQProcessLevel());
  return 0;
}

TEST_F(KeymapTest, NestedLoopsEndFromABoundCommand) {
  g_levels.clear();
  EventRegisterProc(EVENT_INSERT_CHAR, EVENT_NORMAL, RecordLevel);
  KmapAssign("<F9>", "KmapProcessBegin");
  backend_.TypeText("a");
  Press({0x78});
  backend_.TypeText("b");
  Press({kEndKey});  // ends the inner loop
  backend_.TypeText("c");
  Run();
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(g_levels, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(KmapQProcessLevel(), 0);
}

TEST_F(KeymapTest, BindingsAreFoundByCommandAndDumpedAsText) {
  KmapAssign("<Ctrl-K><Ctrl-B>x", "BufInsertChar 49");
  KmapAssign("<F3>", "BufInsertChar 49");
  const std::string longName(40, 'Q');
  KmapAssign("<F4>", (longName + " 1, 2").c_str());
  EXPECT_EQ(Take(KmapQBinding(KmapQCurrent(), "BufInsertChar 49")),
            "<Ctrl-K><Ctrl-B>x\n<Keypad-1>\n<F3>");  // in the order the keys were first bound
  EXPECT_EQ(Take(KmapQBinding(KmapQCurrent(), "BufInsertChar")).substr(0, 9), "<Ctrl-A>\n");
  EXPECT_EQ(Take(KmapQBinding(KmapQCurrent(), "bufinsertchar 49")), "<null>");
  ErrActivation self;
  EXPECT_EQ(
      ErrTry(self, ERR_BAD_KEYMAP, ErrUnwindQuietly, [] { KmapQBinding(99, "BufInsertChar 49"); }),
      ERR_BAD_KEYMAP);

  TempDir dir;
  const std::string file = dir.file("keys.txt");
  ASSERT_EQ(KmapDump(file.c_str(), 0), 1);
  const std::string dump = ReadFile(file);
  EXPECT_NE(dump.find(std::string("<Ctrl-K><Ctrl-B>x") + std::string(13, ' ') + "BufInsertChar" +
                      std::string(17, ' ') + "49\r\n"),
            std::string::npos);
  EXPECT_NE(dump.find("<F4>" + std::string(26, ' ') + longName + "  1, 2\r\n"), std::string::npos);
  // An existing file is overwritten only when the user agrees.
  EXPECT_EQ(KmapDump(file.c_str(), 0), 0);
  g_storageSeams.ask = [](files::Ask, const char*, const char* text) {
    return std::string(text) == "Overwrite existing file?" ? 1 : 0;
  };
  EXPECT_EQ(KmapDump(file.c_str(), 0), 1);
  EXPECT_EQ(KmapDump(dir.path().c_str(), 0), 0);
  EXPECT_EQ(KmapDump("", 0), 0);

  // Ranges.
  EXPECT_FALSE(KmapAssignRange(0x141, 0x241, "BufInsertChar 55"));
  EXPECT_FALSE(KmapAssignRange(0x75, 0x74, "BufInsertChar 55"));
  // Below 128 a code binds the key of its character, whatever its upper byte.
  EXPECT_TRUE(KmapAssignRange(0x178, 0x179, "BufInsertChar 55"));
  EXPECT_EQ(Take(KmapQAssignment("y")), "BufInsertChar 55");
  EXPECT_TRUE(KmapAssignRange(0x2BA, 0x2BB, "BufInsertChar 55"));
  EXPECT_EQ(Take(KmapQAssignment("#699")), "BufInsertChar 55");
  EXPECT_TRUE(KmapAssignRange(0x08, 0x09, "BufInsertChar 56"));
  EXPECT_EQ(Take(KmapQAssignment("<tab>")), "BufInsertChar 56");
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-H>")), "BufInsertChar 56");

  // A copy into another keymap carries prefixes along.
  const HKEYMAP other = KmapCreate(nullptr);
  const HKEYMAP current = KmapQCurrent();
  KmapSetCurrent(other);
  EXPECT_TRUE(KmapCopy(current));
  EXPECT_FALSE(KmapCopy(other));
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-K><Ctrl-B>x")), "BufInsertChar 49");
  KmapSetCurrent(current);
  KmapAssign("<Ctrl-K><Ctrl-B>x", "BufInsertChar 50");
  KmapSetCurrent(other);
  EXPECT_EQ(Take(KmapQAssignment("<Ctrl-K><Ctrl-B>x")), "BufInsertChar 49");
}

}  // namespace
}  // namespace vq::test
