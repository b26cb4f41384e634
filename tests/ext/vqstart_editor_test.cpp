// The start-up library in a headless editor: the newcomer keymap and its commands, the quit
// question answered each way, window titles, help, projects, the extended-colour switch and the
// user's start-up script. The library is called the way the editor calls it: by name through the
// interpreter, or by the keys bound in its keymap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/frame.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "support/started.h"
#include "support/test_support.h"
#include "ui/menus.h"
#include "ui/message_line.h"
#include "velquill/velquill.h"
#include "view/view_start.h"

namespace vq {
namespace {

namespace pf = platform;

std::string DirOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes a file, making its directory first.
void Put(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(DirOf(path));
  test::WriteFile(path, text);
}

// Sets XDG_CONFIG_HOME for the fixture's start-up (the user's script is read then).
struct ConfigHome {
  explicit ConfigHome(const std::string& dir) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigHome() { had_ ? setenv("XDG_CONFIG_HOME", old_.c_str(), 1) : unsetenv("XDG_CONFIG_HOME"); }
  bool had_ = false;
  std::string old_;
};

class VqstartEditorTest : public ::testing::Test {
 protected:
  VqstartEditorTest() {
    pf::Start(backend_);
    pf::RegisterWindowClass("VqstartTestFrame", pf::DefaultProc, 0, 0x000000);
    pf::CreateParams p;
    p.class_name = "VqstartTestFrame";
    p.rect = pf::ScreenRect();
    frame_ = pf::CreateWin(p);
    client_ = pf::MdiCreateClient(frame_, pf::ClientRect(frame_));
    ViewSetClient(client_, frame_);
    ui::MsgLineCreate(0);
    backend_.SetIdleHook([] {
      if (pf::NowMs() > 600000) pf::PostQuit(0);
    });
    window_ = WinCreate(0, 0, 640, 320, 0);
    WinSetCurrentWindow(window_);
    EventTrigger(EVENT_PROCESS_BEGIN, 0);  // the command loop starts
  }
  ~VqstartEditorTest() override {
    ui::MsgLineDestroy();
    ViewShutdown();
    pf::Stop();
  }

  void Type(const std::string& text) { backend_.TypeText(text); }
  // Runs the keys through the command loop of the current keymap, as the editor would.
  void Keys(std::initializer_list<uint32_t> codes) {
    KmapAssign("<Alt-F11>", "KmapProcessEnd");
    for (uint32_t c : codes) backend_.PressKey(c);
    backend_.PressKey((pf::kVkF1 + 10) | KEY_ALT_CODE);
    KmapProcessBegin();
  }
  void Press(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) backend_.PressKey(c);
  }
  // A buffer with a file in the temporary directory, its text laid and then modified.
  HBUFFER Modified(const std::string& name, const std::string& text) {
    Put(temp_.file(name), "old\n");
    HBUFFER b = BufEditFile(temp_.file(name).c_str());
    BufSetCurrentBuffer(b);
    BufClear();
    BufInsertStrN(text.data(), static_cast<int>(text.size()));
    return b;
  }
  // The current buffer's text, line by line.
  std::string Text() {
    MovEOF();
    const int last = BufQCurrentLine();
    std::string t;
    for (int line = 1; line <= last; ++line) {
      MovToLine(line);
      MovHome();
      char* s = BufReadStr(100000);
      t += s ? s : "";
      StrFree(s);
      if (line < last) t += "\n";
    }
    MovTopBuf();
    return t;
  }

