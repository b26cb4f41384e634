// The message line: levels, MsgPrintf, the status fields and the screens they make, and the
// reports of the lower floors routed to the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame.h"
#include "ground/errors.h"
#include "storage/seams.h"
#include "ui/ui_fixture.h"
#include "velquill/colours.h"
#include "velquill/command.h"

namespace vq::test {
namespace {

using MessageLineTest = UiFixture;

TEST_F(MessageLineTest, EachLevelHidesWhatItShould) {
  struct Case {
    int level;
    bool message, warning, error;
  };
  for (const Case& c : {Case{0, true, true, true}, Case{1, false, true, true},
                        Case{2, false, false, true}, Case{3, false, false, false}}) {
    MsgLevel(c.level);
    const std::string tag = std::to_string(c.level);
    MsgMessage(("m" + tag).c_str());
    EXPECT_EQ(MsgQLastStr() == "m" + tag, c.message) << c.level;
    MsgWarning(("w" + tag).c_str());
    EXPECT_EQ(MsgQLastStr() == "w" + tag, c.warning) << c.level;
    MsgError(("e" + tag).c_str());
    EXPECT_EQ(MsgQLastStr() == "e" + tag, c.error) << c.level;
  }
  EXPECT_EQ(MsgLevel(7), 3) << "an out-of-range level changes nothing";
  EXPECT_EQ(MsgLevel(0), 3);
  MsgMessage("shown\nhere");
  EXPECT_EQ(Line().rfind("shown here", 0), 0u);
  MsgMessage("");
  MsgMessage(nullptr);
  EXPECT_STREQ(MsgQLastStr(), "shown\nhere") << "an empty text shows nothing";
}

TEST_F(MessageLineTest, LongTextsAreCutAndAnErrorPausesOnlyWhenShort) {
  const std::string long300(300, 'x');
  MsgMessage(long300.c_str());
  EXPECT_EQ(std::string(MsgQLastStr()), std::string(257, 'x'));

  MsgPauseOnError(1);
  // Long errors do not wait: nothing is queued, so a wait would end the run.
  const std::string long254(254, 'e');
  MsgError(long254.c_str());
  EXPECT_EQ(backend_.InputPending(), false);
  // A short one waits for a key and consumes it.
  Press({platform::kVkA + 1});
  MsgError("broken");
  EXPECT_FALSE(backend_.InputPending());
  EXPECT_EQ(Line().rfind("broken...", 0), 0u);

  // A message that arrives while the error waits gives way to it.
  std::string during;
  backend_.SetIdleHook([&] {
    if (!during.empty()) return;
    MsgMessage("meanwhile");
    during = Line();
    backend_.PressKey(platform::kVkEnter);
  });
  MsgError("waiting");
  EXPECT_EQ(during.rfind("waiting...", 0), 0u) << during;
  EXPECT_EQ(MsgPauseOnError(0), 1);
}

TEST_F(MessageLineTest, PrintfFormatsFromCodeAndByName) {
  MsgPrintf(0, "%s has %d lines, %5.1f%% done", "a.c", 42, 99.5);
  EXPECT_STREQ(MsgQLastStr(), "a.c has 42 lines,  99.5% done");
  MsgPrintf(4, "never");
  EXPECT_STREQ(MsgQLastStr(), "a.c has 42 lines,  99.5% done") << "kind 4 shows nothing";
  MsgPrintf(3, "kind %d", 3);
  EXPECT_EQ(ui::MsgQLastKind(), ui::kKindError);

  struct Case {
    const char* command;
    const char* shown;
  };
  const Case cases[] = {
      {R"(MsgPrintf 0, "%d-%x-%o-%c", 255, 255, 8, 65)", "255-ff-10-A"},
      {R"(MsgPrintf 0, "[%-4s|%4s|%.2s]", "ab", "cd", "efgh")", "[ab  |  cd|ef]"},
      {R"(MsgPrintf 0, "%c%c", "Qx", 0x21)", "Q!"},
      {R"(MsgPrintf 0, "%*d|%05d", 4, 7, -3)", "   7|-0003"},
      {R"(MsgPrintf 0, "%-*d|%.*s|", -3, 7, -1, "whole")", "7  |whole|"},
      // A number for %s is shown as its text, never read as an address; %n writes nothing.
      {R"(MsgPrintf 0, "%s %s%n.", 12345678, "")", "12345678 ."},
      {R"(MsgPrintf 0, "%d %s %d", 1)", "1  0"},  // missing values: empty and 0
      {R"(MsgPrintf 0, "100%% %q %")", "100% %q %"},
      {R"(MsgPrintf 1, "%ld and %llu", -1, 18446744073709551615)", "-1 and 18446744073709551615"},
  };
  for (const Case& c : cases) {
    MsgMessage("-");
    LibFunctionExec(c.command);
    EXPECT_STREQ(MsgQLastStr(), c.shown) << c.command;
  }
  // A huge width is clamped, the result cut at 257 bytes.
  LibFunctionExec(R"(MsgPrintf 0, "%999999999d|", 1)");
  EXPECT_EQ(std::string(MsgQLastStr()).size(), 257u);
}

TEST_F(MessageLineTest, StatusFieldsInInsertAndOvertypeModeWithAModifiedReadOnlyBuffer) {
  static int window = 1;
  g_inputSeams.currentWindow = []() -> void* { return &window; };
  BufInsertStr("one\ntwo");
  BufSetReadOnly(1);
  ui::MsgLineUpdateStatus();
  ExpectGolden("status_insert");
  const std::string insertLine = Line();
  EXPECT_NE(insertLine.find("Modified"), std::string::npos);
  EXPECT_NE(insertLine.find("Ins"), std::string::npos);
  EXPECT_NE(insertLine.find("RO"), std::string::npos);
  EXPECT_NE(insertLine.find("Line:    2"), std::string::npos);
  EXPECT_NE(insertLine.find("Col:    4"), std::string::npos);

  BufSetInsertMode(0);
  ui::MsgLineUpdateStatus();
  ExpectGolden("status_overtype");
  EXPECT_NE(Line().find("Ovr"), std::string::npos);

  // No current window: every field is empty.
  g_inputSeams.currentWindow = InputSeams{}.currentWindow;
  ui::MsgLineUpdateStatus();
  EXPECT_EQ(Line().find_first_not_of(' '), std::string::npos);
}

// A message too long for the area beside the fields has the whole line while it is shown: the
// display update right after it leaves it whole, the next status change brings the fields back.
TEST_F(MessageLineTest, ALongMessageUsesTheWholeLineUntilTheStatusChanges) {
  static int window = 1;
  g_inputSeams.currentWindow = []() -> void* { return &window; };
  BufInsertStr("one");
  ui::MsgLineUpdateStatus();
  const std::string text = "Text rescued when an earlier session was ended by a signal.";
  MsgMessage("short");
  EXPECT_NE(Line().find("Col:    4"), std::string::npos) << "a short message keeps the fields";

  BufInsertStr("\n");  // the command that shows the message moves the caret too
  MsgMessage(text.c_str());
  ui::MsgLineUpdateStatus();
  EXPECT_EQ(Line().rfind(text, 0), 0u) << Line();
  EXPECT_EQ(Line().find("Line:"), std::string::npos);

  BufInsertStr("x");
  ui::MsgLineUpdateStatus();
  EXPECT_NE(Line().find("Line:    2"), std::string::npos) << Line();
  EXPECT_EQ(Line().rfind(text.substr(0, 20), 0), 0u);
  EXPECT_EQ(Line().find(text), std::string::npos) << "cut at the fields again";
  g_inputSeams.currentWindow = InputSeams{}.currentWindow;
}

// On a narrow screen the fields give way one by one, the line and column last, and then share one
// short field at the right edge; a message cut at the area ends in an ellipsis and never runs into
// a field. The 40-column screen is the golden one.
TEST_F(MessageLineTest, NarrowScreensKeepTheLineAndColumn) {
  static int window = 1;
  g_inputSeams.currentWindow = []() -> void* { return &window; };
  BufInsertStr("one\ntwo");  // modified, line 2, column 4
  const std::string text = "A message far too long for any of these narrow lines.";
  struct Case {
    int width;
    std::vector<std::string> shown, gone;
  } cases[] = {
      {80, {"Modified", "Ins", "Line:    2", "Col:    4"}, {}},
      {60, {"Modified", "Line:    2", "Col:    4"}, {"Ins"}},
      {50, {"Line:    2", "Col:    4"}, {"Modified"}},
      {30, {"* 2:4"}, {"Line:", "Col:"}},
      {20, {"* 2:4"}, {"Line:", "Col:"}},
      {15, {}, {"2:4"}},
      {40, {"* 2:4"}, {"Line:", "Col:"}},
  };
  for (const Case& c : cases) {
    backend_.Resize(c.width, 3);
    MsgMessage(text.c_str());
    ui::MsgLineLayout();  // the fields come back beside the message
    ui::MsgLineUpdateStatus();
    const std::string line = Line();
    for (const std::string& field : c.shown) {
      EXPECT_NE(line.find(field), std::string::npos) << c.width << ": " << line;
    }
    for (const std::string& field : c.gone) {
      EXPECT_EQ(line.find(field), std::string::npos) << c.width << ": " << line;
    }
    EXPECT_EQ(line.rfind("A mes", 0), 0u) << c.width << ": " << line;
    const size_t cut = line.find("\u2026");
    ASSERT_NE(cut, std::string::npos) << c.width << ": " << line;
    if (!c.shown.empty()) {
      EXPECT_EQ(line[cut + 3], ' ') << c.width << ": " << line;
    }
  }
  ExpectGolden("status_narrow");
  g_inputSeams.currentWindow = InputSeams{}.currentWindow;
}

TEST_F(MessageLineTest, AFailingCommandShowsItsErrorOnTheLine) {
  Type("NoSuchFunction 1");
  Press({platform::kVkEnter});
  EXPECT_EQ(MsgCommandLine(nullptr), 0);
  ExpectGolden("error_after_command");
  EXPECT_EQ(ui::MsgQLastKind(), ui::kKindError);

  // A file-class error is a warning, a command-class one a plain message.
  ErrReport(ERR_OPEN_FILE);
  EXPECT_EQ(ui::MsgQLastKind(), ui::kKindWarning);
  EXPECT_STREQ(MsgQLastStr(), ErrMessage(ERR_OPEN_FILE));
  ErrReport(ERR_BAD_KEYMAP);
  EXPECT_EQ(ui::MsgQLastKind(), ui::kKindMessage);
}

TEST_F(MessageLineTest, StorageQuestionsBecomeMessageBoxes) {
  // The box is answered from the idle hook: Enter on its default button (Yes).
  backend_.SetIdleHook([this] {
    if (backend_.FindText("Overwrite existing file?")) backend_.PressKey(platform::kVkEnter);
    if (platform::NowMs() > 600000) platform::PostQuit(0);
  });
  EXPECT_EQ(g_storageSeams.ask(files::Ask::kYesNo, "Velquill", "Overwrite existing file?"), 1);
}

TEST_F(MessageLineTest, TheReloadQuestionIsAskedOnTheMessageLineAndEscKeepsTheText) {
  const char* text =
      "File has been overwritten by another task:\n\nx.txt\n\nReload it?";  // a box's
  struct Case {
    uint32_t key;
    int expected;
  };
  for (const Case& c : {Case{'r', files::kAnswerReload}, Case{'K', files::kAnswerKeep},
                        Case{platform::kVkEscape, files::kAnswerKeep}}) {
    std::string shown;
    backend_.SetIdleHook([&] {
      if (shown.empty()) {
        shown = Line();
        if (c.key == platform::kVkEscape)
          backend_.PressKey(c.key);
        else
          backend_.TypeText(std::string(1, static_cast<char>(c.key)));
      }
    });
    EXPECT_EQ(g_storageSeams.ask(files::Ask::kReloadOrKeep, "Reload (r) or keep (k) x.txt? ", text),
              c.expected);
    EXPECT_EQ(shown.rfind("Reload (r) or keep (k) x.txt? ", 0), 0u) << shown;
  }
}

TEST_F(MessageLineTest, AResizedScreenMovesTheStripAndShowsTheLastMessageAgain) {
  MsgWarning("still here");
  backend_.Resize(60, 5);
  platform::ProcessPending();
  ui::MsgLineUpdateStatus();
  EXPECT_EQ(Line().rfind("still here", 0), 0u);
  EXPECT_EQ(platform::WindowRect(ui::MsgLineWindow()).right, 60 * 8);
}

TEST_F(MessageLineTest, HostileArgumentsByNameChangeNothing) {
  HistNewEntry("h", "a", 0);
  const char* commands[] = {
      "HistEntryName 99999, -5",
      "HistEntryName -1, 0",
      "HistDelEntry \"h\", 7",
      "HistMoveEntry \"h\", -1, 99",
      "HistSetLimit \"nolist\", 2",
      "HistAddEntry \"nolist\", \"x\"",
      "MsgLevel 99",
      "MsgWinType -4",
      "MsgSetPromptResponse \"x\"",
      "HistNumEntries 0x7fffffff",
  };
  for (const char* c : commands) LibFunctionExec(c);
  EXPECT_EQ(HistNumEntries(HistFindName("h")), 1);
  EXPECT_EQ(HistFindName("nolist"), -1);
  EXPECT_EQ(MsgLevel(0), 0);
  EXPECT_EQ(MsgWinType(1), 1);
  EXPECT_EQ(LibFunctionExec("HistEntryName 99999, -5"), 0);
}

TEST_F(MessageLineTest, MessageBoxesAnswerAsTheirButtonsSay) {
  // Enter presses the default button: OK for MsgNotify and MsgNotifyError, Cancel for
  // MsgNotifyConfirm; Esc cancels.
  static uint32_t key = 0;
  static std::string caption;
  backend_.SetIdleHook([this] {
    if (backend_.FindText("Box text")) {
      caption = backend_.FindText("Message") ? "Message"
                : backend_.FindText("Error") ? "Error"
                                             : "?";
      backend_.PressKey(key);
    }
    if (platform::NowMs() > 600000) platform::PostQuit(0);
  });
  struct Case {
    int (*box)(const char*);
    uint32_t key;
    int expected;
    const char* caption;
  };
  for (const Case& c : {Case{MsgNotify, platform::kVkEnter, 1, "Message"},
                        Case{MsgNotifyConfirm, platform::kVkEnter, 0, "Message"},
                        Case{MsgNotifyConfirm, platform::kVkEscape, 0, "Message"},
                        Case{MsgNotifyError, platform::kVkEnter, 1, "Error"}}) {
    key = c.key;
    caption.clear();
    EXPECT_EQ(c.box("Box text"), c.expected);
    EXPECT_EQ(caption, c.caption);
  }
}

TEST_F(MessageLineTest, FrameStylesAndColours) {
  EXPECT_EQ(MsgWinType(2), 1);
  EXPECT_EQ(MsgWinType(0), 2) << "out of range: unchanged";
  EXPECT_EQ(MsgWinType(1), 2);
  EXPECT_EQ(ColorError(0x1E), 0x4F);
  MsgError("blue");
  platform::PresentScreen();
  EXPECT_EQ(backend_.screen().at(0, 2).bg, 0x000080u);
  EXPECT_EQ(backend_.screen().at(0, 2).fg, 0xFFFF00u);
}

// In the running editor the strip is a child of the frame, below its MDI client.
TEST(MessageLineFrameTest, TheStripLivesAtTheBottomOfTheFrame) {
  platform::HeadlessBackend backend(80, 10);
  platform::Start(backend);
  {
    Started started(kStartEditor | kStartFrame | kStartMessageLine);
    platform::ShowWin(FrameWindow(), platform::kShowMaximized);
    platform::ProcessPending();
    MsgWarning("inside the frame");
    platform::ProcessPending();
    platform::PresentScreen();
    EXPECT_EQ(backend.RowText(9).rfind("inside the frame", 0), 0u) << backend.Text();
    EXPECT_EQ(platform::GetParent(ui::MsgLineWindow()), FrameWindow());
  }
  platform::Stop();
}

}  // namespace
}  // namespace vq::test
