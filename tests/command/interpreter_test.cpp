// The command interpreter: resolution (replacement, built-ins, libraries newest to oldest,
// prefixes, remembering), argument conversion by type, ArgCount with its identity rule,
// ArgReturnType, the traps around a call, the frame limit, event command handlers, and the
// exported Lib functions. Library functions come from a fake library table; they are exported
// C functions of this program, as an extension library's would be.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/builtin_table.h"
#include "command/eval.h"
#include "command/event.h"
#include "command/hash.h"
#include "command/interpreter.h"
#include "resources/builtins.h"
#include "support/started.h"
#include "support/test_support.h"
#include "velquill/command.h"
#include "velquill/storage.h"
#include "velquill/system.h"

namespace {

struct Call {
  std::string who;
  int argCount;
  std::vector<intptr_t> slots;
  std::vector<std::string> texts;  // copies of the text slots named by gTextSlots
};
std::vector<Call> gCalls;
// Which of TestRecord's slots are texts: argument texts live only while the call runs.
unsigned gTextSlots = 0;

}  // namespace

// The functions the fake libraries export. Each records its argument slots and what ArgCount
// tells it.
extern "C" {

intptr_t TestRecord(intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  gCalls.push_back({"Record", ArgCount(), {a, b, c, d}, {}});
  for (int i = 0; i < 4; ++i) {
    const intptr_t slot = gCalls.back().slots[i];
    gCalls.back().texts.push_back((gTextSlots >> i) & 1 ? reinterpret_cast<const char*>(slot) : "");
  }
  return 7;
}

intptr_t TestOther(intptr_t a) {
  gCalls.push_back({"Other", ArgCount(), {a}, {}});
  return 8;
}

__attribute__((noinline)) intptr_t TestInner(intptr_t a) {
  gCalls.push_back({"Inner", ArgCount(), {a}, {}});
  return 1;
}

intptr_t TestOuter(intptr_t a) {
  const int mine = ArgCount();
  TestInner(a);  // a direct call: the inner function sees -1
  gCalls.push_back({"Outer", mine, {a}, {}});
  return 2;
}

}  // extern "C"

namespace {
// Helpers asking on behalf of the function they serve: a local one and a C++ one.
__attribute__((noinline)) int AskLocally() {
  return ArgCount();
}
}  // namespace
__attribute__((noinline)) int AskThroughCxxHelper() {
  return ArgCount();
}

extern "C" {

intptr_t TestHelped(intptr_t a) {
  const int local = AskLocally();
  gCalls.push_back({"Helped", local, {a, AskThroughCxxHelper()}, {}});
  return 3;
}

const char* TestText(void) {
  return "some text";
}

intptr_t TestRaiseFile(void) {
  vq::ErrRaise(vq::ERR_OPEN_FILE);
  return 5;
}

intptr_t TestRaiseCommand(void) {
  vq::ErrRaise(vq::ERR_BAD_PATTERN);
  return 5;
}

intptr_t TestNest(intptr_t n) {
  gCalls.push_back({"Nest", vq::CmdDepth(), {n}, {}});
  LibFunctionExec("TestNest");
  return n;
}

// An extension's function that clears flags and inserts counted bytes from its own code while it
// runs by name: the setters' argument is given and the count is taken as it is, whatever the
// outer call was given.
intptr_t TestClearsFlags(void) {
  BufSetReadOnly(0);
  BufInsertStrN("a\0b", 3);
  BufSetModified(0);
  SysSetUserFlags(0);
  return 1;
}

intptr_t TestRunsOriginal(intptr_t a) {
  gCalls.push_back({"Replacement", ArgCount(), {a}, {}});
  return LibFunctionExecOrig("TestOther 5");
}

}  // extern "C"