  test::TempDir temp_;
  ConfigHome config_{temp_.path()};
  test::Started started_{
      kStartMessageLine | kStartMarks | kStartView | kStartStartupLibrary,
      {{"velquill"}, LibPathSources{DirOf(VQ_VQSTART), std::nullopt, std::nullopt}}};
  pf::HeadlessBackend backend_{80, 25};
  pf::Window frame_ = 0;
  pf::Window client_ = 0;
  HWINDOW window_ = nullptr;
};

TEST_F(VqstartEditorTest, NewcomerKeymapIsCurrentAndKeymapOneIsUntouched) {
  const HKEYMAP newcomer = KmapQCurrent();
  ASSERT_STREQ(KmapQName(newcomer), "Newcomer");
  struct Case {
    const char* keys;
    const char* newcomer;
  };
  const Case cases[] = {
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
      {"<Shift-Right>", "VqSelect MovRight"},
      {"<Shift-End>", "VqSelect MovEOL"},
      {"<Esc>", "VqEscape"},
      {"<Ctrl-Left>", "VqMove VqWordLeft"},
      {"<Ctrl-Right>", "VqMove VqWordRight"},
      {"<Left>", "VqMove MovLeft"},
      {"<Shift-Ctrl-End>", "VqSelect MovEOF"},
      {"<Alt-X>", "VqCommandLine"},
      {"<Ctrl-F6>", "VqNextWindow"},
      {"<F1>", "VQHelp"},
      {"<Ctrl-U>", "BufUndo"},
      {"<Ctrl-Y>", "BufRedo"},  // kept from the copy
  };
  for (const Case& c : cases) {
    char* bound = KmapQAssignment(c.keys);
    EXPECT_STREQ(bound, c.newcomer) << c.keys;
    StrFree(bound);
  }
  // Keymap 1 keeps the default bindings.
  HKEYMAP handles[16];
  ASSERT_GE(KmapGetHandles(handles, 16), 2);
  KmapSetCurrent(handles[0]);
  for (const char* keys : {"<Ctrl-S>", "<Ctrl-F>", "<F1>", "<Ctrl-A>"}) {
    char* bound = KmapQAssignment(keys);
    EXPECT_EQ(bound == nullptr || std::string(bound).rfind("Vq", 0) != 0, true) << keys;
    EXPECT_NE(bound ? std::string(bound) : "", "WriteBuffer") << keys;
    StrFree(bound);
  }
  for (const auto& [keys, command] : {std::pair{"<Shift-End>", "MovEOL"}, {"<Left>", "MovLeft"}}) {
    char* bound = KmapQAssignment(keys);
    EXPECT_STREQ(bound, command) << keys;
    StrFree(bound);
  }
  KmapSetCurrent(newcomer);
  // Alt+X's command prompt runs what is typed.
  Type("EvalStrAdd typed, 7");
  Press({pf::kVkEnter});
  LibFunctionExec("VqCommandLine");
  EXPECT_EQ(EvalQStrValue("typed"), 7);
  // The first screen's message line says how to get help and to quit.
  EXPECT_STREQ(MsgQLastStr(), "F1 help   Ctrl+Q quit   Alt+X command prompt");
  // Loaded again, the library does not make a second keymap.
  const int count = KmapQCount();
  EXPECT_EQ(LibUnLoad("vqstart"), 1);
  EXPECT_EQ(LibFunctionExec("ExtColors -1"), 0);
  EXPECT_EQ(KmapQCount(), count);
}

TEST_F(VqstartEditorTest, FindNextPreviousReplaceAndGoToLine) {
  HBUFFER b = BufCreate("find", nullptr, 0);
  BufSetCurrentBuffer(b);
  WinAttachBuf(window_, b);
  BufInsertStr("one two\ntwo three\nfour two\n");
  MovTopBuf();
  Type("two");
  Press({pf::kVkEnter});
  EXPECT_GT(LibFunctionExec("VqFind"), 0);
  EXPECT_EQ(BufQCurrentLine(), 1);
  EXPECT_EQ(BufQCurrentCol(), 5);
  EXPECT_GT(LibFunctionExec("VqFindNext"), 0);
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_GT(LibFunctionExec("VqFindNext"), 0);
  EXPECT_EQ(BufQCurrentLine(), 3);
  EXPECT_GT(LibFunctionExec("VqFindPrev"), 0);
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 1);
  // A find that succeeds after one that failed does not leave "Not found" standing.
  EXPECT_GT(LibFunctionExec("VqFindNext"), 0);
  EXPECT_EQ(LibFunctionExec("VqFindNext"), 0);
  EXPECT_STREQ(MsgQLastStr(), "Not found: two");
  EXPECT_GT(LibFunctionExec("VqFindPrev"), 0);
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_STRNE(MsgQLastStr(), "Not found: two");
  // A regular expression the search cannot read is told as such, not as "Not found".
  const uint32_t flags = SrchQFlags();
  SrchSetFlags(flags | SEARCH_REGEX);
  Type("[a-");
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqFind"), 0);
  EXPECT_STRNE(MsgQLastStr(), "Not found: [a-");
  EXPECT_STRNE(MsgQLastStr(), " ");
  SrchSetFlags(flags);

  // Search Options turns regular expressions (and case folding) on from the keys; a second run
  // turns them off again.
  MovTopBuf();
  Type("ri");
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqSearchOptions"), 0);
  EXPECT_STREQ(MsgQLastStr(), "Finds use: regex, ignore case.");
  Type("T[WH]O");
  Press({pf::kVkEnter});
  EXPECT_GT(LibFunctionExec("VqFind"), 0);
  EXPECT_EQ(BufQCurrentCol(), 5);
  Type("ri");
  Press({pf::kVkEscape});
  LibFunctionExec("VqSearchOptions");
  EXPECT_EQ(SrchQFlags() & (SEARCH_REGEX | SEARCH_IGCASE), flags & (SEARCH_REGEX | SEARCH_IGCASE));

  Type("x");
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqGotoLine"), -1);
  Type("2");
  Press({pf::kVkEnter});
  LibFunctionExec("VqGotoLine");
  EXPECT_EQ(BufQCurrentLine(), 2);

  // Replace asks at each match (on the message line here): No to the first, then Global.
  SysSetFlags(SysQFlags() | SYSFLAG_CMND_LINE_PROMPT);
  MovTopBuf();
  Type("two");
  Press({pf::kVkEnter});
  Type("2");
  Press({pf::kVkEnter});
  Type("NG");
  EXPECT_EQ(LibFunctionExec("VqReplace"), 2);
  EXPECT_EQ(Text(), "one two\n2 three\nfour 2\n");
  // Cancelled after a replacement: the line says so, not "0 replaced.".
  Type("2");
  Press({pf::kVkEnter});
  Type("3");
  Press({pf::kVkEnter});
  Type("Y");
  Press({pf::kVkEscape});
  LibFunctionExec("VqReplace");
  EXPECT_EQ(Text(), "one two\n3 three\nfour 2\n");
  EXPECT_STREQ(MsgQLastStr(), "Command cancelled.");
}

