// The keyboard through the headless backend: recorded macros played back, the recording limit,
// pastes and characters beyond one byte inserted whole, the editor's own key repeat, idle
// handlers, and message translation (Caps Lock, Shift+1, system keys).
#include "command/input/input_fixture.h"
#include "command/input/seams.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/keys.h"
#include "storage/undo.h"
#include "support/test_support.h"
#include "velquill/marks.h"

namespace vq::test {
namespace {

std::vector<std::pair<intptr_t, uint64_t>> g_pressed;  // key code, clock time
intptr_t RecordPressed(uint32_t, intptr_t code) {
  g_pressed.emplace_back(code, platform::NowMs());
  return 0;
}

class KeyboardTest : public InputFixture {
 protected:
  KeyboardTest() {
    g_pressed.clear();
    EventRegisterProc(EVENT_KEY_PRESSED, EVENT_NORMAL, RecordPressed);
  }
  std::vector<intptr_t> Pressed() {
    std::vector<intptr_t> out;
    for (auto [code, at] : g_pressed) out.push_back(code);
    return out;
  }
  RecordingReporter reporter_;
};

TEST_F(KeyboardTest, AMacroPlayedBackThreeTimesTypesWhatWasTyped) {
  KmapAssign("<F7>", "KeyRecord 1");
  KmapAssign("<F8>", "KeyPlayback");
  const std::string typed = "x = a[1] + #2; // h\xc3\xa9 <tab>\nq\t";
  Press({0x76});
  backend_.TypeText("x = a[1] + #2; // h\xc3\xa9 <tab>");
  Press({0x0D});
  backend_.TypeText("q");
  Press({0x09});
  backend_.TypeText("z");
  Press({0x08, 0x76});
  Run();
  ASSERT_EQ(Text(), typed);
  const std::string macro = KeyQRecordString();
  EXPECT_NE(macro.find("#4131"), std::string::npos) << macro;  // the # typed
  EXPECT_NE(macro.find("<Backspace><F7>"), std::string::npos) << macro;

  Press({0x77, 0x77, 0x77});
  Run();
  EXPECT_EQ(Text(), typed + typed + typed + typed);
  EXPECT_EQ(KeyQRecording(), 0);
  // One undo step takes back one whole playback.
  BufUndo();
  EXPECT_EQ(Text(), typed + typed + typed);
  // Playback stops at a name that does not parse; what came before it has run.
  BufClear();
  EXPECT_EQ(KeyPlayback("ab<bogus>c"), 0);
  EXPECT_EQ(Text(), "ab");
}

TEST_F(KeyboardTest, RecordingKeepsDigitsApartAndStopsAtItsLimit) {
  ASSERT_EQ(KeyRecord(1), 0);
  EXPECT_EQ(KeyPlayback("a"), -1);  // not while recording
  for (int code : {0x1021, 0x31, 0x41}) {
    KeyUnget(code);
    EXPECT_EQ(KeyGetVKey(), code);
  }
  EXPECT_STREQ(KeyQRecordString(), "#4129<1>a");
  EXPECT_EQ(KeyRecord(0), 1);

  ASSERT_EQ(KeyRecord(1), 0);
  for (int i = 0; i < 502; ++i) {
    KeyUnget(0x41);
    KeyGetVKey();
  }
  EXPECT_EQ(KeyQRecording(), 0);
  EXPECT_EQ(std::string(KeyQRecordString()), std::string(501, 'a'));
  EXPECT_EQ(reporter_.codes(), std::vector<uint16_t>{ERR_RECORDING_TOO_LONG});
  // A macro exists: starting again without a flag asks first (the default answer is No).
  EXPECT_EQ(LibFunctionExec("KeyRecord"), -1);
  EXPECT_EQ(KeyQRecording(), 0);
  EXPECT_EQ(KeyRecordAppend(), 0);
  EXPECT_EQ(KeyRecord(0), 1);
}

TEST_F(KeyboardTest, APasteIsOneEventAndOneUndoStep) {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i)
    text += "line " + std::to_string(i) + " <Ctrl-D>\t\x04 h\xc3\xa9\n";
  backend_.TypeText("ab");
  backend_.Paste(text);
  backend_.TypeText("c");
  Run();
  EXPECT_EQ(Text(), "ab" + text + "c");
  // The keymaps saw only the typed keys, not a key per pasted character.
  EXPECT_EQ(Pressed(), (std::vector<intptr_t>{0x41, 0x42, 0x43, vq::test::kEndKey}));
  BufUndo();
  BufUndo();
  EXPECT_EQ(Text(), "ab");
  // A window that takes no pastes gets the text as characters.
  std::vector<char32_t> chars;
  static std::vector<char32_t>* seen = &chars;
  platform::RegisterWindowClass("PasteAsChars",
                                [](platform::Window w, uint32_t msg, intptr_t a, intptr_t b) {
                                  if (msg == platform::kMsgChar)
                                    seen->push_back(static_cast<char32_t>(a));
                                  return platform::DefaultProc(w, msg, a, b);
                                });
  platform::CreateParams p;
  p.class_name = "PasteAsChars";
  p.rect = {0, 0, 80, 32};
  platform::SetFocus(platform::CreateWin(p));
  backend_.Paste("h\xc3\xa9");
  platform::ProcessPending();
  EXPECT_EQ(chars, (std::vector<char32_t>{U'h', U'\u00e9'}));
}

// The line breaks of a paste, CR as terminals send them, CR LF or LF, become the buffer's line
// ends.
TEST_F(KeyboardTest, APastesLineBreaksBecomeLineEnds) {
  for (const bool unix : {true, false}) {
    BufClear();
    BufSetUnixEOL(unix ? 1 : 0);
    backend_.Paste("if (a) {\r  b();\r\n}\nend");
    Run();
    EXPECT_EQ(Text(), unix ? "if (a) {\n  b();\n}\nend" : "if (a) {\r\n  b();\r\n}\r\nend");
  }
}

// With typing over selections on, a paste takes the selection's place, in one undo step.
TEST_F(KeyboardTest, APasteReplacesTheSelection) {
  SetSystemFlags(QSystemFlags() | SYSFLAG_CUA_TYPE_SELECTIONS);
  BufInsertStr("one two three");
  MovHome();
  MovRight(4);
  MarkBeginSel(SELECTION_EXCLUSIVE);
  MovRight(3);
  MarkEndSel();
  backend_.Paste("2");
  Run();
  EXPECT_EQ(Text(), "one 2 three");
  BufUndo();
  EXPECT_EQ(Text(), "one two three");
}

TEST_F(KeyboardTest, TypedKeysBecomeTheirCodes) {
  platform::HeadlessBackend& b = backend_;
  b.PressKey(0x41);        // a
  b.KeyDown(0x231, U'!');  // Shift+1 types "!"
  b.KeyUp(0x231);
  b.PressKey(platform::kVkCapsLock);
  b.PressKey(0x41);  // a with Caps Lock
  b.PressKey(platform::kVkCapsLock);
  b.PressKey(0x64);   // keypad 4
  b.PressKey(0x426);  // Alt+Up
  b.PressKey(0x500);  // dropped
  b.KeyDown(0x412);   // Alt held, keypad 3 5: the character 35, #
  b.PressKey(0x463);
  b.PressKey(0x465);
  b.KeyUp(0x412);
  b.Character(U'\u20ac');  // a character beyond one byte
  Run();
  EXPECT_EQ(Pressed(), (std::vector<intptr_t>{0x41, 0x1021, 0x241, 0x64, 0x2426, 0x1023, kEndKey}));
  EXPECT_EQ(Text(), "a!A4#\xe2\x82\xac");
  // Alt+A opens menus and Alt+F4 closes windows, but a function waiting for a key gets them.
  b.PressKey(0x441);
  b.PressKey(0x473);
  EXPECT_EQ(KeyGetVKey(), 0x441);
  EXPECT_EQ(KeyGetVKey(), 0x473);
}

TEST_F(KeyboardTest, MouseButtonsOfTheEditWindowBecomeMouseKeys) {
  g_inputSeams.isEditWindow = [](platform::Window) { return true; };
  platform::SetDoubleClickTime(500);
  backend_.Click(40, 40, platform::MouseButton::kRight);  // released at once: a click
  backend_.MouseDown(40, 40, platform::MouseButton::kRight);
  bool released = false;
  backend_.SetIdleHook([&] {
    if (released || backend_.InputPending()) return;
    released = true;
    backend_.AdvanceTime(1000);  // released a second later: no click
    backend_.MouseUp(40, 40, platform::MouseButton::kRight);
    backend_.Click(60, 40, platform::MouseButton::kLeft, KEY_CTRL_CODE);
    backend_.PressKey(kEndKey);
  });
  KmapProcessBegin();
  const std::vector<intptr_t> want = {0x803, 0x809, 0x803, 0x806, 0x901, 0x907, kEndKey};
  EXPECT_EQ(Pressed(), want);
}

TEST_F(KeyboardTest, AHeldKeyRepeatsAfterTheDelayThenAtTheInterval) {
  KeyDelay(100);  // ten waits of 7 ms
  KeyRepeat(30);  // three
  const uint64_t start = platform::NowMs();
  backend_.KeyDown(0x41);
  backend_.SetIdleHook([&] {
    if (platform::NowMs() >= start + 200 && platform::IsKeyDown(0x41))
      backend_.KeyUp(0x41);
    else if (platform::NowMs() >= start + 300 && !backend_.InputPending())
      backend_.PressKey(kEndKey);
  });
  KmapProcessBegin();
  ASSERT_GE(g_pressed.size(), 5u);
  EXPECT_EQ(g_pressed[0].second, start);
  EXPECT_EQ(g_pressed[1].second - g_pressed[0].second, 70u);
  EXPECT_EQ(g_pressed[2].second - g_pressed[1].second, 21u);
  const size_t keys = g_pressed.size() - 1;  // the end key last
  EXPECT_EQ(Text(), std::string(keys, 'a'));
  // Released at 200 ms: nothing after it.
  EXPECT_LE(g_pressed[keys - 1].second, start + 200);
  EXPECT_GE(keys, 7u);
}

TEST_F(KeyboardTest, IdleHandlersRunWhenTheUserPauses) {
  ASSERT_EQ(KeyIdleEventRegister("BufInsertChar 73", 2), 1);
  EXPECT_EQ(LibFunctionExec("KeyIdleEventRegister \"BufInsertChar 74\""), 0);  // both needed
  const uint64_t start = platform::NowMs();
  backend_.SetIdleHook([&] {
    if (platform::NowMs() >= start + 5000 && !backend_.InputPending()) backend_.PressKey(kEndKey);
  });
  KmapProcessBegin();
  EXPECT_EQ(Text(), "II");  // after 2 and after 4 idle seconds
  EXPECT_EQ(KeyQIdleTime(), 0);

  // Keys that keep arriving keep it from running.
  BufClear();
  int typed = 0;
  backend_.SetIdleHook([&] {
    if (backend_.InputPending()) return;
    if (typed++ < 6)
      backend_.PressKey(0x42);
    else
      backend_.PressKey(kEndKey);
  });
  KmapProcessBegin();
  EXPECT_EQ(Text(), "bbbbbb");
  EXPECT_EQ(KeyIdleEventDeregister(1), 1);
  EXPECT_EQ(KeyIdleEventDeregister(1), 0);
  EXPECT_EQ(KeyIdleEventDeregister(17), 0);
}

}  // namespace
}  // namespace vq::test