namespace vq {
namespace {

struct FakeExport {
  std::string name;
  int count;
  uint8_t result;
  std::vector<uint8_t> codes;
  void* proc;
};

struct FakeLib {
  std::string module;
  bool initialised = false;
  int busy = 0;
  int loads = 0;
  std::vector<FakeExport> exports;
};

class FakeLibraries final : public LibraryTable {
 public:
  FakeLibraries() { libs.push_back({"Built-Ins", true, 0, 0, {}}); }
  int Add(const std::string& module) {
    libs.push_back({module, false, 0, 0, {}});
    return static_cast<int>(libs.size() - 1);
  }
  void Export(int lib, const std::string& name, void* proc, uint8_t result,
              std::vector<uint8_t> codes) {
    libs[lib].exports.push_back(
        {name, static_cast<int>(codes.size()), result, std::move(codes), proc});
  }

  int Count() override { return static_cast<int>(libs.size()); }
  int FindOrRegister(const char* name) override {
    for (size_t j = 1; j < libs.size(); ++j)
      if (strcasecmp(libs[j].module.c_str(), name) == 0) return static_cast<int>(j);
    return -1;
  }
  bool Initialised(int index) override { return libs[index].initialised; }
  int Prepare(int index) override {
    if (!libs[index].initialised) {
      libs[index].initialised = true;
      ++libs[index].loads;
    }
    return index;
  }
  bool FindExport(int index, const char* name, LibExportInfo* out) override {
    for (const FakeExport& e : libs[index].exports) {
      if (strcasecmp(e.name.c_str(), name) == 0) {
        *out = {e.name.c_str(), e.count, e.result, e.codes.data()};
        return true;
      }
    }
    return false;
  }
  void* Procedure(int index, const char* exportName) override {
    for (const FakeExport& e : libs[index].exports)
      if (e.name == exportName) return e.proc;
    return nullptr;
  }
  void AddBusy(int index, int delta) override {
    libs[index].busy += delta;
    maxBusy = std::max(maxBusy, libs[index].busy);
  }
  void ExportNames(int index, std::vector<std::string>& names) override {
    for (const FakeExport& e : libs[index].exports) names.push_back(e.name);
  }

  std::vector<FakeLib> libs;
  int maxBusy = 0;
};

void* P(auto fn) {
  return reinterpret_cast<void*>(fn);
}

class InterpreterTest : public test::TrapFixture {
 protected:
  InterpreterTest() {
    LibSetTable(&libs_);
    gCalls.clear();
    gTextSlots = 0;
  }
  ~InterpreterTest() override { LibSetTable(nullptr); }

  // One library "one" with TestRecord declared with these parameter codes.
  int RecordWith(std::vector<uint8_t> codes) {
    const int lib = libs_.Add("one");
    libs_.Export(lib, "TestRecord", P(TestRecord), ID_INT, std::move(codes));
    return lib;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& r : reporter_.reports()) texts.push_back(r.text);
    return texts;
  }

  FakeLibraries libs_;
  test::Started started_{kStartInterpreter | kStartEvents};
};

TEST_F(InterpreterTest, ArgumentsFollowTheGrammarAndCountWhatWasGiven) {
  RecordWith({ID_INT, ID_INT, ID_INT, ID_INT});
  struct Row {
    const char* command;
    int count;
    std::vector<intptr_t> slots;
  };
  const Row rows[] = {
      {"TestRecord", 0, {0, 0, 0, 0}},
      {"TestRecord 3", 1, {3, 0, 0, 0}},
      {"TestRecord(3)", 1, {3, 0, 0, 0}},
      {"TestRecord=3", 1, {3, 0, 0, 0}},
      {"TestRecord (3)", 0, {0, 0, 0, 0}},  // the argument starts with '(': nothing supplied
      {"TestRecord 1, 2", 2, {1, 2, 0, 0}},
      {"TestRecord(1,2)", 2, {1, 2, 0, 0}},
      {"TestRecord 1 , 2", 3, {1, 0, 2, 0}},        // a blank before the comma: an empty argument
      {"TestRecord 1 2 3 4 5 6", 4, {1, 2, 3, 4}},  // surplus ignored
      {"testrecord -1, 2*3+1, 1<<4|1, \\t", 4, {-1, 7, 17, 9}},
      {"TestRecord MARK_GLOBAL|3, TRUE, undefined_name, 0x1F", 4, {0x2003, 1, 0, 31}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    gCalls.clear();
    EXPECT_EQ(LibFunctionExec(row.command), 7);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].argCount, row.count);
    EXPECT_EQ(gCalls[0].slots, row.slots);
  }
  EXPECT_EQ(ArgReturnType(), ID_INT);
  EXPECT_TRUE(reporter_.reports().empty());
}

