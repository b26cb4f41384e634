// Extension libraries with real shared objects built by the test suite: the search path and its
// safety rules, registration, loading and vq_init, declarations, resolution newest to oldest,
// library prefixes, auto-load, unloading and reloading, and the failures (a file that is not a
// shared object, an error raised inside vq_init).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "command/eval.h"
#include "command/event.h"
#include "command/interpreter.h"
#include "command/library.h"
#include "support/started.h"
#include "support/test_support.h"
#include "velquill/command.h"
#include "velquill/library.h"
#include "velquill/system.h"

namespace fs = std::filesystem;

namespace vq {
namespace {

const std::string kLibDir = VQ_TEST_LIB_DIR;

std::string Lib(const std::string& module) {
  return kLibDir + "/" + module + ".so";
}

// Sets an environment variable for the life of the object, restoring the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void MakeDir(const std::string& path, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void CopyLib(const std::string& module, const std::string& dir, const std::string& as = "") {
  const std::string target = dir + "/" + (as.empty() ? module + ".so" : as);
  fs::copy_file(Lib(module), target, fs::copy_options::overwrite_existing);
  chmod(target.c_str(), 0755);
}

// A fresh interpreter, event core and library table whose search path is the test libraries'
// directory (as the program's directory). The user's profile is never read.
class LibraryTest : public test::TrapFixture {
 protected:
  LibraryTest()
      : home_("HOME", temp_.path()),
        xdg_("XDG_CONFIG_HOME", temp_.path() + "/config"),
        vqlib_("VQLIB", std::nullopt) {}
  void StartWith(const LibPathSources& sources) { LibInit(sources); }
  void Start() { StartWith(LibPathSources{kLibDir, std::nullopt, std::nullopt}); }
  bool Reported(const std::string& part) const {
    for (const test::Report& r : reporter_.reports()) {
      if (r.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  test::TempDir temp_;
  ScopedEnv home_, xdg_, vqlib_;
  test::Started started_{kStartInterpreter | kStartEvents};
};

// ---- The search path
// -----------------------------------------------------------------------------

TEST_F(LibraryTest, SearchPathTakesEachKindOfEntry) {
  const std::string a = temp_.file("a"), b = temp_.file("b"), c = temp_.file("c");
  for (const std::string& dir : {a, b, c}) MakeDir(dir, 0755);
  CopyLib("vqtestb", a);
  CopyLib("vqtestauto", b, "onlyinb.so");
  CopyLib("vqtestraise", c);
  setenv("VQ_TEST_LIST", (b + ":" + a).c_str(), 1);
  struct Case {
    const char* what;
    std::optional<std::string> dllpath, vqlib;
    std::vector<std::string> expected;  // after the program's directory
  } cases[] = {
      {"dllpath list with ';'", a + ";" + b, std::nullopt, {a, b}},
      {"dllpath list with ':' and blanks", " " + c + " : " + a, std::nullopt, {c, a}},
      {"dllpath naming a variable", "$VQ_TEST_LIST", std::nullopt, {b, a}},
      {"dllpath wins over VQLIB", a, c, {a}},
      {"VQLIB without dllpath", std::nullopt, c + ";" + b, {c, b}},
      {"missing, relative and empty entries",
       a + ";;relative;" + temp_.file("none") + ";.",
       std::nullopt,
       {a}},
      {"duplicates and the program directory", kLibDir + ";" + a + ";" + a, std::nullopt, {a}},
  };
  for (const Case& k : cases) {
    StartWith(LibPathSources{kLibDir, k.dllpath, k.vqlib});
    std::vector<std::string> expected{kLibDir};
    expected.insert(expected.end(), k.expected.begin(), k.expected.end());
    EXPECT_EQ(LibSearchPath(), expected) << k.what;
  }
  unsetenv("VQ_TEST_LIST");

  // A library found through each kind of entry loads and runs.
  StartWith(LibPathSources{kLibDir, std::nullopt, b + ";" + a});
  EXPECT_EQ(LibPath(LibPreLoad("vqtesta")), Lib("vqtesta"));     // the program's directory
  EXPECT_EQ(LibPath(LibPreLoad("onlyinb")), b + "/onlyinb.so");  // VQLIB
  EXPECT_EQ(LibFunctionExec("BetaOnly"), 0);                     // not registered yet
  StartWith(LibPathSources{temp_.path(), std::string("$VQLIB"), std::nullopt});
  EXPECT_EQ(LibPreLoad("vqtestb"), -1);  // $VQLIB is unset: nothing but the program directory
}

TEST_F(LibraryTest, ProcessSourcesReadTheProfileAndTheEnvironment) {
  fs::create_directories(temp_.file("config/velquill"));
  test::WriteFile(temp_.file("config/velquill/velquill.ini"),
                  "; comment\n[Other]\ndllpath=/wrong\n[velquill]\n  DllPath = /x;/y \n");
  ScopedEnv vqlib("VQLIB", "/z");
  const LibPathSources sources = LibPathSourcesOfProcess();
  EXPECT_EQ(sources.programDir, kLibDir);  // the test program lives next to its libraries
  ASSERT_TRUE(sources.dllpath);
  EXPECT_EQ(*sources.dllpath, "/x;/y");
  EXPECT_EQ(sources.vqlib, std::optional<std::string>("/z"));

  // Without XDG_CONFIG_HOME the profile is under ~/.config.
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_FALSE(LibPathSourcesOfProcess().dllpath);
  fs::create_directories(temp_.file(".config/velquill"));
  test::WriteFile(temp_.file(".config/velquill/velquill.ini"), "[Velquill]\ndllpath=$HOME\n");
  EXPECT_EQ(LibPathSourcesOfProcess().dllpath, std::optional<std::string>("$HOME"));
}

TEST_F(LibraryTest, DirectoriesAndFilesOthersMayWriteAreSkipped) {
  const std::string group = temp_.file("group"), world = temp_.file("world");
  const std::string sticky = temp_.file("sticky"), safe = temp_.file("safe");
  MakeDir(group, 0775);
  MakeDir(world, 0777);
  MakeDir(sticky, 01777);
  MakeDir(safe, 0755);
  for (const std::string& dir : {group, world, sticky, safe}) CopyLib("vqtestb", dir);
  StartWith(LibPathSources{"", group + ";" + world + ";" + sticky + ";" + safe, std::nullopt});
  EXPECT_EQ(LibSearchPath(), (std::vector<std::string>{sticky, safe}));
  EXPECT_TRUE(Reported(group)) << "a warning names the skipped directory";
  EXPECT_TRUE(Reported(world));

  // A library file that others may write is skipped too; the next directory's copy is used.
  ASSERT_EQ(chmod((sticky + "/vqtestb.so").c_str(), 0666), 0);
  reporter_.clear();
  const int index = LibPreLoad("vqtestb");
  EXPECT_EQ(LibPath(index), safe + "/vqtestb.so");
  EXPECT_TRUE(Reported(sticky + "/vqtestb.so"));

  // Named by its path, a library passes the same checks: its directory and its file.
  reporter_.clear();
  EXPECT_EQ(LibPreLoad((world + "/vqtestb.so").c_str()), -1);
  EXPECT_TRUE(Reported(world + "/vqtestb.so"));
  EXPECT_EQ(LibPreLoad((group + "/vqtestb").c_str()), -1);
  EXPECT_EQ(LibPreLoad((sticky + "/vqtestb.so").c_str()), -1);
  const int direct = LibPreLoad((safe + "/vqtestb.so").c_str());
  EXPECT_EQ(direct, index);
  EXPECT_TRUE(LibLoaded(direct));

  // The current directory is never searched.
  const fs::path previous = fs::current_path();
  fs::current_path(safe);
  StartWith(LibPathSources{"", std::nullopt, std::nullopt});
  EXPECT_TRUE(LibSearchPath().empty());
  EXPECT_EQ(LibPreLoad("vqtestb"), -1);
  EXPECT_GT(LibPreLoad("./vqtestb"), 0);  // a path, relative to the current directory
  fs::current_path(previous);

  // A directory of another user is skipped however its mode is set.
  if (getuid() == 0) {  // only root can give a directory to another user
    const std::string foreign = temp_.file("foreign");
    MakeDir(foreign, 0755);
    ASSERT_EQ(chown(foreign.c_str(), 12345, 12345), 0);
    StartWith(LibPathSources{"", foreign + ";" + safe, std::nullopt});
    EXPECT_EQ(LibSearchPath(), std::vector<std::string>{safe});
    EXPECT_TRUE(Reported(foreign));
  }
}

// ---- Registration and enumeration
// ----------------------------------------------------------------

TEST_F(LibraryTest, OneEntryPerFileAndEnumeration) {
  Start();
  EXPECT_EQ(LibCount(), 1);
  EXPECT_EQ(LibModuleName(0), "Built-Ins");
  EXPECT_EQ(LibQFirst(), nullptr);

  const int index = LibRegister("vqtesta");
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(LibLoaded(index));
  EXPECT_EQ(LibModuleName(index), "vqtesta");
  for (const std::string& name : {std::string("vqtesta.so"), Lib("vqtesta"), kLibDir + "/vqtesta",
                                  kLibDir + "//./vqtesta.so"})
    EXPECT_EQ(LibRegister(name.c_str()), index) << name;
  EXPECT_EQ(LibFindByModule("VQTESTA"), index);
  EXPECT_EQ(LibFindByModule("vqtesta.so"), -1);  // a name with '.' or '/' is no module name
  EXPECT_EQ(LibRegister("nosuchlibrary"), -1);
  EXPECT_EQ(LibPreLoad("nosuchlibrary"), -1);

  EXPECT_EQ(LibRegister("vqtestb"), 2);
  EXPECT_STREQ(LibQFirst(), Lib("vqtesta").c_str());
  EXPECT_STREQ(LibQNext(), Lib("vqtestb").c_str());
  EXPECT_EQ(LibQNext(), nullptr);

  // The table grows by 10 past its first 25 entries, keeping every entry.
  EXPECT_EQ(LibCapacity(), 25u);
  for (int i = 0; i < 30; ++i) CopyLib("vqtestb", temp_.path(), "copy" + std::to_string(i) + ".so");
  for (int i = 0; i < 30; ++i) LibRegister(temp_.file("copy" + std::to_string(i)).c_str());
  EXPECT_EQ(LibCount(), 33);
  EXPECT_EQ(LibCapacity(), 35u);
  EXPECT_EQ(LibModuleName(32), "copy29");
  EXPECT_EQ(LibRegister("vqtesta"), 1);
}

// ---- Declarations
// --------------------------------------------------------------------------------

TEST_F(LibraryTest, DeclarationsTakeEveryTypeName) {
  Start();
  const int lib = LibPreLoad("vqtestb");
  ASSERT_GT(lib, 0);
  LibraryTable* table = LibSetTable(nullptr);
  LibSetTable(table);
  auto declared = [&](const char* name) -> std::optional<std::vector<int>> {
    LibExportInfo info;
    if (!table->FindExport(lib, name, &info)) return std::nullopt;
    std::vector<int> v{info.result, info.count};
    for (int i = 0; i < info.count; ++i) v.push_back(info.codes[i]);
    return v;
  };
  struct Case {
    const char* declaration;
    const char* name;
    std::optional<std::vector<int>> expected;  // result, count, codes; nothing: not declared
  } cases[] = {
      {"vqtestb:F0(void, int)", "F0", std::vector<int>{0, 0}},  // "void" ends the list
      {"vqtestb:G0(int, void)", "G0", std::nullopt},            // "void" is no parameter type
      {"vqtestb:F1(BOOL, BOOLEAN, DWORD, LPSTR, string, LPSTR*, WORD)", "F1",
       std::vector<int>{0, 7, 7, 7, 1, 2, 2, 3, 4}},
      {"int vqtestb:F2(LPVOID long int short HKEYMAP LPLONG HWINDOW HBUFFER)", "F2",
       std::vector<int>{7, 8, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"HBUFFER vqtestb : F3 ( ERRCODE, onestring, HINSTANCE, UINT, HWND, HMENU, HANDLE, HFONT)",
       "F3", std::vector<int>{12, 8, 7, 15, 7, 7, 7, 7, 7, 7}},
      {"lpstr* vqtestb:F4(hbuffer,,INT)", "F4", std::vector<int>{3, 2, 12, 7}},
      {"void vqtestb:F5(void)", "F5", std::vector<int>{0, 0}},
      {"vqtestb:F6", "F6", std::vector<int>{0, 0}},
      {"int vqtestb:F7()", "F7", std::vector<int>{7, 0}},
      {"int vqtestb:F8(int, float)", "F8", std::nullopt},  // unknown type name
      {"float vqtestb:F9(int)", "F9", std::nullopt},       // "float" is taken as the name
      {"int vqtestb:", "", std::nullopt},                  // no name
      {"int nosuchlib:F10(int)", "F10", std::nullopt},     // no such library
      {"int F11(int)", "F11", std::nullopt},  // no library initialising, no such procedure
      {"int vqtestb:F12(int, LPSTR) junk", "F12", std::nullopt},  // text after the list
      {"int vqtestb:F13(int (LPSTR))", "F13", std::nullopt},      // not a type token
      {"int vqtestb:F14 (int ,LPSTR )", "F14", std::vector<int>{7, 2, 7, 2}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(LibExport(k.declaration), k.expected ? 1 : 0) << k.declaration;
    if (*k.name) {
      EXPECT_EQ(declared(k.name), k.expected) << k.declaration;
    }
  }
  EXPECT_FALSE(declared("float"));

  // Declaring again replaces the types and the spelling.
  EXPECT_EQ(LibExport("long vqtestb:f4(int)"), 1);
  LibExportInfo info;
  ASSERT_TRUE(table->FindExport(lib, "F4", &info));
  EXPECT_STREQ(info.name, "f4");
  EXPECT_EQ(declared("F4"), (std::vector<int>{6, 1, 7}));

  // Without a prefix or a library initialising, the first initialised library that has the
  // procedure takes the declaration.
  EXPECT_EQ(LibExport("int BetaOnly(int)"), 1);
  EXPECT_EQ(declared("BetaOnly"), (std::vector<int>{7, 1, 7}));
}

TEST_F(LibraryTest, SeventyNineParametersAtMost) {
  Start();
  ASSERT_GT(LibPreLoad("vqtestb"), 0);
  std::string params;
  for (int i = 0; i < 79; ++i) params += i ? ", int" : "int";
  EXPECT_EQ(LibExport(("int vqtestb:Many(" + params + ")").c_str()), 1);
  ErrActivation self;
  int result = -1;
  const int caught = ErrTry(self, ERR_CLASS_COMMAND, ErrUnwindQuietly, [&] {
    result = LibExport(("int vqtestb:TooMany(" + params + ", int)").c_str());
  });
  EXPECT_EQ(caught, ERR_TOO_MANY_PARAMETERS);
  EXPECT_EQ(LibFunctionExists("TooMany"), 0);
  EXPECT_EQ(LibFunctionExists("Many"), 1);
}

// ---- Calling library functions
// -------------------------------------------------------------------

TEST_F(LibraryTest, DeclaredFunctionsRunWithTheirTypes) {
  Start();
  const int alpha = LibPreLoad("vqtesta");
  ASSERT_EQ(alpha, 1);
  EXPECT_TRUE(LibLoaded(alpha));
  EXPECT_EQ(EvalQStrValue("alphaInits"), 1);
  EXPECT_EQ(LibPreLoad("vqtesta"), alpha);  // loaded once
  EXPECT_EQ(EvalQStrValue("alphaInits"), 1);

  EXPECT_EQ(LibFunctionExec("AlphaAdd 2,TRUE+3"), 6);
  EXPECT_EQ(ArgReturnType(), ID_INT);
  EXPECT_EQ(LibFunctionExec("alphalength \"a, b\""), 4);  // names ignore case
  EXPECT_STREQ(reinterpret_cast<const char*>(LibFunctionExec("AlphaName")), "vqtesta");
  EXPECT_EQ(ArgReturnType(), ID_STRING);
  EXPECT_EQ(LibFunctionExec("AlphaArgCount 1 2"), 2);
  EXPECT_EQ(LibFunctionExec("AlphaArgCount"), 0);
  EXPECT_EQ(LibCount(), 2);
  EXPECT_EQ(LibBusy(alpha), 0);
}

TEST_F(LibraryTest, NewestLibraryWinsButBuiltInsComeFirst) {
  Start();
  ASSERT_EQ(LibPreLoad("vqtesta"), 1);
  ASSERT_EQ(LibPreLoad("vqtestb"), 2);
  EXPECT_EQ(LibFunctionExec("Shared"), 2);
  // A prefix searches that library and the older ones, never the built-ins or newer libraries.
  EXPECT_EQ(LibFunctionExec("vqtesta:Shared"), 1);
  EXPECT_EQ(LibFunctionExec("vqtestb : Shared"), 2);
  EXPECT_EQ(LibFunctionExec("vqtestb:AlphaAdd 1, 2"), 3);
  reporter_.clear();
  EXPECT_EQ(LibFunctionExec("vqtesta:BetaOnly"), 0);
  EXPECT_TRUE(Reported("Function `BetaOnly' not found."));
  // A prefix naming no library file fails quietly.
  reporter_.clear();
  EXPECT_EQ(LibFunctionExec("nosuchlib:Shared"), 0);
  EXPECT_TRUE(reporter_.reports().empty());

  // vqtesta declares EvalQStrValue too; the built-in runs.
  EvalStrAdd("answer", 41);
  EXPECT_EQ(LibFunctionExec("EvalQStrValue answer"), 41);
}

TEST_F(LibraryTest, PrefixRegistersWithoutLoadingUntilTheCall) {
  Start();
  CmdRecord* record = CmdParse("vqtestb:BetaOnly");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->library, 1);
  EXPECT_FALSE(LibLoaded(1));
  EXPECT_EQ(CmdExecute(record, true, false), 7);
  EXPECT_TRUE(LibLoaded(1));
  CmdRelease(record);
}

TEST_F(LibraryTest, AutoLoadLoadsOnTheFirstCall) {
  Start();
  LibAutoLoad("AutoTwice");  // no library prefix: nothing
  EXPECT_EQ(LibCount(), 1);
  LibAutoLoad("vqtestauto: AutoTwice, Undeclared");
  ASSERT_EQ(LibCount(), 2);
  EXPECT_FALSE(LibLoaded(1));
  EXPECT_EQ(LibFunctionExists("AutoTwice"), 1);
  EXPECT_FALSE(LibLoaded(1));

  EXPECT_EQ(LibFunctionExec("AutoTwice 21"), 42);
  EXPECT_TRUE(LibLoaded(1));
  EXPECT_EQ(EvalQStrValue("autoInits"), 1);

  // A name the library never declares stays unknown; auto-loading it again changes nothing.
  reporter_.clear();
  EXPECT_EQ(LibFunctionExec("Undeclared"), 0);
  EXPECT_TRUE(Reported("Function `Undeclared' not found."));
  LibAutoLoad("vqtestauto: AutoTwice");
  EXPECT_EQ(LibFunctionExec("AutoTwice 4"), 8);
  EXPECT_EQ(EvalQStrValue("autoInits"), 1);
}

// ---- Unloading
// -----------------------------------------------------------------------------------

intptr_t g_refuse = 0;
std::string g_unloading;
intptr_t RefuseUnload(uint32_t, intptr_t data) {
  g_unloading = reinterpret_cast<const char*>(data);
  return g_refuse;
}

TEST_F(LibraryTest, UnloadIsRefusedWhileBusyOrByAHandlerAndReloadRunsInitAgain) {
  Start();
  EXPECT_EQ(LibUnLoad("vqtesta"), 0);  // not registered
  ASSERT_EQ(LibRegister("vqtesta"), 1);
  EXPECT_EQ(LibUnLoad("vqtesta"), 1);  // registered, not initialised
  ASSERT_EQ(LibPreLoad("vqtesta"), 1);
  const int inits = EvalQStrValue("alphaInits");

  EXPECT_EQ(LibFunctionExec("AlphaUnloadSelf"), 0);  // its own function is running
  EXPECT_TRUE(LibLoaded(1));

  HEVENT handler = EventRegisterProc(EVENT_UNLOAD_DLL, EVENT_NORMAL, RefuseUnload);
  g_refuse = 1;
  EXPECT_EQ(LibUnLoad("vqtesta"), 0);
  EXPECT_EQ(g_unloading, Lib("vqtesta"));
  EXPECT_TRUE(LibLoaded(1));
  g_refuse = 0;
  EXPECT_EQ(LibUnLoad(Lib("vqtesta").c_str()), 1);
  EXPECT_FALSE(LibLoaded(1));
  EXPECT_EQ(dlopen(Lib("vqtesta").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "really unloaded";
  EventDeregister(handler);

  // The entry and its declarations stay; the next call loads and initialises it again.
  EXPECT_EQ(LibCount(), 2);
  EXPECT_EQ(LibFunctionExists("AlphaAdd"), 1);
  EXPECT_EQ(LibFunctionExec("AlphaAdd 20, 22"), 42);
  EXPECT_TRUE(LibLoaded(1));
  EXPECT_EQ(EvalQStrValue("alphaInits"), inits + 1);

  // At exit every loaded library is freed.
  ASSERT_EQ(LibPreLoad("vqtestb"), 2);
  LibShutdown();
  for (const char* module : {"vqtesta", "vqtestb"})
    EXPECT_EQ(dlopen(Lib(module).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << module;
}

// ---- Failures
// ------------------------------------------------------------------------------------

TEST_F(LibraryTest, AFileThatIsNoSharedObjectRaises1025) {
  test::WriteFile(temp_.file("bogus.so"), "this is not an ELF file\n");
  chmod(temp_.file("bogus.so").c_str(), 0644);
  StartWith(LibPathSources{temp_.path(), std::nullopt, std::nullopt});
  ErrActivation self;
  int index = 99;
  int caught =
      ErrTry(self, ERR_CLASS_COMMAND, ErrReportAndUnwind, [&] { index = LibPreLoad("bogus"); });
  EXPECT_EQ(caught, ERR_LOAD_LIBRARY);
  EXPECT_TRUE(Reported("Unable to load library."));
  EXPECT_EQ(LibCount(), 2);  // registered, without a module
  EXPECT_FALSE(LibLoaded(1));

  // Ignored, the error lets LibPreLoad answer -1; a call through a prefix raises it again.
  ErrTrap(self, ERR_LOAD_LIBRARY, ErrIgnore);
  EXPECT_EQ(LibPreLoad("bogus"), -1);
  ErrUntrap(self, ERR_LOAD_LIBRARY);
  caught =
      ErrTry(self, ERR_CLASS_COMMAND, ErrUnwindQuietly, [&] { LibFunctionExec("bogus:Anything"); });
  EXPECT_EQ(caught, ERR_LOAD_LIBRARY);
  EXPECT_EQ(CmdDepth(), 0);
}

TEST_F(LibraryTest, AnErrorInsideInitIsTrappedAndTheLibraryStaysInitialised) {
  Start();
  const int index = LibPreLoad("vqtestraise");
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(Reported("Unable to open file."));
  EXPECT_EQ(LibBusy(index), 0);
  EXPECT_EQ(LibInitialising(), 0);
  EXPECT_EQ(LibFunctionExec("RaiseAfter"), 5);
  EXPECT_EQ(LibFunctionExists("RaiseNever"), 0);  // vq_init ended at the error
  EXPECT_EQ(LibPreLoad("vqtestraise"), 1);
  EXPECT_EQ(EvalQStrValue("raiseInits"), 1);  // not run again
}

TEST_F(LibraryTest, AnExceptionFromLibraryCodeIsReportedAndTheLibraryStays) {
  Start();
  EvalStrAdd("throwInInit", 1);
  const int index = LibPreLoad("vqtestthrow");
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(Reported("thrown by vq_init"));
  EXPECT_TRUE(LibLoaded(index));
  EXPECT_EQ(LibInitialising(), 0);

  reporter_.clear();
  EXPECT_EQ(LibFunctionExec("Thrower 1"), 0);
  EXPECT_TRUE(Reported("thrown by Thrower"));
  EXPECT_EQ(LibFunctionExec("ThrowsAnything"), 0);
  EXPECT_TRUE(Reported("\"ThrowsAnything\""));
  EXPECT_EQ(CmdDepth(), 0);
  EXPECT_EQ(LibBusy(index), 0);
  EXPECT_TRUE(LibLoaded(index));
  EXPECT_EQ(LibFunctionExec("Thrower 0"), 1);  // the library still works
}

// ---- The command line and the start-up library
// ---------------------------------------------------

TEST_F(LibraryTest, SavedArguments) {
  SysSaveArguments({"prog", "one.txt", "-g12"});
  EXPECT_EQ(SysQArgc(), 3);
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_STREQ(SysQArgv(0), exe);
  EXPECT_STREQ(SysQArgv(1), "one.txt");
  EXPECT_STREQ(SysQArgv(2), "-g12");
  EXPECT_EQ(SysQArgv(3), nullptr);
  EXPECT_EQ(SysQArgv(-1), nullptr);
  EXPECT_EQ(LibFunctionExec("SysQArgc"), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(LibFunctionExec("SysQArgv 1")), "one.txt");
}

TEST_F(LibraryTest, MissingStartupLibraryIsNoError) {
  StartWith(LibPathSources{temp_.path(), std::nullopt, std::nullopt});
  EXPECT_FALSE(LibLoadStartup());
  EXPECT_TRUE(reporter_.reports().empty());
  EXPECT_EQ(LibCount(), 1);
}

}  // namespace
}  // namespace vq