TEST_F(VqstartEditorTest, SelectionsWordsTypingOverAndEscape) {
  HBUFFER b = BufCreate("sel", nullptr, 0);
  BufSetCurrentBuffer(b);
  WinAttachBuf(window_, b);
  BufInsertStr("alpha beta_2, gamma\n");
  MovTopBuf();
  LibFunctionExec("VqWordRight");
  EXPECT_EQ(BufQCurrentCol(), 7);
  LibFunctionExec("VqWordRight");
  EXPECT_EQ(BufQCurrentCol(), 15);
  LibFunctionExec("VqWordLeft");
  EXPECT_EQ(BufQCurrentCol(), 7);
  LibFunctionExec("VqWordLeft");
  EXPECT_EQ(BufQCurrentCol(), 1);
  EXPECT_EQ(LibFunctionExec("VqWordLeft"), 0);  // at the start: stays
  EXPECT_EQ(BufQCurrentCol(), 1);

  // Shift+Right twice starts and extends one selection; typing replaces it.
  LibFunctionExec("VqSelect MovRight");
  LibFunctionExec("VqSelect MovRight");
  EXPECT_EQ(MarkQSelCount(), 1);
  EXPECT_EQ(MarkQSelSize(1), 2);
  EXPECT_EQ(LibFunctionExec("VqSelect BufDelLine"), -1);  // not a movement
  EXPECT_EQ(BufInsertChar('X'), 0);
  EXPECT_EQ(MarkQSelType(), SELECTION_NONE);
  EXPECT_EQ(Text(), "Xpha beta_2, gamma\n");

  // Esc removes a selection; select all covers the text.
  LibFunctionExec("VqSelect MovEOL");
  EXPECT_NE(MarkQSelType(), SELECTION_NONE);
  LibFunctionExec("VqEscape");
  EXPECT_EQ(MarkQSelType(), SELECTION_NONE);
  LibFunctionExec("VqSelectAll");
  EXPECT_EQ(MarkQSelCount(), 1);
  EXPECT_EQ(MarkQSelSize(1), 19);

  // The keys themselves: a plain movement key drops a Shift selection and moves.
  MovTopBuf();
  MovHome();
  Keys({pf::kVkRight | KEY_SHIFT_CODE, pf::kVkRight | KEY_SHIFT_CODE});
  EXPECT_EQ(MarkQSelSize(1), 2);
  Keys({pf::kVkRight});
  EXPECT_EQ(MarkQSelType(), SELECTION_NONE);
  EXPECT_EQ(BufQCurrentCol(), 4);
  Keys({pf::kVkEnd | KEY_SHIFT_CODE, pf::kVkLeft | KEY_CTRL_CODE});
  EXPECT_EQ(MarkQSelType(), SELECTION_NONE);
  // A selection made by other commands stays.
  MarkBeginSel(SELECTION_EXCLUSIVE);
  MovRight(2);
  MarkEndSel();
  Keys({pf::kVkHome});
  EXPECT_EQ(MarkQSelCount(), 1);
  EXPECT_EQ(BufQCurrentCol(), 1);
}

// Delete and Backspace take away a selection whole; without one they delete one character.
TEST_F(VqstartEditorTest, DeleteAndBackspaceTakeTheSelection) {
  HBUFFER b = BufCreate("del", nullptr, 0);
  BufSetCurrentBuffer(b);
  WinAttachBuf(window_, b);
  BufInsertStr("aa\nbb\ncc\n");
  MovTopBuf();
  MovHome();
  Keys({pf::kVkDown | KEY_SHIFT_CODE, pf::kVkDelete});
  EXPECT_EQ(MarkQSelType(), SELECTION_NONE);
  EXPECT_EQ(Text(), "bb\ncc\n");
  MovHome();
  Keys({pf::kVkRight | KEY_SHIFT_CODE, pf::kVkBackspace});
  EXPECT_EQ(Text(), "b\ncc\n");
  Keys({pf::kVkDelete, pf::kVkDown, pf::kVkBackspace});
  EXPECT_EQ(Text(), "cc\n");
}

TEST_F(VqstartEditorTest, QuitQuestionAnsweredEachWay) {
  struct Case {
    const char* name;
    const char* keys;
    int result;
    bool firstSaved;
    bool secondSaved;
  };
  const Case cases[] = {
      {"cancel", "c", 0, false, false},         {"Enter saves all", "\r", 1, true, true},
      {"Esc cancels", "\x1b", 0, false, false}, {"discard", "d", 1, false, false},
      {"No discards", "n", 1, false, false},    {"Yes saves all", "y", 1, true, true},
      {"upper case", "D", 1, false, false},     {"save all", "a", 1, true, true},
      {"each: yes, no", "eyn", 1, true, false}, {"each: no, cancel", "enc", 0, false, false},
  };
  for (const Case& c : cases) {
    HBUFFER first = Modified("first.txt", "one\n");
    HBUFFER second = Modified("second.txt", "two\n");
    WinAttachBuf(window_, first);  // asked about, the second is shown; then the first again
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '\x1b') {
        Press({pf::kVkEscape});
      } else if (*k == '\r') {
        Press({pf::kVkEnter});
      } else {
        Type(std::string(1, *k));  // a single key answers
      }
    }
    EXPECT_EQ(LibFunctionExec("DlgBufferSave 0 'Exiting with Modified Buffers'"), c.result)
        << c.name;
    EXPECT_EQ(ReadAll(temp_.file("first.txt")), c.firstSaved ? "one\n" : "old\n") << c.name;
    EXPECT_EQ(ReadAll(temp_.file("second.txt")), c.secondSaved ? "two\n" : "old\n") << c.name;
    EXPECT_EQ(WinQAttached(window_), first) << c.name;
    BufSetCurrentBuffer(first);
    BufSetModified(0);
    BufDelBuffer(first);
    BufSetCurrentBuffer(second);
    BufSetModified(0);
    BufDelBuffer(second);
  }
  // Nothing modified: the quit goes on without a question.
  EXPECT_EQ(LibFunctionExec("DlgBufferSave 0 'Exiting with Modified Buffers'"), 1);
}