TEST_F(InterpreterTest, ArgumentsConvertByTheirTypeCodes) {
  RecordWith({ID_DWORD, ID_LONG, ID_STRING, ID_WORD});
  gTextSlots = 0b0100;
  EXPECT_EQ(LibFunctionExec("TestRecord -1, -1, plain\\ text, 0x12345"), 7);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].slots[0], intptr_t{0xFFFFFFFF});  // unsigned: zero-extended
  EXPECT_EQ(gCalls[0].slots[1], -1);                    // signed: sign-extended
  EXPECT_EQ(gCalls[0].texts[2], "plain\\ text");        // unquoted keeps its backslashes
  EXPECT_EQ(gCalls[0].slots[3] & 0xFFFF, 0x2345);

  // Quoted arguments for DWORD and LONG pass the text; for WORD the text is evaluated.
  gCalls.clear();
  gTextSlots = 0b0111;
  EXPECT_EQ(LibFunctionExec("TestRecord \"MARK_GLOBAL\", 'a b', \"say \\\"x\\\"\", 'MARK_GLOBAL'"),
            7);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].texts[0], "MARK_GLOBAL");
  EXPECT_EQ(gCalls[0].texts[1], "a b");
  EXPECT_EQ(gCalls[0].texts[2], "say \"x\"");
  EXPECT_EQ(gCalls[0].slots[3], 0x2000);

  // Missing string arguments are empty strings, missing numbers 0.
  gCalls.clear();
  gTextSlots = 0b0100;
  EXPECT_EQ(LibFunctionExec("TestRecord 5"), 7);
  EXPECT_EQ(gCalls[0].argCount, 1);
  EXPECT_EQ(gCalls[0].slots[1], 0);
  EXPECT_EQ(gCalls[0].texts[2], "");
}

TEST_F(InterpreterTest, OneStringTakesTheRestVerbatim) {
  RecordWith({ID_INT, ID_ONESTRING, ID_STRING});
  gTextSlots = 0b0110;
  EXPECT_EQ(LibFunctionExec("TestRecord 1,   \"a\", b , 'c' (d)  "), 7);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].argCount, 2);
  EXPECT_EQ(gCalls[0].texts[1], "\"a\", b , 'c' (d)  ");
  EXPECT_EQ(gCalls[0].texts[2], "");

  gCalls.clear();
  EXPECT_EQ(LibFunctionExec("TestRecord 1"), 7);
  EXPECT_EQ(gCalls[0].argCount, 1);
  EXPECT_EQ(gCalls[0].texts[1], "");
}

TEST_F(InterpreterTest, BadParameterTypeAndUnclosedQuoteReachTheCallersTraps) {
  RecordWith({ID_INT, ID_VOID});
  ErrActivation self;
  EXPECT_EQ(ErrTry(self, ERR_CLASS_COMMAND, ErrUnwindQuietly,
                   [&] { LibFunctionExec("TestRecord 1, 2"); }),
            ERR_UNKNOWN_PARAMETER_TYPE);
  EXPECT_EQ(ErrTry(self, ERR_CLASS_COMMAND, ErrUnwindQuietly,
                   [&] { LibFunctionExec("TestRecord 'open"); }),
            ERR_UNCLOSED_QUOTE);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(CmdDepth(), 0);  // the frame was torn down on the way out
  EXPECT_EQ(libs_.libs[1].busy, 0);
}

