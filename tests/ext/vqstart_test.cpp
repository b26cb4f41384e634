// The start-up library vqstart.so: it opens the command line's files through the file-loading
// function (a stand-in here, through the replacement table), handles the -x option, provides
// WriteBuffer, and does not open the files again when it is loaded again. End to end, batch mode
// loads it from the program's directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/arguments.h"
#include "command/eval.h"
#include "command/event.h"
#include "command/interpreter.h"
#include "command/library.h"
#include "support/started.h"
#include "support/test_support.h"
#include "velquill/command.h"
#include "velquill/library.h"
#include "velquill/util.h"

namespace vq {
namespace {

std::string DirOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

class VqstartTest : public test::TrapFixture {
 protected:
  test::Started started_{kStartLibraries | kStartEvents,
                         {{}, LibPathSources{DirOf(VQ_VQSTART), std::nullopt, std::nullopt}}};
};

TEST_F(VqstartTest, OpensTheCommandLineFilesOnceAndProvidesWriteBuffer) {
  ASSERT_GT(LibPreLoad(VQ_TEST_FILES_LIB), 0);
  LibFunctionReplace("BufEditFile", "TestEditFile");
  LibFunctionReplace("BufWrite", "TestWrite");
  SysSaveArguments({"velquill", "first.txt", "-m", "-xEvalStrAdd fromx, 5", "second.txt", ""});

  ASSERT_TRUE(LibLoadStartup());
  EXPECT_EQ(EvalQStrValue("editCount"), 2);
  EXPECT_EQ(EvalQStrValue("first.txt"), 1);
  EXPECT_EQ(EvalQStrValue("second.txt"), 2);
  EXPECT_EQ(EvalQStrValue("fromx"), 5);
  EXPECT_EQ(LibFunctionExec("WriteBuffer"), 77);
  EXPECT_TRUE(reporter_.reports().empty());

  // Loaded again after an unload, it declares its functions again but opens nothing.
  EXPECT_EQ(LibUnLoad("vqstart"), 1);
  EXPECT_EQ(LibFunctionExec("WriteBuffer"), 77);
  EXPECT_EQ(EvalQStrValue("editCount"), 2);
}

TEST_F(VqstartTest, WithoutFileFunctionsItDoesNothing) {
  SysSaveArguments({"velquill", "first.txt"});
  ASSERT_TRUE(LibLoadStartup());
  EXPECT_EQ(EvalQStrDefined("first.txt"), 0);
  if (!LibFunctionExists("BufWrite")) {
    EXPECT_EQ(LibFunctionExec("WriteBuffer"), -1);
  }
}

// The worked example of the extension guide, in C.
TEST_F(VqstartTest, DocumentedExampleRuns) {
  ASSERT_GT(LibPreLoad(VQ_DOC_HELLO), 0);
  EXPECT_EQ(EvalQStrValue("HELLO_LOADED"), 1);
  EXPECT_EQ(LibFunctionExec("Twice 21"), 42);
  EXPECT_EQ(LibFunctionExec("Twice"), 0);
  char* text = reinterpret_cast<char*>(LibFunctionExec("Greeting 'Ann'"));
  EXPECT_STREQ(text, "Hello, Ann");
  StrFree(text);
  EXPECT_EQ(LibFunctionExec("hello:HelloCalls"), 3);
}

// Batch mode loads vqstart.so from the program's directory and gives it the file arguments.
TEST(VqstartBatch, LoadedByBatchMode) {
  test::TempDir temp;
  test::WriteFile(temp.file("a.txt"), "text\n");
  test::WriteFile(temp.file("-b.txt"), "more\n");
  const std::string command = "cd " + temp.path() + " && HOME=" + temp.path() +
                              " XDG_CONFIG_HOME= VQLIB= " + VQ_PROGRAM +
                              " --batch -p -c 'LibFunctionExists WriteBuffer' -c 'SysQArgc'"
                              " -c 'SysQArgv 1' -c 'SysQArgv 2' a.txt -- -b.txt 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "1\n3\na.txt\n./-b.txt\n");

  // Both files are open exactly once, the first one current, whether vqstart.so opened them
  // (once file loading exists) or batch mode did.
  const std::string count = "cd " + temp.path() + " && HOME=" + temp.path() + " " + VQ_PROGRAM +
                            " --batch -p -c BufQBufferCount -c BufQFilename a.txt -- -b.txt 2>&1";
  pipe = popen(count.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  output.clear();
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output, "2\n" + temp.file("a.txt") + "\n");
}

}  // namespace
}  // namespace vq