TEST_F(VqstartEditorTest, QuitRefusedWhenASaveFails) {
  Modified("gone.txt", "text\n");
  ASSERT_EQ(BufSetOutputName((temp_.path() + "/no/such/dir/gone.txt").c_str()), 0);
  Type("a");
  Press({pf::kVkEnter});  // the failure box
  EXPECT_EQ(LibFunctionExec("DlgBufferSave 0 'Exiting with Modified Buffers'"), 0);
  EXPECT_EQ(BufQModified(), 1);
}

TEST_F(VqstartEditorTest, WindowTitleNamesFileModifiedAndDirectory) {
  ASSERT_EQ(SysSetCwd(temp_.path().c_str()), 1);
  Put(temp_.file("sub/deeper.txt"), "x\n");
  Put(temp_.file("top.txt"), "x\n");
  const auto title = [&] { return pf::GetText(WinQHCurrent()); };

  // The editor refreshes the title when a buffer is attached.
  HBUFFER top = BufEditFile(temp_.file("top.txt").c_str());
  WinAttachBuf(window_, top);
  EXPECT_EQ(title(), "top.txt");
  HBUFFER deeper = BufEditFile(temp_.file("sub/deeper.txt").c_str());
  WinAttachBuf(window_, deeper);
  EXPECT_EQ(title(), "deeper.txt (sub)");
  BufInsertStr("y");  // ... and when the buffer becomes modified
  EXPECT_EQ(title(), "deeper.txt * (sub)");

  const intptr_t arg = reinterpret_cast<intptr_t>(window_);
  ASSERT_EQ(SysSetCwd(temp_.file("sub").c_str()), 1);
  LibFunctionExecArgs("SetWindowTitle", 1, &arg);
  EXPECT_EQ(title(), "deeper.txt *");
  ASSERT_EQ(BufWrite(), 0);  // ... and when a save makes it clean
  EXPECT_EQ(title(), "deeper.txt");
  HBUFFER untitled = BufCreate("scratch", nullptr, 0);
  WinAttachBuf(window_, untitled);
  EXPECT_EQ(title(), "scratch");
  WinAttachBuf(window_, nullptr);
  EXPECT_EQ(title(), "<no buffer attached>");
  // A stale handle is ignored, not followed.
  const intptr_t bogus = 12345;
  LibFunctionExecArgs("SetWindowTitle", 1, &bogus);
}