TEST_F(InterpreterTest, FileErrorsAreTrappedAroundTheCall) {
  const int lib = libs_.Add("one");
  libs_.Export(lib, "TestRaiseFile", P(TestRaiseFile), ID_INT, {});
  libs_.Export(lib, "TestRaiseCommand", P(TestRaiseCommand), ID_INT, {});
  EXPECT_EQ(LibFunctionExec("TestRaiseFile"), 0);
  ASSERT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(reporter_.reports()[0].kind, ReportKind::kWarning);
  EXPECT_EQ(reporter_.reports()[0].code, ERR_OPEN_FILE);
  EXPECT_EQ(CmdDepth(), 0);
  EXPECT_EQ(libs_.libs[lib].busy, 0);

  // A command error is not the interpreter's: it reaches the caller.
  ErrActivation self;
  EXPECT_EQ(ErrTry(self, ERR_CLASS_COMMAND, ErrUnwindQuietly,
                   [&] { LibFunctionExec("TestRaiseCommand"); }),
            ERR_BAD_PATTERN);
  EXPECT_EQ(CmdDepth(), 0);
}

TEST_F(InterpreterTest, ArgCountAnswersOnlyTheInvokedFunction) {
  const int lib = libs_.Add("one");
  libs_.Export(lib, "TestOuter", P(TestOuter), ID_INT, {ID_INT});
  EXPECT_EQ(LibFunctionExec("TestOuter 4"), 2);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].who, "Inner");
  EXPECT_EQ(gCalls[0].argCount, -1);
  EXPECT_EQ(gCalls[1].who, "Outer");
  EXPECT_EQ(gCalls[1].argCount, 1);

  // Helpers that are not exported C functions ask for the function they serve.
  libs_.Export(lib, "TestHelped", P(TestHelped), ID_INT, {ID_INT});
  gCalls.clear();
  EXPECT_EQ(LibFunctionExec("TestHelped 4"), 3);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].argCount, 1);
  EXPECT_EQ(gCalls[0].slots[1], 1);

  // Called directly by code, outside any interpreter call.
  gCalls.clear();
  TestOuter(1);
  EXPECT_EQ(gCalls[1].argCount, -1);
  EXPECT_EQ(ArgCount(), -1);
}

TEST_F(InterpreterTest, SettersCalledFromCodeInsideACallByNameTakeTheirArgument) {
  test::Started buffers{kStartBuffers};
  BufSetCurrentBuffer(BufCreate("flags", nullptr, 0));
  const int lib = libs_.Add("one");
  libs_.Export(lib, "TestClearsFlags", P(TestClearsFlags), ID_INT, {});

  // By name, a missing argument means "on"; a given one is taken.
  EXPECT_EQ(LibFunctionExec("BufSetReadOnly 0"), 0);
  EXPECT_EQ(BufQIsReadOnly(), 0);
  LibFunctionExec("BufSetReadOnly");
  EXPECT_EQ(BufQIsReadOnly(), 1);

  BufSetModified(1);
  SysSetUserFlags(0x30);
  BufSetReadOnly(1);
  EXPECT_EQ(LibFunctionExec("TestClearsFlags"), 1);
  EXPECT_EQ(BufQIsReadOnly(), 0);
  EXPECT_EQ(BufQModified(), 0);
  EXPECT_EQ(SysQUserFlags(), 0u);
  EXPECT_EQ(BufQOffset(), 3);  // the NUL and the byte after it went in too
}

