// The Sys services: the flag words as the interpreter reaches them, the current directory, the
// wait cursor and caret table, external programs in both modes and their failures, ending the
// editor with and without the modified-buffer question, and message hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/startup.h"
#include "app/system.h"
#include "ground/errors.h"
#include "storage/buffer.h"
#include "support/started.h"
#include "support/test_support.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/storage.h"
#include "velquill/system.h"
#include "velquill/util.h"

namespace vq {
namespace {

class SystemTest : public test::TrapFixture {
 protected:
  SystemTest() {
    for (const char* v : {"VQTMP", "TMPDIR", "TMP", "TEMP"}) unsetenv(v);
    setenv("VQTMP", dir_.path().c_str(), 1);
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    char* cwd = ::getcwd(nullptr, 0);
    cwd_ = cwd;
    std::free(cwd);
  }
  ~SystemTest() override {
    g_askYesNoCancel = nullptr;
    EXPECT_EQ(::chdir(cwd_.c_str()), 0);
  }
  std::string cwd_;
  test::TempDir dir_;
  test::Started started_{kStartEditor};

  // Runs f under a trap for the exit error; true when it ended the editor.
  template <class F>
  bool Ends(F&& f) {
    ErrActivation self;
    return ErrTry(self, ERR_CLASS_FATAL, ErrUnwindQuietly, f) == ERR_EXIT;
  }
};

TEST_F(SystemTest, FlagWordsByName) {
  EXPECT_EQ(LibFunctionExec("SysSetFlags 0x104"), 0x104);
  // Without an argument set and toggle only report the word.
  EXPECT_EQ(LibFunctionExec("SysSetFlags"), 0x104);
  EXPECT_EQ(LibFunctionExec("SysToggleFlags"), 0x104);
  EXPECT_EQ(LibFunctionExec("SysToggleFlags 0x4"), 0x100);
  // Minimised wins over maximised.
  EXPECT_EQ(SysSetFlags(SYSFLAG_WIN_MINIMIZED | SYSFLAG_WIN_MAXIMIZED), SYSFLAG_WIN_MINIMIZED);

  EXPECT_EQ(LibFunctionExec("SysSetUserFlags 7"), 0);  // the previous word
  EXPECT_EQ(LibFunctionExec("SysSetUserFlags 9"), 7);
  EXPECT_EQ(LibFunctionExec("SysToggleUserFlags 1"), 8);
  EXPECT_EQ(SysQUserFlags(), 8u);

  SysClrSystemFlags(0xFFFFFFFF);
  EXPECT_EQ(SysSetSystemFlags(0x5), 0x5u);
  EXPECT_EQ(SysSetSystemFlags(0x6), 0x2u);  // only what was newly set
  EXPECT_EQ(SysClrSystemFlags(0x9), 0x1u);  // only what was set
  EXPECT_EQ(SysQSystemFlags(), 0x6u);
  SysClrSystemFlags(0xFFFFFFFF);
}

TEST_F(SystemTest, CurrentDirectoryAndEnvironment) {
  const std::string sub = dir_.file("sub");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  EXPECT_EQ(SysSetCwd((sub + "///").c_str()), 1);  // trailing slashes do not matter
  char* cwd = SysQCwd(0);
  ASSERT_NE(cwd, nullptr);
  char* real = ::realpath(sub.c_str(), nullptr);
  EXPECT_STREQ(cwd, real);
  std::free(real);
  StrFree(cwd);
  EXPECT_EQ(SysQCwd(3), nullptr);  // there are no drives

  EXPECT_EQ(SysSetCwd(dir_.file("missing").c_str()), 0);  // fails, nothing changes
  cwd = SysQCwd(0);
  EXPECT_NE(std::string(cwd).find("/sub"), std::string::npos);
  StrFree(cwd);
  EXPECT_EQ(SysSetCwd("/"), 1);
  cwd = SysQCwd(0);
  EXPECT_STREQ(cwd, "/");
  StrFree(cwd);
  EXPECT_EQ(SysSetCwd(nullptr), 0);
  EXPECT_EQ(LibFunctionExec("SysSetCwd"), 0);

  setenv("VQ_SYSTEM_TEST", "a value", 1);
  char* value = SysGetEnv("VQ_SYSTEM_TEST");
  EXPECT_STREQ(value, "a value");
  StrFree(value);
  EXPECT_EQ(SysGetEnv("VQ_SYSTEM_TEST_UNSET"), nullptr);
  EXPECT_EQ(SysGetEnv(nullptr), nullptr);
}

TEST_F(SystemTest, WaitNestingAndCaretTable) {
  EXPECT_EQ(SysWaitStart(), 1);
  EXPECT_EQ(SysWaitStart(), 2);
  EXPECT_EQ(SysWaitEnd(), 1);
  EXPECT_EQ(SysWaitEnd(), 0);
  EXPECT_EQ(SysWaitEnd(), 0);  // more ends than starts stay at 0
  EXPECT_EQ(SysWaitStart(), 1);
  SysWaitEnd();

  EXPECT_EQ(SysCaretHeight(150, CARET_OVERTYPE), 100);   // the previous value
  EXPECT_EQ(SysCaretShape(CARET_OVERTYPE).height, 100);  // clamped
  EXPECT_EQ(SysCaretHeight(-300, CARET_OVERTYPE), 100);
  EXPECT_EQ(SysCaretShape(CARET_OVERTYPE).height, -100);
  EXPECT_EQ(SysCaretHeight(50, 5), 0);  // no such kind: nothing changes
  EXPECT_EQ(SysCaretWide(40, CARET_INSERT), 25);
  EXPECT_EQ(SysCaretWidth(60), 40);
  for (int kind = 1; kind <= 4; ++kind) EXPECT_EQ(SysCaretShape(kind).width, 60);
}

TEST_F(SystemTest, ForegroundProgramsAndTheirFailures) {
  EXPECT_EQ(SysExec("exit 3", nullptr, 0), 0);
  EXPECT_EQ(SysQLastExitCode(), 3);
  // A first word that is a program runs as it is, the prefix unused.
  EXPECT_EQ(SysExec("true", "exit 9 #", 0), 0);
  EXPECT_EQ(SysQLastExitCode(), 0);
  // Otherwise the prefix goes first.
  EXPECT_EQ(SysExec("no-such-program-here", "exit 7 #", 0), 0);
  EXPECT_EQ(SysQLastExitCode(), 7);
  // Text is handed to the shell as given: quoting is the caller's.
  const std::string file = dir_.file("it's here.txt");
  EXPECT_EQ(SysExec(("printf x > \"" + file + "\"").c_str(), nullptr, 0), 0);
  EXPECT_EQ(test::ReadFile(file), "x");
  // A foreground program is marked, so that a velquill it runs starts an editor of its own.
  EXPECT_EQ(SysExec("test \"$VELQUILL_FOREGROUND\" = 1", nullptr, 0), 0);
  EXPECT_EQ(SysQLastExitCode(), 0);
  EXPECT_EQ(SysExec("exit 6", nullptr, 0), 0);

  // A shell that cannot be started: reported with the errno's message, returned negated.
  reporter_.clear();
  setenv("SHELL", dir_.file("no-shell").c_str(), 1);
  EXPECT_EQ(SysExec("true", nullptr, 0), -ENOENT);
  unsetenv("SHELL");
  ASSERT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(reporter_.reports()[0].text, "true: File not found");
  EXPECT_EQ(SysQLastExitCode(), 6);  // unchanged
}

TEST_F(SystemTest, BackgroundProgramsAreReportedOneATickOnIdle) {
  const std::string marker = dir_.file("done");
  const int pid = SysExec(("exit 5; : " + marker).c_str(), nullptr, EXEC_WINDOW_BACKGROUND);
  ASSERT_GT(pid, 0);
  reporter_.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (reporter_.reports().empty() && std::chrono::steady_clock::now() < deadline) {
    BufBroadcast(kNotifyGlobal, 4, nullptr);  // the idle tick
    std::this_thread::yield();
  }
  ASSERT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(reporter_.reports()[0].text, "Background Process Complete (exit code=5)");
  EXPECT_EQ(SysQLastExitCode(), 5);
  // Reported once only.
  BufBroadcast(kNotifyGlobal, 4, nullptr);
  EXPECT_EQ(reporter_.reports().size(), 1u);

  // While idle processing is suppressed nothing is reported.
  SysSetSystemFlags(INTERNAL_FLAG_NO_IDLE);
  ASSERT_GT(SysExec("exit 4", nullptr, EXEC_WINDOW_BACKGROUND), 0);
  for (int i = 0; i < 1000; ++i) BufBroadcast(kNotifyGlobal, 4, nullptr);
  EXPECT_EQ(reporter_.reports().size(), 1u);
  SysClrSystemFlags(INTERNAL_FLAG_NO_IDLE);
}

// Buffers on files in the test directory, each modified.
HBUFFER ModifiedBuffer(const std::string& path) {
  test::WriteFile(path, "text\n");
  HBUFFER b = BufEditFile(path.c_str());
  BufSetCurrentBuffer(b);
  BufInsertStr("new ");
  return b;
}

TEST_F(SystemTest, QuitAsksAboutModifiedBuffers) {
  static int answer;
  static std::string question;
  g_askYesNoCancel = [](const char* caption, const char* text) {
    question = std::string(caption) + "|" + text;
    return answer;
  };
  const HBUFFER a = ModifiedBuffer(dir_.file("a.txt"));
  const HBUFFER b = ModifiedBuffer(dir_.file("b.txt"));

  // Cancel: nothing happens.
  answer = -1;
  EXPECT_FALSE(Ends([&] { EXPECT_EQ(SysQuit(0), 0); }));
  EXPECT_EQ(question, "Velquill|2 buffers have been modified.\n\nSave before exiting?");
  EXPECT_FALSE(SysQQuitting());

  // Yes, with the second save failing: the first is written, the quit refused, the buffer that
  // was current is current again.
  BufSetCurrentBuffer(b);
  BufSetOutputName(dir_.file("no-dir/b.txt").c_str());
  BufSetCurrentBuffer(a);
  answer = 1;
  EXPECT_FALSE(Ends([&] { EXPECT_EQ(SysQuit(0), 0); }));
  EXPECT_EQ(test::ReadFile(dir_.file("a.txt")), "new text\n");
  EXPECT_EQ(BufQCurrentBuffer(), a);
  EXPECT_FALSE(SysQQuitting());

  // An exit handler refuses even after No.
  HEVENT veto = EventRegister(EVENT_EXIT_SHUTDOWN, EVENT_NORMAL, "SysQAppName");
  answer = 0;
  EXPECT_FALSE(Ends([&] { EXPECT_EQ(SysQuit(0), 0); }));
  EventDeregister(veto);

  // No: the editor ends with the code.
  EXPECT_TRUE(Ends([&] { SysQuit(4); }));
  EXPECT_TRUE(SysQQuitting());
  EXPECT_EQ(SysQExitCode(), 4);
}

TEST_F(SystemTest, ExitDoesNotAskButAnExitHandlerMayRefuse) {
  g_askYesNoCancel = [](const char*, const char*) -> int {
    ADD_FAILURE() << "SysExit asked";
    return -1;
  };
  ModifiedBuffer(dir_.file("a.txt"));
  HEVENT veto = EventRegister(EVENT_EXIT_SHUTDOWN, EVENT_NORMAL, "SysQAppName");
  EXPECT_FALSE(Ends([&] { SysExit(2); }));
  EventDeregister(veto);
  EXPECT_TRUE(Ends([&] { LibFunctionExec("SysExit 2"); }));
  EXPECT_EQ(SysQExitCode(), 2);
}

TEST_F(SystemTest, MessageHooksCallTheirFunctionByName) {
  EXPECT_EQ(SysRegisterMessageHandler(5, 100, "NoSuchFunction"), 0);
  const int hook = SysRegisterMessageHandler(5, 100, "SysWaitStart");
  ASSERT_GT(hook, 0);
  EXPECT_FALSE(SysRunMessageHooks(5, 101, 0, 0));
  EXPECT_FALSE(SysRunMessageHooks(6, 100, 0, 0));
  EXPECT_TRUE(SysRunMessageHooks(5, 100, 1, 2));
  EXPECT_EQ(SysWaitEnd(), 0);  // the hook's function ran once
  EXPECT_EQ(SysDeregisterMessageHandler(hook), 0);
  EXPECT_EQ(SysDeregisterMessageHandler(hook), -1);
  EXPECT_FALSE(SysRunMessageHooks(5, 100, 0, 0));
}

TEST_F(SystemTest, NamesAndVersion) {
  EXPECT_STREQ(SysQAppName(), "Velquill");
  EXPECT_STREQ(SysEditVersion(), "V3.0g.1");
  EXPECT_EQ(SysQVariant(), 0);
  EXPECT_EQ(SysLoadDesktopBitmap(dir_.file("none.bmp").c_str()), -1);
}

}  // namespace
}  // namespace vq
