// Prompts and questions on the message line, driven by keys queued on the headless backend: the
// editing keys, history recall, accepting and cancelling, the single-key question, the prompt-key
// event, the command line and the file prompt with completion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "command/event.h"
#include "ground/system_flags.h"
#include "storage/seams.h"
#include "ui/file_prompt.h"
#include "ui/history.h"
#include "ui/ui_fixture.h"
#include "velquill/command.h"

namespace vq::test {
namespace {

namespace pf = platform;
using PromptTest = UiFixture;

constexpr uint32_t kCtrl = KEY_CTRL_CODE;

// Each case queues its keys and an Enter on the backend first, and only then runs
// MsgCommandPrompt, which reads them from the queue; the accepted text is compared.
TEST_F(PromptTest, EditingKeysShapeTheResponse) {
  struct Case {
    const char* name;
    const char* initial;
    std::function<void(PromptTest&)> keys;
    const char* expected;
  };
  // Trace for "abcd": the caret starts at the end (4), Left Left puts it at 2, Backspace removes b
  // ("acd", caret 1), Right moves past c, and Delete removes d, giving "ac".
  const Case cases[] = {
      {"a typed character replaces the untouched default", "default",
       [](PromptTest& t) { t.Type("x"); }, "x"},
      {"End first keeps the default and appends", "default",
       [](PromptTest& t) {
         t.Press({pf::kVkEnd});
         t.Type("x");
       },
       "defaultx"},
      {"Left, Right, Backspace and Delete", "abcd",
       [](PromptTest& t) {
         t.Press({pf::kVkLeft, pf::kVkLeft, pf::kVkBackspace, pf::kVkRight, pf::kVkDelete});
       },
       "ac"},
      {"Home and End", "mid",
       [](PromptTest& t) {
         t.Press({pf::kVkHome});
         t.Type("<");
         t.Press({pf::kVkEnd});
         t.Type(">");
       },
       "<mid>"},
      {"Ctrl+Left and Ctrl+Right move by words", "one two three",
       [](PromptTest& t) {
         // From the end of "one two three", the first Ctrl+Left reaches the start of "three" and
         // the second the start of "two"; Ctrl+Right then goes on to the start of "three".
         t.Press({kCtrl | pf::kVkLeft, kCtrl | pf::kVkLeft});
         t.Type("X");
         t.Press({kCtrl | pf::kVkRight});
         t.Type("Y");
       },
       "one Xtwo Ythree"},
      {"Backspace and Delete at the ends do nothing", "",
       [](PromptTest& t) {
         t.Press({pf::kVkBackspace, pf::kVkDelete});
         // The é is one character to the editing keys: Left moves before "!", and one Backspace
         // removes all of é, leaving "!".
         t.Type("é!");
         t.Press({pf::kVkLeft, pf::kVkBackspace});
       },
       "!"},
  };
  // The cases share one fixture, so each case's keys must be used up by its own prompt before the
  // next case queues more.
  for (const Case& c : cases) {
    c.keys(*this);
    Press({pf::kVkEnter});
    EXPECT_EQ(Take(MsgCommandPrompt("Q: ", c.initial)), c.expected) << c.name;
  }
}

TEST_F(PromptTest, APromptTakesKeysAsAFunctionWaitingForThem) {
  // Even where the keyboard would pass a window's keys on, a prompt gets them, Alt ones included.
  g_inputSeams.isKeyWindow = [](pf::Window) { return false; };
  Type("ok");
  // Alt+Left changes nothing, and Enter accepts "ok".
  Press({KEY_ALT_CODE | pf::kVkLeft, pf::kVkEnter});
  EXPECT_EQ(Take(MsgCommandPrompt("Q: ", "")), "ok");
  g_inputSeams.isKeyWindow = InputSeams{}.isKeyWindow;
}

TEST_F(PromptTest, EscapeCancelsWithTheCancelMessageAndForgetsTheResponse) {
  Type("abc");
  Press({pf::kVkEscape});
  // The Escape queued above ends the prompt with a null result, even though "abc" was typed before
  // it.
  EXPECT_EQ(MsgCommandPrompt("Name: ", "x"), nullptr);
  EXPECT_STREQ(MsgQLastStr(), "Command cancelled.");
  EXPECT_EQ(Line().rfind("Command cancelled.", 0), 0u);
  // Once the prompt has ended there is none to query or set, so the response is null and setting
  // it gives -1.
  EXPECT_EQ(MsgQPromptResponse(), nullptr) << "no prompt runs";
  EXPECT_EQ(MsgSetPromptResponse("x"), -1);
  // Called by name, the cancel result is the null string (0).
  Press({pf::kVkEscape});
  EXPECT_EQ(LibFunctionExec(R"(MsgCommandPrompt "Name: ", "x")"), 0);
}

TEST_F(PromptTest, UpAndDownRecallTheHistoryAndAnAcceptedResponseJoinsIt) {
  SetSystemFlags(QSystemFlags() | SYSFLAG_CMND_LINE_PROMPT);
  // Entries are added oldest first, so Up reaches "newest" and then "older?".
  for (const char* s : {"old", "older?", "newest"}) HistNewEntry("SEARCH", s, 0);
  // Up, Up: "older?"; Up past the oldest stays; Down back; Down past the newest: the typed text.
  Type("typed");
  Press({pf::kVkUp, pf::kVkUp});
  Press({pf::kVkEnter});
  EXPECT_EQ(Take(MsgPrompt("Find: ", "", "SEARCH")), "older?");
  Type("typed");
  // Five Ups go newest, older?, old, and then stay on old; four Downs go older?, newest, back to
  // the typed text, and then stay there.
  Press({pf::kVkUp, pf::kVkUp, pf::kVkUp, pf::kVkUp, pf::kVkUp, pf::kVkDown, pf::kVkDown,
         pf::kVkDown, pf::kVkDown});
  Press({pf::kVkEnter});
  EXPECT_EQ(Take(MsgPrompt("Find: ", "", "SEARCH")), "typed");
  // "older?" is added again because it repeats an older entry, not the newest one; "typed" then
  // follows it.
  EXPECT_EQ(ui::HistNewestFirst("SEARCH"),
            (std::vector<std::string>{"typed", "older?", "newest", "older?", "old"}))
      << "accepted responses are added unless they repeat the newest";
  // The flag is cleared again so the change does not leak past this test.
  SetSystemFlags(QSystemFlags() & ~SYSFLAG_CMND_LINE_PROMPT);
}

TEST_F(PromptTest, SingleKeyQuestionsAnsweredByEachKey) {
  struct Case {
    std::function<void(PromptTest&)> keys;
    const char* allowed;
    int expected;
    int beeps;
  };
  // beeps counts the refused keys: "x" beeps once before "N" is accepted, and F1 and Down beep
  // once each before "n".
  const Case cases[] = {
      {[](PromptTest& t) { t.Type("y"); }, "yn", 'y', 0},
      {[](PromptTest& t) { t.Type("xN"); }, "yN", 'N', 1},  // x is not allowed: a beep
      {[](PromptTest& t) { t.Type("q"); }, "", 'q', 0},     // an empty set takes any character
      {[](PromptTest& t) { t.Press({pf::kVkEscape}); }, "yn", 0, 0},
      {[](PromptTest& t) { t.Press({kCtrl | (pf::kVkA + 2)}); }, "yn", 0, 0},  // Ctrl-C
      {[](PromptTest& t) {
         // The comma operator runs the Press call before the Type call.
         t.Press({pf::kVkF1, pf::kVkDown}), t.Type("n");
       },
       "yn", 'n', 2},
  };
  for (const Case& c : cases) {
    // The count is taken before each case, so only that case's beeps are compared.
    const int beeps = backend_.beeps();
    c.keys(*this);
    EXPECT_EQ(MsgConfirm("Save? ", c.allowed), c.expected) << c.allowed;
    EXPECT_EQ(backend_.beeps() - beeps, c.beeps) << c.allowed;
  }
}

TEST_F(PromptTest, TheQuestionBlanksTheStatusFieldsAndRestoresThemAndTheFocus) {
  // The variable is static so that the captureless lambda can return its address without capturing
  // it.
  static int window = 1;
  g_inputSeams.currentWindow = []() -> void* { return &window; };
  pf::RegisterWindowClass("UiTestEdit", pf::DefaultProc);
  pf::CreateParams p;
  p.class_name = "UiTestEdit";
  p.rect = {0, 0, 640, 32};
  const pf::Window edit = pf::CreateWin(p);
  pf::SetFocus(edit);
  ui::MsgLineUpdateStatus();
  ASSERT_NE(Line().find("Ins"), std::string::npos);
  std::string during;
  // The hook runs while MsgConfirm waits: it copies the bottom row (row 2 of the three) once, then
  // queues Escape to end the question; the guard stops any later idle call from acting again.
  backend_.SetIdleHook([&] {
    if (during.empty()) {
      during = backend_.RowText(2);
      backend_.PressKey(pf::kVkEscape);
    }
  });
  EXPECT_EQ(MsgConfirm("Really? ", "yn"), 0);
  // While the question is showing, the line starts with it and the "Ins" field is gone; afterwards
  // "Ins" is back and focus returns to the edit window.
  EXPECT_EQ(during.rfind("Really? ", 0), 0u);
  EXPECT_EQ(during.find("Ins"), std::string::npos);
  EXPECT_NE(Line().find("Ins"), std::string::npos);
  EXPECT_EQ(pf::GetFocus(), edit);
}

// A question as wide as the line, answered, and a short message after it: nothing of the
// question is left between the status fields.
TEST_F(PromptTest, AWideQuestionLeavesNothingBehindTheFields) {
  static int window = 1;
  g_inputSeams.currentWindow = []() -> void* { return &window; };
  ui::MsgLineUpdateStatus();
  // 200 characters is wider than the 80-column line.
  const std::string question(200, 'Q');
  Type("y");
  EXPECT_EQ(MsgConfirm(question.c_str(), "yn"), 'y');
  MsgMessage("Done.");
  EXPECT_EQ(Line().rfind("Done.", 0), 0u) << Line();
  EXPECT_EQ(Line().find('Q'), std::string::npos) << Line();
  EXPECT_NE(Line().find("Ins"), std::string::npos) << Line();
}

TEST_F(PromptTest, AHandlerOfThePromptKeyEventReplacesTheResponse) {
  // Statics let the captureless callback reach the shared state.
  static std::string seen;
  static HEVENT handler = nullptr;
  // The handler reads the current response (and frees the copy) on every prompt key; on Tab it
  // puts in 300 'z's, which the prompt cuts to 256.
  handler = EventRegisterProc(EVENT_INVALID_RESPONSE, EVENT_NORMAL, [](uint32_t, intptr_t code) {
    char* now = MsgQPromptResponse();
    seen = now ? now : "<null>";
    StrFree(now);
    if (code == pf::kVkTab) MsgSetPromptResponse(std::string(300, 'z').c_str());
    return intptr_t{0};
  });
  Type("ab");
  // Enter calls the handler again, so seen records the response that Enter is about to accept.
  Press({pf::kVkTab, pf::kVkEnter});
  EXPECT_EQ(Take(MsgCommandPrompt("P: ", "")), std::string(256, 'z'))
      << "the replacement is cut at 256 characters";
  EXPECT_EQ(seen, std::string(256, 'z')) << "Enter published the replaced response";
  EventDeregister(handler);
}

// The prompt text is 40 characters and the response is 70, so the 110 characters do not fit on the
// 80-column line; the two Lefts leave the caret before "89".
TEST_F(PromptTest, APromptLongerThanTheLineKeepsTheCaretInView) {
  Type(std::string(60, 'a') + "0123456789");
  Press({pf::kVkLeft, pf::kVkLeft});
  std::string shown;
  int caret = -1;
  // Once only, the hook presents the screen, records the bottom row and the caret column, compares
  // the screen against the golden file, and then queues Enter.
  backend_.SetIdleHook([&] {
    if (shown.empty()) {
      pf::PresentScreen();
      shown = backend_.RowText(2);
      caret = backend_.last_frame().caret_x;
      ExpectGolden("prompt_long");
      backend_.PressKey(pf::kVkEnter);
    }
  });
  // Scrolling changes only what is shown: all 70 typed characters are still returned.
  EXPECT_EQ(Take(MsgCommandPrompt("A rather long prompt for a narrow line: ", "")).size(), 70u);
  // The prompt keeps its beginning; the response shows the characters around the caret.
  EXPECT_EQ(shown.rfind("A rather long prompt", 0), 0u) << shown;
  EXPECT_NE(shown.find("6789"), std::string::npos) << shown;
  EXPECT_EQ(caret, static_cast<int>(shown.find("89"))) << "the caret stands before the 8";
}

TEST_F(PromptTest, TheCommandLineRunsTheTypedCommandAndItsTextReachesTheBuffer) {
  Type(R"(BufInsertStr "typed by keys")");
  Press({pf::kVkEnter});
  EXPECT_EQ(MsgCommandLine(nullptr), 0);
  // The 13 characters of "typed by keys" put the caret at column 14, so columns count from 1; the
  // extra "!" then moves it to 15.
  EXPECT_EQ(BufQCurrentCol(), 14);
  EXPECT_EQ(ui::HistNewestFirst("COMMAND"),
            (std::vector<std::string>{R"(BufInsertStr "typed by keys")"}));
  // Called by name from a key binding, as the editor's command key does.
  Type("BufInsertStr \"!\"");
  Press({pf::kVkEnter});
  LibFunctionExec("MsgCommandLine");
  EXPECT_EQ(BufQCurrentCol(), 15);
}

TEST_F(PromptTest, FilePromptCompletesNamesOnTabAndEditFileOpensTheResult) {
  // mkdtemp fills in the X's in place, so the array must be writable.
  char pattern[] = "/tmp/vq-complete-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::filesystem::create_directory(dir + "/alpine");
  std::ofstream(dir + "/alpha.txt") << "alpha text\n";
  std::ofstream(dir + "/beta") << "";
  std::ofstream(dir + "/.alhidden") << "";

  // The dot file is left out, the results are in order, and the directory is marked with a
  // trailing slash.
  EXPECT_EQ(ui::FileNameMatches(dir + "/al", nullptr),
            (std::vector<std::string>{"alpha.txt", "alpine/"}));
  // With no match, the name comes back unchanged.
  EXPECT_EQ(ui::CompleteFileName(dir + "/zz", 0), dir + "/zz");
  // The only match a directory: the next Tab goes on inside it.
  std::ofstream(dir + "/alpine/inner.c") << "";
  EXPECT_EQ(ui::CompleteFileName(dir + "/alpi", 0), dir + "/alpine/");
  EXPECT_EQ(ui::CompleteFileName(dir + "/alpine/", 1), dir + "/alpine/inner.c");
  // A name that is already complete comes back as it was.
  EXPECT_EQ(ui::CompleteFileName(dir + "/alpine/inner.c", 2), dir + "/alpine/inner.c");

  // Tab, Tab, Tab cycles alpha.txt, alpine/, alpha.txt; Enter opens it.
  Type(dir + "/al");
  Press({pf::kVkTab, pf::kVkTab, pf::kVkTab, pf::kVkEnter});
  // A null name makes BufEditFile prompt, and the prompt reads the typed path, the three Tabs and
  // the Enter that were queued.
  const HBUFFER opened = BufEditFile(nullptr);
  ASSERT_NE(opened, nullptr);
  BufSetCurrentBuffer(opened);
  EXPECT_EQ(std::string(BufQFilename()), dir + "/alpha.txt");
  EXPECT_EQ(ui::HistNewestFirst("EDITFILE"), (std::vector<std::string>{dir + "/alpha.txt"}));
  // Cancelled: no buffer.
  Press({pf::kVkEscape});
  EXPECT_EQ(BufEditFile(""), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(PromptTest, PopupPromptUsesTheHistoryDropDown) {
  HistNewEntry("REPLACE", "first", 0);
  // The hook types only once "With:" is on the screen, so the answer goes into the popup and not
  // into anything before it.
  backend_.SetIdleHook([this] {
    if (backend_.FindText("With:")) {
      backend_.TypeText("second");
      backend_.PressKey(pf::kVkEnter);
    }
  });
  EXPECT_EQ(Take(MsgPopupPrompt("With:", "", "REPLACE")), "second");
  // The accepted "second" is placed in front of the older entry.
  EXPECT_EQ(ui::HistNewestFirst("REPLACE"), (std::vector<std::string>{"second", "first"}));
}

}  // namespace
}  // namespace vq::test