TEST_F(InterpreterTest, UnknownFunctionsAreReportedByName) {
  EXPECT_EQ(LibFunctionExec("NoSuchFunction 1, 2"), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Function `NoSuchFunction' not found."});
  EXPECT_EQ(reporter_.reports()[0].kind, ReportKind::kMessage);
  // Null and empty strings fail silently.
  EXPECT_EQ(LibFunctionExec(nullptr), 0);
  EXPECT_EQ(LibFunctionExec(""), 0);
  EXPECT_EQ(reporter_.reports().size(), 1u);

  // A name known only by name (not yet declared) is not callable.
  const int lib = libs_.Add("one");
  libs_.libs[lib].exports.push_back({"TestLater", -1, ID_VOID, {}, P(TestOther)});
  EXPECT_EQ(LibFunctionExec("TestLater"), 0);
  EXPECT_EQ(Messages().back(), "Function `TestLater' not found.");
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(InterpreterTest, BuiltInsRunByNameWithoutRegardToCase) {
  EXPECT_EQ(LibFunctionExec("EvalStrAdd counter, 6*7"), 1);
  EXPECT_EQ(LibFunctionExec("evalqstrvalue counter"), 42);
  EXPECT_EQ(LibFunctionExec("EVALQSTRVALUE counter"), 42);
  EXPECT_EQ(ArgReturnType(), ID_LONG);
  EXPECT_EQ(LibFunctionExists("evalqstrdefined"), 1);

  // A library exporting a built-in's name does not take it over.
  const int lib = libs_.Add("one");
  libs_.Export(lib, "EvalQStrValue", P(TestOther), ID_INT, {ID_INT});
  EXPECT_EQ(LibFunctionExec("EvalQStrValue counter"), 42);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(InterpreterTest, LibrariesAreSearchedNewestFirstAndRemembered) {
  const int one = libs_.Add("one");
  const int two = libs_.Add("two");
  libs_.Export(one, "TestFunc", P(TestRecord), ID_INT, {ID_INT});
  libs_.Export(two, "testfunc", P(TestOther), ID_INT, {ID_INT});

  EXPECT_EQ(LibFunctionExec("TestFunc 1"), 8);  // the newest library wins
  EXPECT_EQ(libs_.libs[two].loads, 1);
  EXPECT_EQ(libs_.libs[one].loads, 0);
  EXPECT_EQ(LibFunctionExec("one:TestFunc 1"), 7);  // a prefix starts the search there
  EXPECT_EQ(LibFunctionExec(" two : TestFunc 1"), 8);
  EXPECT_EQ(libs_.maxBusy, 1);
  EXPECT_EQ(libs_.libs[two].busy, 0);

  // A record remembers where its function was found: a newer library does not change it.
  CmdRecord* rec = CmdParse("TestFunc 1");
  EXPECT_EQ(rec->library, two);
  const int three = libs_.Add("three");
  libs_.Export(three, "TestFunc", P(TestRecord), ID_INT, {ID_INT});
  EXPECT_EQ(LibFunctionExec("TestFunc 1"), 8);
  EXPECT_EQ(LibFunctionExec("TestFunc  1"), 7);  // a new string searches from the newest
  CmdRelease(rec);

  // A prefix never reaches the built-ins.
  EXPECT_EQ(LibFunctionExec("two:EvalQStrValue TRUE"), 0);
  EXPECT_EQ(Messages().back(), "Function `EvalQStrValue' not found.");
  EXPECT_EQ(LibFunctionExists("two:EvalQStrValue"), 0);
  EXPECT_EQ(LibFunctionExists("one:TestFunc"), 1);
  EXPECT_EQ(LibFunctionExists("nolib:TestFunc"), 0);
}

TEST_F(InterpreterTest, ReplacementRedirectsAndOrigBypasses) {
  const int lib = libs_.Add("one");
  libs_.Export(lib, "TestOther", P(TestOther), ID_INT, {ID_INT});
  libs_.Export(lib, "TestRunsOriginal", P(TestRunsOriginal), ID_INT, {ID_INT});

  EXPECT_EQ(LibFunctionReplace("testother", "TestRunsOriginal"), 1);
  EXPECT_STREQ(LibQReplacement("TESTOTHER"), "TestRunsOriginal");
  EXPECT_EQ(LibFunctionExec("TestOther 3"), 8);  // the replacement ran, and ran the original
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].who, "Replacement");
  EXPECT_EQ(gCalls[0].argCount, 1);
  EXPECT_EQ(gCalls[0].slots[0], 3);
  EXPECT_EQ(gCalls[1].who, "Other");
  EXPECT_EQ(gCalls[1].slots[0], 5);

  // Replacing a built-in; the original stays reachable.
  EXPECT_EQ(LibFunctionReplace("EvalQStrValue", "TestOther"), 1);
  gCalls.clear();
  EXPECT_EQ(LibFunctionExec("EvalQStrValue 9"), 8);
  EXPECT_EQ(LibFunctionExecOrig("EvalQStrValue TRUE"), 1);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].slots[0], 9);

  // Overwriting; null arguments; a call by name without an argument asks for nothing.
  EXPECT_EQ(LibFunctionReplace("EvalQStrValue", "Elsewhere"), 1);
  EXPECT_STREQ(LibQReplacement("evalqstrvalue"), "Elsewhere");
  EXPECT_EQ(LibFunctionReplace(nullptr, "x"), 0);
  EXPECT_EQ(LibFunctionReplace("x", nullptr), 0);
  EXPECT_EQ(LibQReplacement("nothing"), nullptr);
  EXPECT_EQ(LibFunctionExec("LibQReplacement"), 0);
  EXPECT_EQ(ArgReturnType(), ID_STRING);
  EXPECT_STREQ(reinterpret_cast<const char*>(LibFunctionExec("LibQReplacement TestOther")),
               "TestRunsOriginal");
}

