// Batch mode end to end: the built program runs command scripts against real files, prints the
// results with -p, reports on standard error where each message arose, and tells success (0),
// failure (1) and bad usage (2) apart by its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/batch_fixture.h"

namespace vq {
namespace {

TEST_F(BatchTest, AScriptRunsOnARealFileAndPrintsResults) {
  const std::string text = "alpha beta\nsecond line\n";
  test::WriteFile(dir_.file("notes.txt"), text);
  test::WriteFile(dir_.file("other.txt"), "zzz\n");
  test::WriteFile(dir_.file("script"),
                  "# counting\n"
                  "\n"
                  "BufReadStr 5\n"
                  "   # an indented comment\n"
                  "BufQLineLength\n"
                  "# an argument with parentheses is quoted\n"
                  "EvalStrAdd total, '(3+4)*2'\n"
                  "evalqstrvalue total\n"
                  "EventTriggerQueuedEvents\n"
                  "LibQReplacement nothing\n"
                  "LibFunctionExists \"BufReadStr 1\"\n");
  const Outcome r = Run({"--batch", "-p", "-c", "BufReadChar", "-c", "EvalQStrValue TRUE", "-f",
                         "script", "notes.txt", "other.txt"});
  EXPECT_EQ(r.status, 0);
  // 'a', TRUE, the first five bytes, the line length, the definition, its value, an empty line
  // for a void result and one for no string, and the existence test.
  EXPECT_EQ(r.out, "97\n1\nalpha\n10\n1\n14\n\n\n1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(dir_.file("notes.txt")), text);  // nothing was saved
}

TEST_F(BatchTest, CommandsEditBuffersWithoutSavingThem) {
  const std::string text = "first line\nsecond\n";
  test::WriteFile(dir_.file("a.txt"), text);
  test::WriteFile(dir_.file("b.txt"), "bee\n");
  const Outcome r = Run({"--batch", "-p",
                         "-c",      "BufQCurrentLine",
                         "-c",      "BufInsertStr 'new '",
                         "-c",      "BufInsertChar 48",
                         "-c",      "BufQCurrentCol",
                         "-c",      "BufReadStr 5",
                         "-c",      "BufQModified",
                         "-c",      "BufQBufferCount",
                         "-c",      "BufEnumerate \"EvalStrAdd visited, visited+1\"",
                         "-c",      "EvalQStrValue visited",
                         "-c",      "BufQFilename",
                         "a.txt",   "b.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1\n0\n0\n6\nfirst\n1\n2\n1\n2\n" + dir_.file("a.txt") + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(dir_.file("a.txt")), text);
  EXPECT_EQ(test::ReadFile(dir_.file("b.txt")), "bee\n");
}

TEST_F(BatchTest, MissingArgumentsTakeTheFunctionsDefaults) {
  test::WriteFile(dir_.file("a.txt"), "first line\n");
  const Outcome r = Run({"--batch", "-p", "-c", "BufSetMaxTabCol 50", "-c", "BufQMaxTabCol", "-c",
                         "BufSetMaxTabCol", "-c", "BufQMaxTabCol", "-c", "BufDelChar 2", "-c",
                         "BufReadStr 4", "-c", "BufDelChar", "-c", "BufReadStr 4", "a.txt"});
  EXPECT_EQ(r.status, 0);
  // Without an argument the tab limit goes back to 200 and one character is deleted.
  EXPECT_EQ(r.out, "1\n50\n1\n200\n0\nrst \n0\nst l\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(BatchTest, ANewFileIsWrittenOnlyWhenACommandSavesIt) {
  const Outcome r = Run({"--batch", "-p", "-c", "BufQBufferCount", "-c", "BufInsertStr 'hello'",
                         "new.txt", "kept.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2\n0\n");  // names of files not there yet give empty buffers
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("new.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("kept.txt")));

  const Outcome saved =
      Run({"--batch", "-p", "-c", "BufInsertStr 'hello'", "-c", "BufWrite", "new.txt"});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.out, "0\n0\n");
  EXPECT_EQ(test::ReadFile(dir_.file("new.txt")), "hello");
}

TEST_F(BatchTest, SysExitAndSysQuitEndTheRunWithTheirCode) {
  test::WriteFile(dir_.file("m.txt"), "m\n");
  // The commands after the exit do not run; No answers the modified-buffer question.
  EXPECT_EQ(Run({"--batch", "-c", "SysExit 5", "-c", "BufWrite"}).status, 5);
  EXPECT_EQ(Run({"--batch", "-c", "BufInsertStr 'x'", "-c", "SysQuit 3", "-c", "BufWrite", "m.txt"})
                .status,
            3);
  EXPECT_EQ(test::ReadFile(dir_.file("m.txt")), "m\n");
}

TEST_F(BatchTest, EachCommandIsOneUndoStep) {
  test::WriteFile(dir_.file("u.txt"), "abc\n");
  const Outcome r = Run({"--batch", "-p", "-c", "BufInsertStr 'xy'", "-c", "BufInsertChar 48", "-c",
                         "BufUndo", "-c", "BufQCurrentCol", "-c", "BufUndo", "-c", "BufQCurrentCol",
                         "-c", "BufRedo", "-c", "BufQCurrentCol", "u.txt"});
  EXPECT_EQ(r.status, 0);
  // The undo takes back the character alone, then the string; the redo brings the string back.
  EXPECT_EQ(r.out, "0\n0\n0\n3\n0\n1\n0\n3\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(dir_.file("u.txt")), "abc\n");
}

// Scripts of marks, selections, scraps and undo leave exactly these bytes in the file they write.
TEST_F(BatchTest, SelectionAndScrapScriptsWriteExactBytes) {
  struct Case {
    const char* name;
    std::string original;
    std::vector<std::string> script;
    const char* output;  // the file the script writes
    std::string want;
  };
  const std::string mixed =
      "int main() {\r\n\treturn 0;\r\n}\r\n// \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\r\n";
  std::vector<std::string> everyEdit = {
      "MovAbs 2 2",
      "MarkBeginSel SELECTION_COLUMN",
      "MovAbs 3 4",
      "BufCutToScrap",
      "MovAbs 4 9",
      "BufInsertScrap",
      "MovAbs 1 1",
      "MarkBeginSel SELECTION_LINE",
      "BufCopyToScrap",
      "MovEOF",
      "BufInsertScrap",
      "BufInsertStr 'typed \xE2\x82\xAC'",
      "BufInsertChar 65",
      "MovAbs 1 5",
      "MarkBeginSel",
      "MovAbs 2 1",
      "BufDelSelection",
      "BufDelLine 1",
      "MovAbs 1 30",
      "BufInsertStr 'in virtual space'",
      "MarkBeginSel SELECTION_INCLUSIVE",
      "MovDown 1",
      "ClipboardCut",
      "ClipboardPaste",
      "ClipboardPaste",
  };
  for (int i = 0; i < 40; ++i) everyEdit.push_back("BufUndo");
  everyEdit.push_back("BufWriteFile 'out.txt'");
  const Case cases[] = {
      {"a column block cut and pasted elsewhere",
       "abcdef\r\nghijkl\r\nmnopqr\r\nstu\r\n",
       {"MovAbs 1 2", "MarkBeginSel SELECTION_COLUMN", "MovAbs 3 3", "BufCutToScrap", "MovAbs 2 6",
        "BufInsertScrap", "BufWrite"},
       "f.txt",
       // The short last line is filled as the buffer fills virtual space: a tab to the stop at
       // column 5, then a blank.
       "adef\r\ngjkl bc\r\nmpqr hi\r\nstu\t no\r\n"},
      {"a line selection copied three times to the end",
       "one\ntwo\nthree\n",
       {"MarkBeginSel SELECTION_LINE", "MovDown 1", "BufCopyToScrap", "MovEOF", "BufInsertScrap",
        "BufInsertScrap", "BufInsertScrap", "BufWrite"},
       "f.txt",
       "one\ntwo\nthree\none\ntwo\none\ntwo\none\ntwo\n"},
      {"every edit undone", mixed, everyEdit, "out.txt", mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir_.file("f.txt"), c.original);
    std::string script;
    for (const std::string& line : c.script) script += line + "\n";
    test::WriteFile(dir_.file("script"), script);
    const Outcome r = Run({"--batch", "-f", "script", "f.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::ReadFile(dir_.file(c.output)), c.want);
  }
}

TEST_F(BatchTest, MessagesAndErrorsGoToStandardError) {
  test::WriteFile(dir_.file("a.txt"), "x\n");
  const Outcome r = Run({"--batch", "-p", "--keep-going", "-c", "NoSuchFunction 1", "-c",
                         "EvalQStrValue 'unclosed", "-c", "BufReadChar", "a.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n\n120\n");  // a failed command prints an empty line
  EXPECT_EQ(r.err,
            "command 1: error: Function `NoSuchFunction' not found.\n"
            "command 2: error: String specified without closing quote.\n");
}

TEST_F(BatchTest, WithoutPrintNothingGoesToStandardOutput) {
  const Outcome r = Run({"--batch", "-c", "EvalQStrValue TRUE", "-c", "LibQReplacement x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST_F(BatchTest, UsageAndStartUpFailures) {
  struct Row {
    std::vector<std::string> args;
    int status;
    const char* inOut;  // expected in standard output, or null
    const char* inErr;  // expected in standard error, or null
  };
  const Row rows[] = {
      {{"--help"}, 0, "velquill --batch [-p] [--keep-going] [-c COMMAND]...", nullptr},
      {{"--version"}, 0, "velquill", nullptr},
      {{"-m"}, 1, nullptr, "the editor needs a terminal"},
      {{"-x"}, 2, nullptr, "unknown option -x"},
      {{"--batch", "-c"}, 2, nullptr, "option -c needs an argument"},
      {{"--batch", "-x"}, 2, nullptr, "unknown option -x"},
      {{"--batch", "-f", "a", "-f", "b"}, 2, nullptr, "only one -f SCRIPT"},
      {{"--batch", "-f", "no-such-script"}, 1, nullptr, "no-such-script: error: No such file"},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& a : row.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const Outcome r = Run(row.args);
    EXPECT_EQ(r.status, row.status);
    if (row.inOut) {
      EXPECT_NE(r.out.find(row.inOut), std::string::npos) << r.out;
    }
    if (row.inErr) {
      EXPECT_NE(r.err.find(row.inErr), std::string::npos) << r.err;
    }
    if (row.status == 2) {
      // One line that names the fault and points to the help.
      EXPECT_NE(r.err.find("(see velquill --help)\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
  }
}

// --help-function NAME prints the built-in's parameters and sentence, whatever the case of NAME.
TEST_F(BatchTest, HelpFunctionShowsOneBuiltIn) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
    const char* inErr;
  };
  const std::string assign = "KmapAssign(string keys, string command) -> int\nBinds the key ";
  const Row rows[] = {
      {{"--help-function", "KmapAssign"}, 0, assign, ""},
      {{"--help-function", "kMAPaSSIGN"}, 0, assign, ""},
      {{"--help-function=bufclear"}, 0, "BufClear() -> void\nEmpties the current buffer", ""},
      {{"--help-function", "NoSuchThing"},
       2,
       "",
       "no built-in function is called \"NoSuchThing\"\n"},
      {{"--help-function", "kmapqb"},
       2,
       "",
       "\"kmapqb\"; did you mean KmapQBinding, KmapQBufferLocal\n"},
      {{"--help-function", "Kmap\x1b[2J"}, 2, "", "called \"Kmap?[2J\""},
      {{"--help-function"}, 2, "", "option --help-function needs a function name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    const Outcome r = Run(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out.substr(0, row.out.size()), row.out);
    if (row.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(row.inErr), std::string::npos) << r.err;
    }
  }
  EXPECT_NE(Run({"--help"}).out.find("velquill --help-function NAME"), std::string::npos);
}

TEST_F(BatchTest, AScriptFromStandardInput) {
  test::WriteFile(dir_.file("a.txt"), "abc\n");
  test::WriteFile(dir_.file("in.vq"), "BufReadChar\n# comment\nNope\n");
  const Outcome r = Run({"--batch", "-p", "-f", "-", "a.txt"}, dir_.file("in.vq"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "97\n\n");
  EXPECT_EQ(r.err, "<stdin>:3: error: Function `Nope' not found.\n");
}

TEST_F(BatchTest, OptionsEndAtDoubleDash) {
  test::WriteFile(dir_.file("-p"), "dash\n");
  const Outcome r = Run({"--batch", "-p", "-c", "BufReadStr 4", "--", "-p"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "dash\n");
}

// Batch invocations as scripts use them: the arguments, what standard output holds, a pattern for
// standard error, the exit status, and the bytes of the files afterwards (nullopt: no such file).
// Every case starts from a.txt = "alpha\nbeta\ngamma\n" and an empty directory sub/.
TEST_F(BatchTest, InvocationsTable) {
  const std::string a = "alpha\nbeta\ngamma\n";
  using Files = std::map<std::string, std::optional<std::string>>;
  struct Row {
    std::vector<std::string> args;
    std::string out;
    std::string err;  // regular expression for all of standard error
    int status;
    Files after;
  };
  const std::string path = dir_.file("");  // with its trailing '/'
  const Row rows[] = {
      // Everything works.
      {{"--batch", "-p", "-c", "BufQCurrentLine", "a.txt"}, "1\n", "", 0, {{"a.txt", a}}},
      {{"--batch", "-c", "BufInsertStr 'new '", "-c", "BufWrite", "a.txt"},
       "",
       "",
       0,
       {{"a.txt", "new " + a}}},
      // The first failure ends the run: nothing after it runs, nothing is saved.
      {{"--batch", "-p", "-c", "Foo 1", "-c", "BufInsertStr 'x'", "-c", "BufWrite", "a.txt"},
       "\n",
       "^command 1: error: Function `Foo' not found\\.\n$",
       1,
       {{"a.txt", a}}},
      // --keep-going runs on; the status still says that something failed.
      {{"--batch", "-p", "--keep-going", "-c", "Foo", "-c", "BufInsertStr 'x'", "-c", "BufWrite",
        "a.txt"},
       "\n0\n0\n",
       "^command 1: error: Function `Foo' not found\\.\n$",
       1,
       {{"a.txt", "x" + a}}},
      // A syntax error.
      {{"--batch", "-p", "-c", "BufInsertStr 'x", "-c", "BufWrite", "a.txt"},
       "\n",
       "^command 1: error: String specified without closing quote\\.\n$",
       1,
       {{"a.txt", a}}},
      {{"--batch", "-p", "-c", ",", "a.txt"},
       "\n",
       "^command 1: error: Not a command: \",\"\\.\n$",
       1,
       {}},
      // Script lines are named by file and line.
      {{"--batch", "-p", "-f", "s.vq", "a.txt"},
       "1\n\n",
       "^s\\.vq:4: error: Function `Nope' not found\\.\n$",
       1,
       {}},
      // A failed save.
      {{"--batch", "-p", "-c", "BufInsertStr 'x'", "-c", "BufWriteFile 'sub'", "-c", "BufQModified",
        "a.txt"},
       "0\n\n",
       "^command 2: error: \"" + path + "sub\" was not saved\\. .*\n$",
       1,
       {{"a.txt", a}}},
      // A save with nothing to save (no file given) fails, and says so.
      {{"--batch", "-p", "-c", "BufWrite"},
       "\n",
       "^command 1: error: BufWrite failed\\.\n$",
       1,
       {}},
      // An error raised inside a function (the file to insert does not exist).
      {{"--batch", "-p", "-c", "BufInsertFile 'none.txt'", "-c", "BufWrite", "a.txt"},
       "\n",
       "^command 1: error: Unable to open file\\.\n$",
       1,
       {{"a.txt", a}, {"none.txt", {}}}},
      // Libraries that are not there or do not load.
      {{"--batch", "-p", "-c", "LibPreLoad nosuchlib"},
       "\n",
       "^command 1: error: library 'nosuchlib' not found in: /.*\n$",
       1,
       {}},
      {{"--batch", "-p", "-c", "nosuchlib:Func 1"},
       "\n",
       "^command 1: error: library 'nosuchlib' not found in: /.*\n$",
       1,
       {}},
      {{"--batch", "-p", "-c", "LibPreLoad " + path + "bad.so"},
       "\n",
       "^command 1: .*bad\\.so.*\ncommand 1: error: Unable to load library\\.\n$",
       1,
       {}},
      // A library function that ends with a C++ exception.
      {{"--batch", "-p", "-c", std::string("LibPreLoad ") + VQ_THROW_LIB, "-c", "Thrower 1", "-c",
        "Thrower 0"},
       "2\n\n",
       "^command 2: error: .*exception: thrown by Thrower\n$",
       1,
       {}},
      // Refusals say so.
      {{"--batch", "-p", "-c", "BufSetReadOnly 1", "-c", "BufInsertStr 'x'", "-c", "BufWrite",
        "a.txt"},
       "0\n\n",
       "^command 2: error: \"" + path + "a\\.txt\" is read-only\\.\n$",
       1,
       {{"a.txt", a}}},
      {{"--batch", "-p", "-c", "BufQBufferCount", "sub"},
       "",
       "^error: \"" + path + "sub\" is a directory\\.\n$",
       1,
       {}},
      {{"--batch", "-p", "--keep-going", "-c", "BufQBufferCount", "sub", "a.txt"},
       "1\n",
       "^error: \"" + path + "sub\" is a directory\\.\n$",
       1,
       {}},
      // One line per command: a void result is an empty line, line ends in a string are escaped.
      {{"--batch", "-p", "-c", "EventTriggerQueuedEvents", "-c", "BufQFilename", "--", "b\\s\nl"},
       "\n" + path + "b\\\\s\\nl\n",
       "",
       0,
       {}},
      // The command line as people type it.
      {{"a.txt", "--batch", "-p", "-c", "BufReadChar"}, "97\n", "", 0, {}},
      {{"--batch", "-p", "-c", "BufQCurrentLine", "+3", "a.txt"}, "3\n", "", 0, {}},
      {{"--batch", "-p", "-c", "BufQCurrentLine", "a.txt", "-g2"}, "2\n", "", 0, {}},
      {{"--batch", "-p", "-c", "BufQModified", "a.txt", "-xBufInsertStr 'zz'"},
       "1\n",
       "",
       0,
       {{"a.txt", a}}},
      {{"--batch", "a.txt", "-h"}, "usage: velquill --batch", "", 0, {}},
      {{"a.txt", "-V"}, "velquill 0.1\n", "", 0, {}},
      {{"--batch", "-p", "-z", "a.txt"},
       "",
       "^velquill: unknown option -z \\(see velquill --help\\)\n$",
       2,
       {}},
      {{"-c", "BufQCurrentLine", "a.txt"},
       "",
       "^velquill: option -c needs --batch \\(see velquill --help\\)\n$",
       2,
       {}},
      {{"--batch", "a.txt", "+2"}, "", "^velquill: \\+2 needs a FILE after it .*\n$", 2, {}},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& arg : row.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.file("sub"));
    test::WriteFile(dir_.file("a.txt"), a);
    test::WriteFile(dir_.file("bad.so"), "not a library\n");
    test::WriteFile(dir_.file("s.vq"), "# a script\nBufQCurrentLine\n\nNope\nBufWrite\n");
    const Outcome r = Run(row.args);
    if (row.args.back() == "-h") {
      EXPECT_EQ(r.out.rfind(row.out, 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, row.out);
    }
    EXPECT_TRUE(std::regex_search(r.err, std::regex(row.err.empty() ? "^$" : row.err))) << r.err;
    EXPECT_EQ(r.status, row.status);
    for (const auto& [name, bytes] : row.after) {
      if (bytes) {
        EXPECT_EQ(test::ReadFile(dir_.file(name)), *bytes) << name;
      } else {
        EXPECT_FALSE(std::filesystem::exists(dir_.file(name))) << name;
      }
    }
  }
}

}  // namespace
}  // namespace vq