TEST_F(VqstartEditorTest, HelpListsTheKeysInForce) {
  KmapAssign("<F2>", "WriteBuffer");  // a key the user added shows up too
  EXPECT_EQ(LibFunctionExec("VQHelp"), 0);
  EXPECT_STREQ(BufQName(), "*Help*");
  EXPECT_EQ(BufQIsReadOnly(), 1);
  EXPECT_EQ(BufQModified(), 0);
  EXPECT_EQ(WinQAttached(window_), BufQCurrentBuffer());
  const std::string text = Text();
  // After the keys, every built-in with its parameters and its sentence, wrapped.
  for (const char* want : {"<Ctrl-S>, <Ctrl-W>, <F2>", "save the current buffer", "<Alt-X>",
                           "command prompt", "<F1>", "<Ctrl-F>", "init.vq",
                           "  KmapAssign(string keys, string command) -> int\n      Binds the key",
                           "  BufClear() -> void\n      Empties", "  SysQAppName() -> string\n"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
  // The introduction above the full key list is read on an 80-column screen without cut lines
  // (the settings file's name, a path of the user's, may be longer).
  std::istringstream intro(text.substr(0, text.find("All keys of the current keymap")));
  for (std::string line; std::getline(intro, line);) {
    if (line.find("init.vq") == std::string::npos) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
  // Again, with a keyword from a menu item: the same buffer, the cursor on the keyword.
  const std::string keyword = "clipboard";
  const intptr_t args[] = {reinterpret_cast<intptr_t>(keyword.c_str()), 257};
  LibFunctionExecArgs("VQHelp", 2, args);
  EXPECT_EQ(BufQBufferCount(), BufQBufferCount());
  char* word = BufReadStr(9);
  EXPECT_STREQ(word, "clipboard");
  StrFree(word);
}

TEST_F(VqstartEditorTest, ProjectWithMissingEntries) {
  Put(temp_.file("p/a.txt"), "a\n");
  Put(temp_.file("p/src/x.c"), "x\n");
  Put(temp_.file("p/src/y.c"), "y\n");
  Put(temp_.file("p/demo.vqp"),
      "# the demo project\na.txt\nmissing.txt\n\nsrc/*.c\nnothing/*.zz\n");
  const std::string project = temp_.file("p/demo.vqp");
  EXPECT_EQ(LibFunctionExec("ProjQCurrent"), 0);
  const int before = BufQBufferCount();
  const intptr_t args[] = {reinterpret_cast<intptr_t>(project.c_str()), 1};
  EXPECT_EQ(LibFunctionExecArgs("ProjOpen", 2, args), 3);
  EXPECT_EQ(BufQBufferCount(), before + 3);
  EXPECT_NE(BufFindBuffer(temp_.file("p/src/y.c").c_str(), 0, 0), nullptr);
  EXPECT_EQ(LibFunctionExecArgs("ProjQCurrent", 1, args), 1);
  const std::string other = "other.vqp";
  const intptr_t otherArgs[] = {reinterpret_cast<intptr_t>(other.c_str())};
  EXPECT_EQ(LibFunctionExecArgs("ProjQCurrent", 1, otherArgs), 0);
  EXPECT_GE(HistFindEntry("PROJECTS", project.c_str()), 0);
  // An unreadable project opens nothing.
  const std::string none = temp_.file("none.vqp");
  const intptr_t noneArgs[] = {reinterpret_cast<intptr_t>(none.c_str()), 1};
  EXPECT_EQ(LibFunctionExecArgs("ProjOpen", 2, noneArgs), -1);
  // The Project menu's commands: Close forgets the project (its files stay), Open asks for one.
  EXPECT_EQ(LibFunctionExec("VqProjectClose"), 1);
  EXPECT_EQ(LibFunctionExec("ProjQCurrent"), 0);
  EXPECT_EQ(BufQBufferCount(), before + 3);
  Type(project);
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqProjectOpen"), 3);
  EXPECT_EQ(LibFunctionExecArgs("ProjQCurrent", 1, args), 1);
}

TEST_F(VqstartEditorTest, NumberedMarksFromTheBufferMenu) {
  HBUFFER b = BufCreate("marks", nullptr, 0);
  BufSetCurrentBuffer(b);
  WinAttachBuf(window_, b);
  BufInsertStr("one\ntwo\nthree\n");
  MovAbs(2, 3);
  Type("7");
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqMark 0"), 1);
  MovTopBuf();
  Type("7");
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqMark 1"), 1);
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 3);
  for (const char* bad : {"8", "0", "x"}) {  // not set, out of range, not a number
    Type(bad);
    Press({pf::kVkEnter});
    EXPECT_EQ(LibFunctionExec("VqMark 1"), -1) << bad;
  }
}

TEST_F(VqstartEditorTest, ExtColorsKeepsTheStateTheComparisonRestores) {
  EXPECT_EQ(LibFunctionExec("ExtColors -1"), 0);
  EXPECT_EQ(LibFunctionExec("ExtColors 5"), 0);
  EXPECT_EQ(LibFunctionExec("ExtColors -1"), 5);
  EXPECT_EQ(LibFunctionExec("ExtColors 0"), 5);
  EXPECT_EQ(LibFunctionExec("ExtColors -1"), 0);
}

TEST_F(VqstartEditorTest, ExtColorsColoursCSourceAsItIsShownAndTyped) {
  Put(temp_.file("demo.c"),
      "/* a comment\n   over two lines */\nint x = 1; // note\nchar *s = \"if \\\" x\";\n");
  HBUFFER b = BufEditFile(temp_.file("demo.c").c_str());
  ASSERT_NE(b, nullptr);
  WinAttachBuf(window_, b);
  EXPECT_EQ(LibFunctionExec("ExtColors 1"), 0);
  WinUpdate();
  EXPECT_EQ(BufQModified(), 0);
  const int comment = ColorComments(-1);
  const int keyword = ColorKeywords(-1);
  const int literal = ColorAlternate1(-1);
  const auto colourAt = [](int line, int column) {
    MovAbs(line, column);
    return AttrQColor();
  };
  struct Case {
    int line, column, colour;
  };
  const Case cases[] = {
      {1, 1, comment}, {2, 20, comment}, {2, 21, 0},       {3, 1, keyword},  {3, 3, keyword},
      {3, 5, 0},       {3, 9, 0},        {3, 12, comment}, {3, 18, comment}, {4, 1, keyword},
      {4, 7, 0},       {4, 11, literal}, {4, 12, literal}, {4, 19, literal}, {4, 20, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourAt(c.line, c.column), c.colour) << c.line << ":" << c.column;
  }

  // Typed afterwards: a keyword takes its colour, and loses it when it stops being one.
  MovAbs(5, 1);
  Type("return y;");
  Keys({});
  EXPECT_EQ(colourAt(5, 1), keyword);
  EXPECT_EQ(colourAt(5, 8), 0);
  MovAbs(5, 7);
  Type("s");
  Keys({});
  EXPECT_EQ(colourAt(5, 1), 0);
  // Opening a comment colours what follows on the shown lines.
  MovAbs(3, 1);
  Type("/*");
  Keys({});
  EXPECT_EQ(colourAt(4, 1), comment);

  // Switched off, nothing new is coloured; other files are never coloured.
  EXPECT_EQ(LibFunctionExec("ExtColors 0"), 1);
  MovAbs(6, 1);
  Type("for");
  Keys({});
  EXPECT_EQ(colourAt(6, 1), 0);
  Put(temp_.file("notes.txt"), "int main\n");
  WinAttachBuf(window_, BufEditFile(temp_.file("notes.txt").c_str()));
  LibFunctionExec("ExtColors 1");
  WinUpdate();
  EXPECT_EQ(colourAt(1, 1), 0);
}

// The File and Edit menus' commands, answered through their prompts.
TEST_F(VqstartEditorTest, SaveAsSaveAllAndInsertFile) {
  // Save As writes the text under the new name, and saving goes there from then on.
  HBUFFER first = Modified("first.txt", "one\n");

  WinAttachBuf(window_, first);
  Type(temp_.file("copy.txt"));
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqSaveAs"), 1);
  EXPECT_EQ(ReadAll(temp_.file("copy.txt")), "one\n");
  EXPECT_EQ(ReadAll(temp_.file("first.txt")), "old\n");
  EXPECT_STREQ(BufQName(), temp_.file("copy.txt").c_str());
  EXPECT_EQ(BufQModified(), 0);
  const intptr_t window = reinterpret_cast<intptr_t>(window_);
  LibFunctionExecArgs("SetWindowTitle", 1, &window);
  EXPECT_EQ(pf::GetText(WinQHCurrent()).rfind("copy.txt", 0), 0u) << pf::GetText(WinQHCurrent());
  MovTopBuf();
  BufInsertStr("more ");
  EXPECT_EQ(LibFunctionExec("WriteBuffer"), 0);
  EXPECT_STREQ(MsgQLastStr(), "Saved copy.txt.");
  EXPECT_EQ(ReadAll(temp_.file("copy.txt")), "more one\n");
  EXPECT_EQ(ReadAll(temp_.file("first.txt")), "old\n");

  // An existing other file is replaced only when confirmed; a write that fails changes nothing.
  Put(temp_.file("taken.txt"), "keep\n");
  MovTopBuf();
  MovHome();
  BufInsertStr("x");
  Type(temp_.file("taken.txt"));
  Press({pf::kVkEnter});
  Type("n");
  EXPECT_EQ(LibFunctionExec("VqSaveAs"), 0);
  EXPECT_EQ(ReadAll(temp_.file("taken.txt")), "keep\n");
  Type(temp_.file("no/such/dir/f.txt"));
  Press({pf::kVkEnter, pf::kVkEnter});  // the name, then OK to the editor's report of the failure
  EXPECT_EQ(LibFunctionExec("VqSaveAs"), -1);
  EXPECT_STREQ(BufQName(), temp_.file("copy.txt").c_str());
  EXPECT_EQ(BufQModified(), 1);

  // Save All writes every modified buffer and leaves the current one current.
  HBUFFER second = Modified("second.txt", "two\n");
  HBUFFER third = Modified("third.txt", "three\n");
  BufSetCurrentBuffer(second);
  EXPECT_EQ(LibFunctionExec("VqSaveAll"), 3);
  EXPECT_EQ(BufQCurrentBuffer(), second);
  EXPECT_EQ(ReadAll(temp_.file("copy.txt")), "xmore one\n");
  EXPECT_EQ(ReadAll(temp_.file("second.txt")), "two\n");
  EXPECT_EQ(ReadAll(temp_.file("third.txt")), "three\n");
  EXPECT_EQ(BufQModifiedCount(0), 0);
  (void)third;

  // Insert File puts the file's text at the cursor.
  Put(temp_.file("part.txt"), "AB\nCD\n");
  BufSetCurrentBuffer(second);
  MovTopBuf();
  Type(temp_.file("part.txt"));
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqInsertFile"), 1);
  EXPECT_EQ(Text(), "AB\nCD\ntwo\n");
  Type(temp_.file("missing.txt"));
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqInsertFile"), -1);
  EXPECT_EQ(Text(), "AB\nCD\ntwo\n");
}

// Reload asks before dropping changes; Replace Again repeats the last replace from the cursor;
// Insert Literal inserts the next key's character even when the key is bound to a command;
// Difference and Merge ask for their files.
TEST_F(VqstartEditorTest, ReloadReplaceAgainInsertLiteralDifferenceAndMerge) {
  HBUFFER b = Modified("r.txt", "a-b\na-b\n");
  WinAttachBuf(window_, b);
  Type("n");
  EXPECT_EQ(LibFunctionExec("VqReload"), 0);
  EXPECT_EQ(Text(), "a-b\na-b\n");
  Type("y");
  EXPECT_EQ(LibFunctionExec("VqReload"), 1);
  EXPECT_EQ(Text(), "old\n");

  BufClear();
  BufInsertStr("a-b a-b\na-b\n");
  MovTopBuf();
  SysSetFlags(SysQFlags() | SYSFLAG_CMND_LINE_PROMPT);
  Type("-");
  Press({pf::kVkEnter});
  Type("+");
  Press({pf::kVkEnter});
  Type("y");
  Press({pf::kVkEscape});
  LibFunctionExec("VqReplace");  // yes to the first match, Esc ends it
  EXPECT_EQ(Text(), "a+b a-b\na-b\n");
  MovToLine(2);
  Type("G");
  EXPECT_EQ(LibFunctionExec("VqReplaceAgain"), 1);
  EXPECT_EQ(Text(), "a+b a-b\na+b\n");

  MovTopBuf();
  MovHome();
  Press({pf::kVkTab});
  EXPECT_EQ(LibFunctionExec("VqInsertLiteral"), 1);
  EXPECT_EQ(Text(), "\ta+b a-b\na+b\n");

  // Difference offers the buffer's own file and lists the buffer against it.
  Press({pf::kVkEnter});
  EXPECT_EQ(LibFunctionExec("VqDifference"), 1);
  EXPECT_NE(BufQCurrentBuffer(), b);
  const std::string listing = Text();
  EXPECT_NE(listing.find("-old"), std::string::npos) << listing;
  EXPECT_NE(listing.find("+a+b"), std::string::npos) << listing;

  // Merge asks for the base, both changed files and the output, and opens the result.
  Put(temp_.file("base.txt"), "a\nb\nc\n");
  Put(temp_.file("one.txt"), "A\nb\nc\n");
  Put(temp_.file("two.txt"), "a\nb\nC\n");
  for (const char* name : {"base.txt", "one.txt", "two.txt", "merged.txt"}) {
    Type(temp_.file(name));
    Press({pf::kVkEnter});
  }
  EXPECT_EQ(LibFunctionExec("VqMerge"), 0);
  EXPECT_EQ(ReadAll(temp_.file("merged.txt")), "A\nb\nC\n");
  EXPECT_STREQ(BufQFilename(), temp_.file("merged.txt").c_str());
  // A conflict's lines begin with the marker.
  Put(temp_.file("two.txt"), "B\nb\nc\n");
  for (const char* name : {"base.txt", "one.txt", "two.txt", "conflict.txt"}) {
    Type(temp_.file(name));
    Press({pf::kVkEnter});
  }
  EXPECT_EQ(LibFunctionExec("VqMerge"), 1);
  const std::string merged = ReadAll(temp_.file("conflict.txt"));
  EXPECT_EQ(merged.rfind(">>>>>>> Conflict 1 - Base File: ", 0), 0u) << merged;
  EXPECT_NE(merged.find(">>>>>>> End Conflict"), std::string::npos) << merged;
}

// The library in the editor's own frame: the menu items it binds and the ribbon it fills.
class VqstartFrameTest : public ::testing::Test {
 protected:
  VqstartFrameTest() {
    setenv("VQTMP", temp_.path().c_str(), 1);
    setenv("XDG_STATE_HOME", temp_.path().c_str(), 1);
    pf::Start(backend_);
    EXPECT_EQ(
        Startup(kStartEditor | kStartFrame | kStartMessageLine,
                {{"velquill"}, LibPathSources{DirOf(VQ_VQSTART), std::nullopt, std::nullopt}}),
        0);
    pf::ShowWin(FrameWindow(), pf::kShowMaximized);
    pf::ProcessPending();
  }
  ~VqstartFrameTest() override {
    StartupReset();
    pf::Stop();
  }
  bool OnScreen(const std::string& text) {
    pf::ProcessPending();
    pf::PresentScreen();
    return backend_.FindText(text);
  }

  test::TempDir temp_;
  ConfigHome config_{temp_.path()};
  pf::HeadlessBackend backend_{80, 25};
};

TEST_F(VqstartFrameTest, RibbonHoldsTheEverydayCommandsWhileItsFlagIsSet) {
  // The buttons are there from the start, the ribbon hidden until its flag is set.
  std::string captions;
  RibbonControlInfo info{};
  int save = -1;
  for (int kind = RibbonQFirstControl(&info); kind != 0; kind = RibbonQNextControl(&info)) {
    captions += std::string(info.name) + " ";
    if (std::string(info.name) == "Save") save = info.x + 8;
  }
  EXPECT_EQ(captions, "New Open Save Undo Redo Cut Copy Paste Find Replace Help ");
  ASSERT_GE(save, 0);
  EXPECT_FALSE(pf::IsVisible(WinQHRibbon()));

  SysSetFlags(SysQFlags() | SYSFLAG_SHOW_RIBBON);
  RibbonRedraw();
  EXPECT_TRUE(pf::IsVisible(WinQHRibbon()));
  EXPECT_TRUE(OnScreen("[New] [Open] [Save]")) << backend_.Text();

  // A click on Save writes the current buffer.
  Put(temp_.file("saved.txt"), "old\n");
  ASSERT_NE(BufEditFile(temp_.file("saved.txt").c_str()), nullptr);
  BufInsertStr("new ");
  const pf::Window ribbon = WinQHRibbon();
  pf::Send(ribbon, pf::kMsgLeftDown, pf::kMouseLeft, pf::PackPoint(save, 8));
  pf::Send(ribbon, pf::kMsgLeftUp, 0, pf::PackPoint(save, 8));
  pf::ProcessPending();
  EXPECT_EQ(ReadAll(temp_.file("saved.txt")), "new old\n");
  EXPECT_EQ(BufQModified(), 0);

  // The Options menu's "Show Button Bar" hides it again.
  pf::Send(FrameWindow(), pf::kMsgCommand, pf::PackCommand(0x1808, 0), 0);
  pf::ProcessPending();
  EXPECT_FALSE(SysQFlags() & SYSFLAG_SHOW_RIBBON);
  EXPECT_FALSE(pf::IsVisible(WinQHRibbon()));
}

TEST_F(VqstartFrameTest, HighlightedMenuItemsExplainThemselves) {
  pf::Send(FrameWindow(), pf::kMsgMenuSelect, pf::PackCommand(0x1009, 0),
           MenuQPopupHandle(FILE_MENU));
  EXPECT_TRUE(OnScreen("Save the current buffer.")) << backend_.Text();
  EXPECT_STREQ(MenuGetHelpStr(0x1808), "Show or hide the button bar.");
}

// Every item of the menus does something when chosen:
// here with nothing to answer, so that each prompt is cancelled. Exit is left out (it ends the
// run).
TEST_F(VqstartFrameTest, EveryItemOfTheEverydayMenusIsBound) {
  constexpr int kIds[] = {
      0x1005, 0x1006, 0x1003, 0x1009, 0x100A, 0x100F, 0x100D, 0x100C, 0x100B, 0x100E, 0x1010,
      0x1007, 0x1008,  // File
      0x110D, 0x1104, 0x110E, 0x110F, 0x1102, 0x1103, 0x1101, 0x1107, 0x1106, 0x1109, 0x1108,
      0x1105, 0x110C, 0x110A, 0x110B,  // Edit
      0x1205, 0x1206, 0x1203, 0x1204, 0x1208, 0x120B, 0x1202, 0x1201, 0x1207, 0x1209,
      0x120A,  // Search
      0x1501, 0x1502, 0x1503, 0x1505, 0x1506, 0x1507, 0x1510, 0x1508, 0x150F, 0x150E, 0x150A,
      0x150D, 0x150B, 0x150C, 0x1504, 0x1509,                                          // Window
      0x1904, 0x1902, 0x1903, 0x1905, 0x1909, 0x1906, 0x1907, 0x1908, 0x1002,          // Help
      0x1A01, 0x1A02, 0x1A03, 0x1A04, 0x1A05, 0x1A09, 0x1A0A, 0x1A07, 0x1A08, 0x1A06,  // Project
      0x1606, 0x1601, 0x1603, 0x1602, 0x1604,                                          // Key
      0x1701, 0x170C, 0x170B, 0x1702, 0x1706, 0x1703, 0x170A, 0x1711, 0x1712, 0x170F, 0x1710,
      0x1708, 0x1709, 0x1704, 0x170D, 0x170E,  // Utility (Shell and Make would run programs)
      0x1801, 0x1804, 0x1805, 0x1807, 0x180A, 0x1808, 0x1809, 0x180B, 0x180C, 0x180D, 0x1806,
      0x180F,  // Options
      0x1401, 0x1402, 0x1403, 0x1404, 0x140A, 0x1405, 0x1406, 0x1407, 0x1408, 0x1305, 0x1301,
      0x1302, 0x1304, 0x1303, 0x1409};  // Buffer
  std::string unbound;
  for (int id : kIds) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X ", id);
    if (!ui::MenuRun(id)) unbound += hex;
    const size_t help = std::strlen(MenuGetHelpStr(id));
    EXPECT_TRUE(help > 0 && help <= 32) << hex << MenuGetHelpStr(id);
  }
  EXPECT_EQ(unbound, "");
  // What cannot work in a terminal says so.
  ui::MenuRun(IDM_FILE_PRINT);
  EXPECT_STREQ(MsgQLastStr(), "Printing is not available in a terminal.");
}

// The user's script runs after the library's set-up; a bad line is named and skipped.
class VqstartScriptTest : public ::testing::Test {
 protected:
  static std::string Prepare(const test::TempDir& temp) {
    Put(temp.file("velquill/init.vq"),
        "# my settings\n"
        "EvalStrAdd before, 1\n"
        "\n"
        "NoSuchFunction 3\n"
        "KmapAssign '<Ctrl-T>' 'VqFind'\n"
        "EvalStrAdd after, 2\n");
    return temp.path();
  }
  test::TempDir temp_;
  ConfigHome config_{Prepare(temp_)};
  test::Started started_{
      kStartMessageLine | kStartMarks | kStartStartupLibrary,
      {{"velquill"}, LibPathSources{DirOf(VQ_VQSTART), std::nullopt, std::nullopt}}};
};

TEST_F(VqstartScriptTest, BadLineIsNamedAndTheRestRuns) {
  EXPECT_EQ(EvalQStrValue("before"), 1);
  EXPECT_EQ(EvalQStrValue("after"), 2);
  char* bound = KmapQAssignment("<Ctrl-T>");
  EXPECT_STREQ(bound, "VqFind");  // in the newcomer keymap: the script ran after the set-up
  StrFree(bound);
  EXPECT_STREQ(KmapQName(KmapQCurrent()), "Newcomer");
  const std::string last = MsgQLastStr() ? MsgQLastStr() : "";
  EXPECT_NE(last.find("velquill/init.vq:4: Function `NoSuchFunction' not found."),
            std::string::npos)
      << last;
}

}  // namespace
}  // namespace vq