TEST_F(InterpreterTest, ReturnTypesAndArgumentArrays) {
  const int lib = libs_.Add("one");
  libs_.Export(lib, "TestText", P(TestText), ID_STRING, {});
  libs_.Export(lib, "TestRecord", P(TestRecord), ID_VOID, {ID_INT, ID_STRING, ID_INT});
  EXPECT_STREQ(reinterpret_cast<const char*>(LibFunctionExec("TestText")), "some text");
  EXPECT_EQ(ArgReturnType(), ID_STRING);
  EXPECT_EQ(LibFunctionExec("TestRecord"), 0);  // a void result is 0
  EXPECT_EQ(ArgReturnType(), ID_VOID);

  // Values pass as they are; fewer values than parameters leave 0.
  gCalls.clear();
  const intptr_t values[] = {-5, 0x1234, 9, 10};
  EXPECT_EQ(LibFunctionExecArgs("testrecord", 2, values), 0);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].argCount, 2);
  EXPECT_EQ((std::vector<intptr_t>{-5, 0x1234, 0}),
            std::vector<intptr_t>(gCalls[0].slots.begin(), gCalls[0].slots.begin() + 3));
  EXPECT_EQ(LibFunctionExecArgs("TestRecord", 0, nullptr), 0);
  EXPECT_EQ(gCalls.back().argCount, 0);
  EXPECT_EQ(LibFunctionExecArgs(nullptr, 1, values), 0);
  EXPECT_EQ(CmdCacheSize(), 2u);  // "TestText" and "TestRecord": argument arrays are not cached
}

TEST_F(InterpreterTest, NestingStopsAtTheFrameLimit) {
  const int lib = libs_.Add("one");
  libs_.Export(lib, "TestNest", P(TestNest), ID_INT, {ID_INT});
  EXPECT_EQ(LibFunctionExec("TestNest 1"), 1);
  ASSERT_EQ(gCalls.size(), 19u);
  EXPECT_EQ(gCalls.back().argCount, 19);  // the depth seen by the innermost call
  EXPECT_EQ(CmdDepth(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Commands are nested too deeply."});
}

TEST_F(InterpreterTest, ExistsReleasesWhatItParsed) {
  EXPECT_EQ(LibFunctionExists("EvalQStrValue x"), 1);
  EXPECT_EQ(LibFunctionExists("Nothing here"), 0);
  EXPECT_EQ(LibFunctionExists(""), 0);
  EXPECT_EQ(LibFunctionExists(nullptr), 0);
  EXPECT_EQ(CmdCacheSize(), 0u);
  EXPECT_TRUE(reporter_.reports().empty());  // resolving without executing says nothing
}

TEST_F(InterpreterTest, EventCommandsRunWithTheEventAndItsData) {
  const int lib = libs_.Add("one");
  libs_.Export(lib, "TestRecord", P(TestRecord), ID_INT, {ID_INT, ID_INT, ID_INT});
  HEVENT handler = EventRegister(0x500, EVENT_NORMAL, "TestRecord 1, 2, 3");
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(EventTrigger(0x500, 0x77), 7);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].argCount, 2);
  EXPECT_EQ((std::vector<intptr_t>{0x500, 0x77, 0, 0}), gCalls[0].slots);

  EXPECT_EQ(CmdCacheSize(), 1u);
  EXPECT_EQ(EventDeregister(handler), 0);
  EXPECT_EQ(CmdCacheSize(), 0u);  // the handler's reference was given back

  EXPECT_EQ(EventRegister(0x500, EVENT_NORMAL, ""), nullptr);
  ASSERT_NE(EventRegister(0x501, EVENT_ONLY | EVENT_PERMANENT, "TestRecord"), nullptr);
  EXPECT_EQ(EventRegister(0x501, EVENT_ONLY, "TestRecord 9"), nullptr);  // refused
  EXPECT_EQ(CmdCacheSize(), 1u);  // the refused registration released its record
}

TEST_F(InterpreterTest, CallableNamesEnumerateBuiltInsThenLibraries) {
  const int lib = libs_.Add("one");
  libs_.Export(lib, "EvalQMine", P(TestOther), ID_INT, {ID_INT});
  std::vector<std::string> names;
  for (const char* n = HashFindFirst(nullptr, "evalq"); n; n = HashFindNext()) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"evalqstrdefined", "evalqstrvalue", "EvalQMine"}));

  // Run by name, the enumeration needs both of its arguments.
  libs_.Export(lib, "HashFindFirst", P(HashFindFirst), ID_STRING, {ID_LPVOID, ID_STRING});
  EXPECT_EQ(LibFunctionExec("HashFindFirst 0"), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(LibFunctionExec("HashFindFirst 0, libfunctionexi")),
               "libfunctionexists");
}

TEST_F(InterpreterTest, TheBuiltInTablesAgree) {
  ASSERT_GT(BuiltInCount(), 0u);
  EXPECT_EQ(BuiltInCount(), kBuiltInTableCount);
  EXPECT_EQ(BuiltInCount(), resources::kBuiltInCount);
  EXPECT_TRUE(reporter_.reports().empty());  // no size mismatch at start-up
  for (size_t i = 0; i < BuiltInCount(); ++i) {
    const std::string name = BuiltInName(i);
    EXPECT_EQ(BuiltInFind(name.c_str()), static_cast<int>(i)) << name;
    if (i > 0) {
      EXPECT_LT(std::string(BuiltInName(i - 1)), name);
    }
  }
  EXPECT_EQ(BuiltInFind("LIBFUNCTIONEXEC"), BuiltInFind("libfunctionexec"));
  EXPECT_EQ(BuiltInFind("libfunctionexecargs"), -1);  // for extension code only
  EXPECT_EQ(BuiltInFind("argcount"), -1);
  EXPECT_EQ(BuiltInFind("hashfindfirst"), -1);
  const int exec = BuiltInFind("BufReadStr");
  ASSERT_GE(exec, 0);
  EXPECT_EQ(BuiltInResult(exec), ID_STRING);
  EXPECT_EQ(BuiltInParams(exec), std::vector<uint8_t>{ID_INT});
}

}  // namespace
}  // namespace vq
